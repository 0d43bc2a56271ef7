// The caller's link on descriptors instead of a COM port: a stream socket
// inherited from the BBS, a connection to HOST:PORT, or standard input and
// output (a pty the BBS made). Raw bytes only: telnet is the caller's
// business (door/telnet).
//
// Reads and writes never block. Output goes into a bounded buffer, and every
// call (Read, Write, Carrier, ...) first moves what the descriptor takes
// from it, as the internal serial driver's rings are pumped.
//
// The carrier is the connection: end of file, a reset (ECONNRESET), a broken
// pipe (EPIPE), EIO from a pty whose other side closed, POLLHUP or POLLERR,
// and the hang-up signal all mean the carrier is lost, for good. A client
// that stops reading gets the same: when output waits and no byte of it has
// left for the stall time (10 s, as a flush of the serial link gives up),
// the waiting output is dropped and the carrier counts as lost, so a node is
// never held longer than that by a caller who is not there.
//
// The caller's input is read in gulps of a bounded rate: a burst of
// kInputBurstBytes, then kInputBytesPerSecond, far above what a fast typist
// or a pasted line needs. What comes faster waits in the connection, whose
// own flow control then holds the sender back, so a caller who floods the
// link costs the node little; meanwhile his bytes do not wake the node.
//
// While open, the read descriptor ends an IdleWait when a byte arrives; once
// the carrier is lost it no longer does (a hung-up descriptor would end every
// wait at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/unique_handle.h"
#include "platform/links/serial_ring.h"
#include "platform/waiting/idle_wait.h"

namespace platform {

class StreamPort {
 public:
  static constexpr std::size_t kDefaultOutputCapacity = 16384;
  static constexpr int kDefaultStallMs = 10000;
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr double kInputBurstBytes = 4096;
  static constexpr double kInputBytesPerSecond = 4096;

  explicit StreamPort(std::size_t output_capacity = kDefaultOutputCapacity,
                      int stall_ms = kDefaultStallMs);
  ~StreamPort();  // closes
  StreamPort(const StreamPort&) = delete;
  StreamPort& operator=(const StreamPort&) = delete;

  // Each returns an empty string on success, else the console message.
  // An inherited socket, which must be an open stream socket
  // ("descriptor 5 is a pipe" otherwise); it is made not inheritable.
  [[nodiscard]] std::string OpenSocket(Handle socket);
  // A connection to HOST:PORT (127.0.0.1 when no host is given).
  [[nodiscard]] std::string Connect(std::string_view host_port);
  // Descriptor 0 for reading, 1 for writing. A terminal is set raw (no echo,
  // no line editing, no signal keys, no output processing) and a
  // descriptor that is not a socket non-blocking; Close, or the exit chain
  // when the program ends without it, puts both back as they were.
  [[nodiscard]] std::string OpenStandardStreams();

  bool IsOpen() const { return read_.Valid(); }

  // Up to max bytes from the caller; 0 when none waits or the carrier is lost.
  std::size_t Read(std::uint8_t* out, std::size_t max);
  // Queues what fits of data for the caller and sends what the descriptor
  // takes; returns the number queued (0 when full or the carrier is lost).
  [[nodiscard]] std::size_t Write(const std::uint8_t* data, std::size_t count);
  bool Carrier();
  std::size_t OutputQueued() const { return output_.count(); }
  std::size_t OutputFree() const { return output_.free(); }
  std::size_t OutputCapacity() const { return output_.capacity(); }
  // The carrier was lost because output stalled (for the door's log).
  bool GaveUp() const { return gave_up_; }

  // Waits (idle waits) until the output is sent, the carrier is lost, or
  // the stall time passes without progress.
  void Flush();
  // Sends what the descriptor takes at once, then closes (a socket) or puts
  // standard input and output back.
  void Close();

 private:
  // A descriptor the port owns, for reading and writing; or two it borrows.
  void Adopt(UniqueHandle socket);
  void Adopt(Handle read, Handle write);
  void Pump();
  void Lose();
  bool PeerGone();

  Handle read_, write_;
  UniqueHandle owned_;  // the descriptor the port closes, if it owns one
  bool read_socket_ = false, write_socket_ = false;
  bool lost_ = false, gave_up_ = false;
  bool waking_ = false;  // registered with the idle wait
  int stall_ms_;
  std::int64_t last_progress_ms_ = 0;
  // The input budget, in bytes, as of budget_at_ms_.
  void RefillInput();
  void MuteInput(bool muted);
  double input_budget_ = kInputBurstBytes;
  std::int64_t budget_at_ms_ = 0;
  bool input_muted_ = false;
  SerialRing output_;
  QuietMemo nothing_to_read_;
  QuietMemo carrier_present_;
};

}  // namespace platform
