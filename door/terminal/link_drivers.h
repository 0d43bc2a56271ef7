// What the link dispatcher shares with its drivers: the link's state and one
// table of operations per driver. Private to door/terminal/link*.cc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/terminal/link_types.h"

namespace qb {

struct LinkState {
  LinkDriver driver = LinkDriver::kInternal;
  int currentPort = 1;
  int driverPortIndex = 0;  // currentPort - 1, as FOSSIL and Digi calls take it
  bool openSucceeded = false;
  int receiveBufferSize = 2048;
  int transmitBufferSize = 2048;
  bool bnu = false;
  bool transmitterReady = false;  // DigiBoard: the adapter last had room
};

extern LinkState linkState;

struct LinkOperations {
  void (*open)(int port);
  void (*setBaud)(std::uint32_t bits_per_second);
  void (*send)(char ch);
  // A block of output: what send does for each byte, with the line's own
  // output moved on once at the end, not after every byte.
  void (*write)(std::string_view bytes);
  char (*receive)();
  bool (*carrier)();
  bool (*charReady)();
  void (*flush)();
  void (*close)(int port);
  LinkInformation (*info)();
};

extern const LinkOperations kFossilLink;
extern const LinkOperations kInternalLink;
extern const LinkOperations kDigiLink;
extern const LinkOperations kSocketLink;
extern const LinkOperations kStdioLink;

// The descriptor links' settings, kept by the dispatcher until LinkOpen.
extern DescriptorLink descriptorLink;
// Why the last LinkOpen of a descriptor link failed (for the console).
extern std::string descriptorLinkFailure;

// The internal driver's port table (base addresses and interrupt lines).
void InternalSetPorts(const PortTable& ports);
PortTable InternalPorts();

}  // namespace qb
