// What a failure of the chat files (chatfiles/) means to a node's session:
// the run-time error of the failure that the call left pending.
#pragma once

#include <optional>
#include <utility>

#include "platform/files/io_result.h"

namespace qb {

inline void CheckChat(bool done) {
  if (!done) platform::CheckIo();
}

// The value, or the run-time error of the pending failure.
template <typename T>
T CheckChat(std::optional<T> value) {
  if (!value) {
    platform::CheckIo();
    return T{};
  }
  return std::move(*value);
}

}  // namespace qb
