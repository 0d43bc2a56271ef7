// The choice of the caller's link from the drop file's line and the node's
// settings, with the telnet default of each link, and the console line of a
// COM port that does not open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "door/session/door_session.h"
#include "door/startup/link_choice.h"
#include "platform/links/serial_port.h"
#include "support/scoped_env.h"

namespace {

using qb::LinkKind;
using qb::OnOffAuto;

// A row couples a caller and a node's settings with the link kind and telnet state they must give,
// and the table test feeds each row to ChooseCallerLink through a fresh CallerInfo and NodeConfig.
// The second test points COM2 at devices that cannot serve as a line. ComOpen records its last
// failure and ComOpenFailureLine words it, so the failed open has to come before the text is asked
// for.
struct Case {
  const char* label;
  std::uint8_t drop_type;
  bool local;
  qb::CallerLine line;
  bool stdio;
  std::uint16_t connect_port;
  OnOffAuto telnet;
  LinkKind kind;
  bool telnet_on;
};

TEST(LinkChoiceTest, Table) {
  using enum qb::CallerLine;
  // Read together, the rows fix an order of precedence. A local logon or maintenance drop type
  // gives no link even with a connect port set, then stdio beats the connect port, and the connect
  // port beats both local mode and the drop file's line. With TELNET on auto, only the handed-over
  // socket row expects telnet.
  const Case kCases[] = {
      {"local caller", qb::kDropDoor32, true, kSerial, false, 0, OnOffAuto::kAuto, LinkKind::kNone,
       false},
      {"serial port", qb::kDropDoorSys, false, kSerial, false, 0, OnOffAuto::kAuto,
       LinkKind::kSerial, false},
      {"serial with TELNET ON", qb::kDropDoorSys, false, kSerial, false, 0, OnOffAuto::kOn,
       LinkKind::kSerial, true},
      {"socket handed over speaks telnet", qb::kDropDoor32, false, kSocket, false, 0,
       OnOffAuto::kAuto, LinkKind::kSocket, true},
      {"socket with TELNET OFF", qb::kDropDoor32, false, kSocket, false, 0, OnOffAuto::kOff,
       LinkKind::kSocket, false},
      {"connect-back is raw", qb::kDropDoor32, true, kSerial, false, 5000, OnOffAuto::kAuto,
       LinkKind::kConnect, false},
      {"connect-back with TELNET ON", qb::kDropDoor32, false, kSocket, false, 5000, OnOffAuto::kOn,
       LinkKind::kConnect, true},
      {"stdio wins over all", qb::kDropDoor32, false, kSocket, true, 5000, OnOffAuto::kAuto,
       LinkKind::kStdio, false},
      {"local logon has no caller", qb::kDropLocalLogon, false, kSocket, true, 5000, OnOffAuto::kOn,
       LinkKind::kNone, false},
      {"maintenance has no caller", qb::kDropMaintenance, false, kSerial, false, 5000,
       OnOffAuto::kAuto, LinkKind::kNone, false},
  };
  for (const Case& c : kCases) {
    qb::CallerInfo caller;
    caller.localMode = c.local;
    caller.line = c.line;
    // The COM port and the socket handle are both filled in for every row, so a usable number
    // alone cannot decide the link; the line kind has to.
    caller.comPort = 2;
    caller.socketHandle = 6;
    qb::NodeConfig config;
    config.dropFileType = c.drop_type;
    config.stdioLink = c.stdio;
    // The host is set in every row too, so a connect port of 0 is what keeps the serial and socket
    // rows from becoming connect-back.
    config.connectHost = "127.0.0.1";
    config.connectPort = c.connect_port;
    config.telnet = c.telnet;
    const qb::LinkChoice link = qb::ChooseCallerLink(caller, config);
    EXPECT_EQ(link.kind, c.kind) << c.label;
    EXPECT_EQ(link.telnet, c.telnet_on) << c.label;
  }
}

TEST(ComOpenFailureLineTest, NamesPortDeviceReasonAndSetting) {
  const test_support::ScopedEnv com2("QUORBAR_COM2", "/nonexistent/tty");
  // The open must fail for the checks below to mean anything, hence ASSERT. The reason in the text
  // is the system's wording for a missing file.
  ASSERT_FALSE(platform::ComOpen(2));
  EXPECT_EQ(platform::LastComOpenFailure().device, "/nonexistent/tty");
  EXPECT_EQ(qb::ComOpenFailureLine(2),
            "COM2: /nonexistent/tty did not open: No such file or directory (set QUORBAR_COM2 to "
            "the caller's line).");
  com2.Set("/dev/null");  // opens, but is no serial line
  ASSERT_FALSE(platform::ComOpen(2));
  EXPECT_EQ(qb::ComOpenFailureLine(2),
            "COM2: /dev/null did not open: Inappropriate ioctl for device (set QUORBAR_COM2 to the "
            "caller's line).");
  com2.Set(nullptr);
  // A port whose open was never tried (out of the driver's range).
  EXPECT_EQ(qb::ComOpenFailureLine(5), "COM5 is not a port this door can open.");
  // One past the highest port still counts as a failure and is recorded under its own number, but
  // with no device name, so the /dev/null of the earlier failure must not linger.
  ASSERT_FALSE(platform::ComOpen(platform::kMaxComPorts + 1));
  EXPECT_EQ(platform::LastComOpenFailure().port, platform::kMaxComPorts + 1);
  EXPECT_TRUE(platform::LastComOpenFailure().device.empty());
}

}  // namespace
