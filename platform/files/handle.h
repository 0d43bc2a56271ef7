// What the host system knows an open object by: a file, a directory, a
// socket, a device, a wake-up. Above the platform it is opaque: code holds
// it, compares it and hands it back to the platform; only the platform's
// implementation for its system looks inside. A number the program is
// handed from outside (the caller's connection in a drop file, a network
// library's socket) becomes one through FromHost.
#pragma once

#include <cstdint>

namespace platform {

class Handle {
 public:
  constexpr Handle() = default;
  // The host's own value for the object, as the system spells it.
  static constexpr Handle FromHost(std::intptr_t value) { return Handle(value); }
  constexpr std::intptr_t host() const { return value_; }
  // False for the handle of nothing (the default, and what a failed open
  // gives).
  constexpr bool Valid() const { return value_ != kNone; }
  friend constexpr bool operator==(Handle, Handle) = default;

 private:
  static constexpr std::intptr_t kNone = -1;
  constexpr explicit Handle(std::intptr_t value) : value_(value) {}
  std::intptr_t value_ = kNone;
};

}  // namespace platform
