// What the caller has sent, as the door reads it through the session link.
#pragma once

#include <cstddef>
#include <string>

#include "door/terminal/link.h"
#include "tests/unit/serial_pty_pair.h"

// Everything the link has received, until want bytes came or the bound of
// WaitFor passed.
inline std::string ReceiveAll(std::size_t want) {
  std::string got;
  WaitFor([&] {
    while (qb::LinkCharReady()) got += qb::LinkReceive();
    return got.size() >= want;
  });
  return got;
}
