// What the link dispatcher shares with its three drivers: the link's state
// and one table of operations per driver. Private to door/terminal/link*.cc.
#pragma once

#include <cstdint>

#include "door/terminal/link.h"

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

// The internal driver's port table (base addresses and interrupt lines).
void InternalSetPorts(const PortTable& ports);
PortTable InternalPorts();

}  // namespace qb
