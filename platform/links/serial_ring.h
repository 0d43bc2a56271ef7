// A ring of bytes with a capacity fixed when it is allocated: the transmit and
// receive buffers of the serial drivers. Not thread-safe; the program is
// single-threaded and the drivers fill and drain their rings on each call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class SerialRing {
 public:
  void Allocate(std::size_t capacity) {
    bytes_.assign(capacity, 0);
    Clear();
  }
  void Release() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    Clear();
  }
  void Clear() { head_ = count_ = 0; }

  std::size_t capacity() const { return bytes_.size(); }
  std::size_t count() const { return count_; }
  std::size_t free() const { return bytes_.size() - count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == bytes_.size(); }

  // Callers check full() / empty() first.
  void Put(std::uint8_t b) {
    bytes_[(head_ + count_) % bytes_.size()] = b;
    ++count_;
  }
  std::uint8_t Front() const { return bytes_[head_]; }
  std::uint8_t Take() {
    std::uint8_t b = bytes_[head_];
    Drop(1);
    return b;
  }
  // The longest run of waiting bytes that lies in one piece.
  const std::uint8_t* FrontRun(std::size_t* length) const {
    *length = std::min(count_, bytes_.size() - head_);
    return bytes_.data() + head_;
  }
  void Drop(std::size_t n) {
    head_ = (head_ + n) % bytes_.size();
    count_ -= n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0, count_ = 0;
};

// Moves what the COM port can take from transmit and what it has into
// receive, without blocking.
void PumpSerialRings(int port, SerialRing& transmit, SerialRing& receive);

// Waits (idle waits, no spinning) until transmit and the device's own queue
// have been sent. Gives up when the carrier is gone or nothing has left
// transmit for 10 seconds, so a stuck line cannot hold the door forever.
void DrainSerialRings(int port, SerialRing& transmit, SerialRing& receive);

// Waits until receive holds a byte (true) or the carrier is gone (false).
bool AwaitSerialByte(int port, SerialRing& transmit, SerialRing& receive);

}  // namespace platform
