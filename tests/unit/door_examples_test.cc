// The node control files of examples/, as a sysop copies them, read by the
// door's own reader: each is accepted and sets what its comments promise,
// so an example cannot drift from what the program takes.
#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "door/startup/control_file.h"
#include "tests/unit/door_startup_fixture.h"

namespace {

using qb::door;
using qb::OnOffAuto;

struct Example {
  std::string file;
  std::uint8_t drop_type;
  std::string connect_host;  // empty: no CONNECT
  std::uint16_t connect_port;
  bool stdio;
  OnOffAuto telnet;
  std::uint32_t lock_baud;
  std::uint16_t max_time;
};

const Example kExamples[] = {
    {"NODE1-door32.DAT", qb::kDropDoor32, "", 0, false, OnOffAuto::kAuto, 0, 120},
    {"NODE1-stdio.DAT", qb::kDropDoor32, "", 0, true, OnOffAuto::kOff, 0, 999},
    {"NODE1-connect.DAT", qb::kDropDoor32, "127.0.0.1", 2323, false, OnOffAuto::kOff, 0, 999},
    {"NODE1-serial.DAT", qb::kDropDoorSys, "", 0, false, OnOffAuto::kAuto, 38400, 60},
};

class ExampleFiles : public door_test::StartupTest {};

TEST_F(ExampleFiles, EveryNodeControlFileReadsAsItsCommentsSay) {
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.file);
    door = qb::DoorSession{};
    qb::ReadControlFile(std::string(QUORBAR_EXAMPLES) + "/" + example.file);
    EXPECT_EQ(door.config.dropFileType, example.drop_type);
    EXPECT_EQ(door.config.dropFileDir.view(), "C:\\srv\\bbs\\node1\\");
    EXPECT_EQ(door.config.connectHost.view(), example.connect_host);
    EXPECT_EQ(door.config.connectPort, example.connect_port);
    EXPECT_EQ(door.config.stdioLink, example.stdio);
    EXPECT_EQ(door.config.telnet, example.telnet);
    EXPECT_EQ(door.config.callerUtf8, OnOffAuto::kAuto);
    EXPECT_EQ(door.caller.lockBaud, example.lock_baud);
    EXPECT_EQ(door.config.maxTime, example.max_time);
    EXPECT_EQ(door.config.sysopFirstName.view(), "Sysop");
    EXPECT_EQ(door.config.sysopLastName.view(), "Name");
    EXPECT_EQ(door.config.bbsName.view(), "My BBS");
    EXPECT_TRUE(door.config.statusLineOn);
  }
}

}  // namespace
