// Fixtures of the door terminal tests: a fresh session record and local
// console for each test; with CallerDoorTest also a caller on COM1 (a pty
// pair), reached through the internal driver as a door session reaches it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "door/session/door_session.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "platform/console/console.h"
#include "platform/links/serial_port.h"
#include "tests/unit/serial_pty_pair.h"

inline void ResetDoorAndConsole() {
  qb::door = qb::DoorSession{};
  qb::door.config.statusLineOn = false;
  qb::door.caller.minutesAllowed = 60;
  namespace con = platform::console;
  con::Window(1, 1, 80, 25);
  con::SetTextAttr(0x07);
  con::ClrScr();
  con::Window(1, 1, 80, 24);
  // The caller's cursor home, as the first clear of a session leaves it.
  qb::door.caller.localMode = true;
  qb::DoorClearScreen();
  qb::door.caller.localMode = false;
  qb::LocalColourMirror() = qb::LocalColours{};
}

// The characters of one row of the local console (1-based, all 80 columns),
// trailing blanks removed.
inline std::string ConsoleRow(int row) {
  std::string text;
  for (int x = 1; x <= 80; ++x)
    text += static_cast<char>(platform::console::Screen().At(x, row).ch);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class LocalDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorAndConsole();
    qb::door.caller.localMode = true;
  }
};

class CallerDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    SkipAfterHangupSignal();
    ResetDoorAndConsole();
    qb::InitSerialLayer();
    qb::door.caller.comPort = 1;
    qb::door.caller.baudRate = 38400;
    qb::SelectInternal();
    qb::OpenSessionLink();
    ASSERT_TRUE(qb::LinkOpenSucceeded());
  }
  void TearDown() override {
    qb::CloseSessionLink();
    platform::ComClose(1);
  }

  // Everything the caller has received so far.
  std::string Sent() {
    qb::LinkFlush();
    std::string got;
    for (;;) {
      pollfd p{pty.master(), POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      char buf[1024];
      const ssize_t n = read(pty.master(), buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  SerialPtyPair pty{1};
};
