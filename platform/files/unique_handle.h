// One owner for one host handle: it closes the handle when it goes or takes
// another, so no path through the code, an early return included, can leave
// one open. It moves, it is never copied.
#pragma once

#include "platform/files/handle.h"

namespace platform {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Handle Get() const { return handle_; }
  bool Valid() const { return handle_.Valid(); }

  // Gives the handle up without closing it.
  Handle Release() {
    const Handle handle = handle_;
    handle_ = Handle();
    return handle;
  }
  // Closes the held handle (if any) and holds handle instead.
  void Reset(Handle handle = Handle());
  // Closes the held handle now: 0, or -1 with errno set when the close
  // reported a failure (a write a network file system could not complete).
  // The handle is gone either way.
  [[nodiscard]] int Close();

 private:
  Handle handle_;
};

}  // namespace platform
