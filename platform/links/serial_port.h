// COM ports. COM n is the host tty named by QUORBAR_COM<n>, else
// /dev/ttyS<n-1>. A port is opened without becoming the controlling terminal,
// set raw 8N1 at the speed asked for, with hang-up on close turned off (DTR
// stays up). Carrier is the modem's DCD line where the device reports modem
// lines; on a device without them (a pty) carrier is present until the other
// side hangs up. Clear-to-send likewise: CTS, else always on.
//
// Reads and writes never block: the drivers above keep their own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/handle.h"

namespace platform {

constexpr int kMaxComPorts = 8;

// The host device of COM n (1-based).
std::string ComDevicePath(int port);

[[nodiscard]] bool ComOpen(int port);  // false when the device cannot be opened

// What the last ComOpen that failed tried: the port, its host device (empty
// for a port number outside 1 to kMaxComPorts), the system's error number and
// its text. Port 0 when no open has failed.
struct ComOpenFailure {
  int port = 0;
  std::string device;
  int error = 0;
  std::string reason;
};
ComOpenFailure LastComOpenFailure();
void ComSetSpeed(int port, std::uint32_t bits_per_second);
bool ComIsOpen(int port);
// Moves bytes: returns the number read into out (0 when nothing waits).
std::size_t ComRead(int port, std::uint8_t* out, std::size_t max);
// Returns the number written (0 when the device cannot take more now or the
// line is gone).
[[nodiscard]] std::size_t ComWrite(int port, const std::uint8_t* data, std::size_t count);
bool ComCarrier(int port);
bool ComClearToSend(int port);
bool ComOutputDrained(int port);  // nothing left in the device's output queue
void ComClose(int port);          // DTR stays up
Handle ComHandle(int port);       // no handle when closed

}  // namespace platform
