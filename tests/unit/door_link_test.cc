// The link dispatcher and its three drivers, over a pty pair standing in for
// the caller's line on COM1.

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <ostream>
#include <string>

#include "door/session/door_session.h"
#include "door/terminal/link.h"
#include "door/terminal/link_drivers.h"
#include "platform/console/pc_interrupts.h"
#include "platform/links/digi_driver.h"
#include "platform/links/fossil_driver.h"
#include "platform/links/serial_port.h"
#include "support/scoped_env.h"
#include "tests/unit/link_receive.h"
#include "tests/unit/serial_pty_pair.h"

namespace {

using qb::door;
using qb::LinkDriver;

// These tests drive the link layer from the door's side and watch the far end of a pty pair, so
// bytes, line speed and hangup are seen as the caller's line would show them. A driver is selected
// first, then the session link is opened from the speeds and port in the global door, used and
// closed. The selected driver, the port table, the FOSSIL call counts and the Digi settings are
// shared by all tests, so LinkFixture sets up a known state and undoes it afterwards. Small tables
// cover the speed codes and identification texts.
struct SpeedCase {
  std::uint32_t speed;
  bool bnu;
  std::uint8_t code;
  bool extended;
};

TEST(FossilSpeedCodeTest, StandardAndBnuTable) {
  // Up to 9600 a speed must match exactly, so 9599 and 110 fall back to 03h, the code of 19200.
  // Above that it is rounded up to the next step: 9601 gives 03h and 19201 gives 23h. The BNU rows
  // part from the standard ones above 38400, where 57600 becomes 63h with the extended flag
  // instead of 43h.
  constexpr SpeedCase kCases[] = {
      {300, false, 0x43, false},    {600, false, 0x63, false},   {1200, false, 0x83, false},
      {2400, false, 0xA3, false},   {4800, false, 0xC3, false},  {9600, false, 0xE3, false},
      {9601, false, 0x03, false},   {19200, false, 0x03, false}, {19201, false, 0x23, false},
      {38400, false, 0x23, false},  {38401, false, 0x43, false}, {57600, false, 0x43, false},
      {57601, false, 0x63, false},  {76800, false, 0x63, false}, {76801, false, 0x83, false},
      {115200, false, 0x83, false}, {110, false, 0x03, false},   {0, false, 0x03, false},
      {9599, false, 0x03, false},   {300, true, 0x43, false},    {9600, true, 0xE3, false},
      {19200, true, 0x03, false},   {38400, true, 0x23, false},  {38401, true, 0x63, true},
      {57600, true, 0x63, true},    {57601, true, 0x83, true},   {76800, true, 0x83, true},
      {115200, true, 0x83, true},   {110, true, 0x03, false},
  };
  for (const SpeedCase& c : kCases) {
    // Starting from the opposite of the expected flag proves that the function writes it in both
    // cases, not just when it is true.
    bool extended = !c.extended;
    EXPECT_EQ(qb::FossilSpeedCode(c.speed, c.bnu, &extended), c.code)
        << c.speed << (c.bnu ? " BNU" : "");
    EXPECT_EQ(extended, c.extended) << c.speed << (c.bnu ? " BNU" : "");
  }
}

TEST(PortTableTest, DefaultsAndSetPorts) {
  qb::PortTable defaults = qb::DefaultPorts();
  EXPECT_EQ(defaults.base, (std::array<std::uint16_t, 4>{0x3F8, 0x2F8, 0x3E8, 0x2E8}));
  EXPECT_EQ(defaults.irq, (std::array<std::uint8_t, 4>{4, 3, 4, 3}));
  // Only the fourth port differs from the defaults, in base and interrupt, which is enough to tell
  // this table from the default one.
  qb::PortTable mine{{0x3F8, 0x2F8, 0x3E8, 0x2A0}, {4, 3, 4, 10}};
  qb::SetPorts(mine);
  EXPECT_EQ(qb::InternalPorts().base, mine.base);
  EXPECT_EQ(qb::InternalPorts().irq, mine.irq);
  // Initialising the layer discards the ports set above and goes back to the internal driver, so a
  // program with ports of its own must set them after this call.
  qb::InitSerialLayer();
  EXPECT_EQ(qb::InternalPorts().base, defaults.base);
  EXPECT_EQ(qb::CurrentLinkDriver(), LinkDriver::kInternal);
  EXPECT_FALSE(qb::LinkOpenSucceeded());
}

// Makes one direct FOSSIL call, past the link layer, and returns the registers as the driver left
// them. DX counts ports from 0, so the default addresses COM1.
platform::Registers Fossil(std::uint8_t ah, std::uint16_t dx = 0) {
  platform::Registers regs;
  regs.set_ah(ah);
  regs.dx = dx;
  platform::FossilInt14(regs);
  return regs;
}

// Each case goes through the public selection call, which also identifies the driver. The stream
// links fall through without a change, so a test must not pass them and expect a switch.
void Select(LinkDriver driver) {
  switch (driver) {
    case LinkDriver::kFossil:
      qb::SelectFossil();
      break;
    case LinkDriver::kDigi:
      qb::SelectDigi();
      break;
    case LinkDriver::kInternal:
      qb::SelectInternal();
      break;
    case LinkDriver::kSocket:
    case LinkDriver::kStdio:
      break;  // tested in door_stream_link_test
  }
}

// On Linux the master side of a pty reports the settings of its slave, so this sees the speed the
// door set on its own end. Should the read fail, the zeroed structure yields B0, which matches no
// speed expected here.
speed_t CallerLineSpeed(int master) {
  termios tio{};
  tcgetattr(master, &tio);
  return cfgetospeed(&tio);
}

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    SkipAfterHangupSignal();
    qb::InitSerialLayer();
    // A fresh session has no locked speed, so unless a test sets one the link opens at the 2400
    // given below.
    door = qb::DoorSession{};
    door.caller.comPort = 1;
    door.caller.baudRate = 2400;
    // The counts are cleared last because the previous test's TearDown makes a FOSSIL call itself;
    // the exact counts in the tests rely on starting from zero.
    platform::testing::ResetFossilCallCounts();
  }
  void TearDown() override {
    // The internal driver is selected first so that the closes below go through it, whichever
    // driver the test chose. The FOSSIL is then deinitialised and COM1 closed directly, since some
    // tests leave the port open on purpose.
    qb::SelectInternal();
    for (int port = 1; port <= 4; ++port) qb::LinkClose(port);
    Fossil(0x05);
    platform::testing::ResetDigi();
    platform::testing::SetFossilIdent("");
    platform::ComClose(1);
  }

  // As a member, the pair is destroyed only after TearDown, so the closes there still have a line
  // to work on.
  SerialPtyPair pty{1};
};

// The names also become test name suffixes, so they must be unique and hold only letters, digits
// or underscores.
std::string DriverName(LinkDriver driver) {
  switch (driver) {
    case LinkDriver::kInternal:
      return "Internal";
    case LinkDriver::kFossil:
      return "Fossil";
    case LinkDriver::kDigi:
      return "Digi";
    case LinkDriver::kSocket:
      return "Socket";
    case LinkDriver::kStdio:
      return "Stdio";
  }
  return "Unknown";
}

}  // namespace

namespace qb {
// Beside the type, where gtest looks: a driver prints by its name, not as bytes.
static void PrintTo(LinkDriver driver, std::ostream* out) { *out << DriverName(driver); }
}  // namespace qb

namespace {

// The fixture leaves the internal driver selected, so each test has to call Select with its
// parameter before it opens the link.
class EachDriverTest : public LinkFixture, public ::testing::WithParamInterface<LinkDriver> {};

TEST_P(EachDriverTest, MovesBytesBothWaysAndClosesCleanly) {
  Select(GetParam());
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  EXPECT_TRUE(door.terminal.sessionLinkOpen);
  EXPECT_TRUE(qb::LinkCarrier());
  EXPECT_FALSE(qb::LinkCharReady());
  // An empty link returns a NUL at once instead of waiting, so the result alone cannot tell
  // "nothing there" from a NUL that was sent; LinkCharReady makes that difference.
  EXPECT_EQ(qb::LinkReceive(), '\0');

  // The escape, the CR LF pair and the bytes above 127 must come out unchanged. FFh in particular
  // would be doubled if telnet were active on the link.
  const std::string text = "Hello \x1b[1;33mcaller\r\n\xB3\xFF";
  for (char ch : text) qb::LinkSend(ch);
  qb::LinkFlush();
  EXPECT_EQ(pty.Receive(text.size()), text);

  pty.Type("typed\r");
  EXPECT_EQ(ReceiveAll(6), "typed\r");
  EXPECT_EQ(qb::LinkReceive(), '\0');

  qb::CloseSessionLink();
  EXPECT_FALSE(door.terminal.sessionLinkOpen);
  // The Digi driver is left out, so nothing here promises that its close releases the port;
  // TearDown closes COM1 for it.
  if (GetParam() != LinkDriver::kDigi) {
    EXPECT_FALSE(platform::ComIsOpen(1));
  }
  // DTR stays up: the line stays with the BBS, untouched by the close.
  termios tio{};
  // HUPCL would make the system lower the modem lines when the last user closes the port, which
  // would hang up the caller.
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & HUPCL, 0u);
}

// Collected output leaves as a block, larger than any driver's buffer, in
// order; the FOSSIL takes it through its write-block call.
TEST_P(EachDriverTest, CollectedOutputLeavesAsOneBlock) {
  Select(GetParam());
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  std::string text;
  // Numbered lines make a lost, repeated or swapped piece show up in the comparison, which a run
  // of one character would hide.
  for (int i = 0; text.size() < 9000; ++i) text += "line " + std::to_string(i) + "\r\n";
  qb::LinkWrite(text);
  EXPECT_EQ(qb::LinkPending(), text.size());
  EXPECT_EQ(pty.Receive(1, 100), "");  // nothing before the push
  qb::LinkPush();
  EXPECT_EQ(qb::LinkPending(), 0u);
  EXPECT_EQ(pty.Receive(text.size()), text);
  if (GetParam() == LinkDriver::kFossil) {
    // Just over 9000 bytes need two full blocks of 4096 and a remainder, so three calls at least;
    // a block taken only in part adds more. The zero below shows that no byte went out singly.
    EXPECT_GE(platform::testing::FossilCallCount(platform::kFossilWriteBlock),
              3u);  // 4096 bytes at a time
    EXPECT_EQ(platform::testing::FossilCallCount(platform::kFossilTransmit), 0u);
  }
  qb::CloseSessionLink();
}

TEST_P(EachDriverTest, SendAfterTheCallerHungUpDropsTheCharacters) {
  Select(GetParam());
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  pty.HangUp();
  // The loss of carrier has to be noticed before the sends begin, or the first of them would still
  // go to a live line.
  EXPECT_TRUE(WaitFor([] { return !qb::LinkCarrier(); }));
  // More than any buffer holds: each send must give up instead of waiting.
  auto start = std::chrono::steady_clock::now();
  // The internal driver's transmit ring holds 2048 bytes, so 10000 sends would block for good if a
  // full buffer were waited on without looking at the carrier.
  for (int i = 0; i < 10000; ++i) qb::LinkSend('x');
  qb::LinkFlush();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(qb::LinkCharReady());
  qb::CloseSessionLink();
}

TEST_P(EachDriverTest, PortZeroFailsToOpenButTheSpeedIsStillSet) {
  Select(GetParam());
  door.caller.comPort = 0;
  qb::OpenSessionLink();
  EXPECT_FALSE(qb::LinkOpenSucceeded());
  // The flag says that the session link was set up, not that the port opened. Code that needs a
  // working port must ask LinkOpenSucceeded, and the close is still due.
  EXPECT_TRUE(door.terminal.sessionLinkOpen);
  EXPECT_FALSE(qb::LinkCarrier());
  EXPECT_FALSE(qb::LinkCharReady());
  EXPECT_EQ(qb::LinkReceive(), '\0');
  if (GetParam() == LinkDriver::kFossil) {
    // Function 0 sets the speed; one call shows that it is made even though the open failed.
    EXPECT_EQ(platform::testing::FossilCallCount(0x00), 1u);
  }
  qb::CloseSessionLink();
}

// Socket and stdio are absent because Select does nothing for them, so they would run on the
// internal driver under another name.
INSTANTIATE_TEST_SUITE_P(Drivers, EachDriverTest,
                         ::testing::Values(LinkDriver::kInternal, LinkDriver::kFossil,
                                           LinkDriver::kDigi),
                         [](const auto& param_info) { return DriverName(param_info.param); });

using InternalLinkTest = LinkFixture;

TEST_F(InternalLinkTest, LockBaudWinsOverTheDropFileSpeed) {
  // The session's drop file speed is still 2400, so seeing 38400 on the line proves that the
  // locked speed was used; clearing it to 0 brings 2400 back.
  door.caller.lockBaud = 38400;
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B38400));
  door.caller.lockBaud = 0;
  qb::OpenSessionLink();  // the port is open already: refused, speed still set
  EXPECT_FALSE(qb::LinkOpenSucceeded());
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B2400));
}

TEST_F(InternalLinkTest, SpeedIsClampedAndClearsTheRings) {
  qb::LinkOpen(1);
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  // Speeds outside the range are pulled to its nearest end: 110 becomes 300 and 460800 becomes
  // 115200.
  qb::LinkSetBaud(110);
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B300));
  qb::LinkSetBaud(460800);
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B115200));

  pty.Type("junk");
  // Four typed bytes leave 2048 - 4 = 2044 free. Waiting for that figure makes sure all of them
  // are in the ring before the speed change; a late byte would otherwise arrive afterwards and
  // look as if it had not been cleared.
  EXPECT_TRUE(WaitFor([] { return qb::LinkInfo().receive_free == 2044; }));
  qb::LinkSetBaud(9600);
  EXPECT_FALSE(qb::LinkCharReady());
  qb::LinkInformation info = qb::LinkInfo();
  EXPECT_EQ(info.receive_size, 2048);
  EXPECT_EQ(info.transmit_size, 2048);
  EXPECT_EQ(info.receive_free, 2048);
  EXPECT_TRUE(info.ident.empty());
}

TEST_F(InternalLinkTest, ServesPortsOneToFourAndOneAtATime) {
  // COM2 is led to the same pty as COM1, so both ports can really be opened and the switch between
  // them observed.
  const test_support::ScopedEnv com2("QUORBAR_COM2", pty.slave_path().c_str());
  qb::LinkOpen(5);
  EXPECT_FALSE(qb::LinkOpenSucceeded());
  EXPECT_FALSE(qb::LinkCarrier());
  qb::LinkOpen(1);
  EXPECT_TRUE(qb::LinkOpenSucceeded());
  qb::LinkOpen(2);  // closes COM1 first
  EXPECT_TRUE(qb::LinkOpenSucceeded());
  EXPECT_FALSE(platform::ComIsOpen(1));
  EXPECT_TRUE(platform::ComIsOpen(2));
  qb::LinkClose(2);
  EXPECT_FALSE(platform::ComIsOpen(2));
}

using FossilLinkTest = LinkFixture;

TEST_F(FossilLinkTest, BnuIsRecognisedInAnyLetterCase) {
  struct IdentCase {
    const char* ident;
    bool bnu;
  };
  // The three letters may stand anywhere in the ident but must be adjacent, so "x-Bnu-x" counts
  // and "B N U" does not. The rows without a match come last, which shows that each selection
  // works the flag out anew.
  constexpr IdentCase kCases[] = {
      {"BNU FOSSIL driver 1.70", true},
      {"bnu 1.70", true},
      {"x-Bnu-x", true},
      {"bNu", true},
      {"B N U", false},
      {"", false},
  };
  for (const IdentCase& c : kCases) {
    platform::testing::SetFossilIdent(c.ident);
    std::string ident = qb::SelectFossil();
    EXPECT_EQ(ident, *c.ident != '\0' ? std::string(c.ident)
                                      : std::string("Quorvan Serial Stand-in FOSSIL rev 5"));
    EXPECT_EQ(qb::linkState.bnu, c.bnu) << c.ident;
  }
}

TEST_F(FossilLinkTest, BnuGetsTheExtendedSpeedCodes) {
  // The ident has to be in place before SelectFossil, because the BNU flag is decided there and
  // not when the link opens.
  platform::testing::SetFossilIdent("bnu 1.70");
  qb::SelectFossil();
  door.caller.baudRate = 57600;
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  // 63h alone would be 600; with BX = CX = 69DCh it is 57600.
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B57600));
  platform::FossilDriverInfo info;
  platform::Registers regs;
  // Function 1Bh copies the driver's information to the block at ES:DI, at most CX bytes of it.
  // The code read back is the one the driver was given, which the line speed alone would not show.
  regs.set_ah(0x1B);
  regs.cx = platform::kFossilInfoSize;
  regs.es_di = &info;
  platform::FossilInt14(regs);
  EXPECT_EQ(info.speed_code, 0x63);
}

TEST_F(FossilLinkTest, StandardFossilIsInitialisedAndDeinitialised) {
  qb::SelectFossil();
  door.caller.lockBaud = 38400;
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  // Opening deinitialises the port once as well as initialising it, so after the close the count
  // for function 05h stands at two. Function 08h flushes the output on the way out.
  EXPECT_EQ(platform::testing::FossilCallCount(0x05), 1u);
  EXPECT_EQ(platform::testing::FossilCallCount(0x04), 1u);
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B38400));
  qb::CloseSessionLink();
  EXPECT_EQ(platform::testing::FossilCallCount(0x08), 1u);
  EXPECT_EQ(platform::testing::FossilCallCount(0x05), 2u);
  EXPECT_FALSE(platform::ComIsOpen(1));
}

// The BBS set the port up before the door started (in a process of its own),
// so the door's first calls find it ready: the carrier and the bytes are the
// port's own.
TEST_F(FossilLinkTest, ExtendedFossilIsNeverInitialisedNorDeinitialised) {
  ASSERT_FALSE(platform::ComIsOpen(1));
  door.config.extendedFossil = true;
  // A locked speed is given on purpose: the zero count for function 00h below shows that it is
  // ignored, as the speed belongs to whoever set the port up.
  door.caller.lockBaud = 38400;
  qb::SelectFossil();
  qb::OpenSessionLink();
  EXPECT_TRUE(qb::LinkOpenSucceeded());
  // Opening only purges the output (09h) and the input (0Ah), so anything typed before the door
  // starts is thrown away.
  EXPECT_EQ(platform::testing::FossilCallCount(0x09), 1u);
  EXPECT_EQ(platform::testing::FossilCallCount(0x0A), 1u);
  EXPECT_TRUE(qb::LinkCarrier());
  qb::LinkSend('!');
  EXPECT_EQ(pty.Receive(1), "!");
  pty.Type("ok");
  EXPECT_EQ(ReceiveAll(2), "ok");
  qb::CloseSessionLink();
  EXPECT_EQ(platform::testing::FossilCallCount(0x04), 0u);
  EXPECT_EQ(platform::testing::FossilCallCount(0x05), 0u);
  EXPECT_EQ(platform::testing::FossilCallCount(0x00), 0u);  // no speed either
  EXPECT_EQ(platform::testing::FossilCallCount(0x08), 1u);
  // The close leaves the port open for its owner, and the carrier can still be followed through
  // it.
  EXPECT_TRUE(platform::ComIsOpen(1));
  pty.HangUp();
  EXPECT_TRUE(WaitFor([] { return !qb::LinkCarrier(); }));
}

TEST_F(FossilLinkTest, ExtendedFossilOnAPortThatIsNotThereHasNoCarrier) {
  // This overrides the device the pty pair gave COM1. Since the open succeeds regardless, the
  // missing carrier is the only sign of a dead port in this mode.
  const test_support::ScopedEnv com1("QUORBAR_COM1", "/nonexistent/tty");
  door.config.extendedFossil = true;
  qb::SelectFossil();
  qb::OpenSessionLink();
  EXPECT_TRUE(qb::LinkOpenSucceeded());  // purged, not initialised: nothing to fail
  EXPECT_FALSE(qb::LinkCarrier());
  EXPECT_FALSE(platform::ComIsOpen(1));
}

using DigiLinkTest = LinkFixture;

TEST_F(DigiLinkTest, VersionTextFromNameVersionAndAdapter) {
  struct AdapterCase {
    std::uint8_t code;
    const char* text;
  };
  // Known adapter codes are given by name, an unknown one by its number, so code 9 yields "9" in
  // front of the same closing 4.
  constexpr AdapterCase kCases[] = {
      {1, "QBDIGI Version[1] : COM/Xi4"}, {2, "QBDIGI Version[1] : MC/Xi4"},
      {3, "QBDIGI Version[1] : PC/Xe4"},  {4, "QBDIGI Version[1] : PC/Xi4"},
      {5, "QBDIGI Version[1] : PC/Xm4"},  {9, "QBDIGI Version[1] : 94"},
  };
  for (const AdapterCase& c : kCases) {
    platform::testing::SetDigiAdapter(c.code);
    EXPECT_EQ(qb::SelectDigi(), c.text);
  }
  // Without the version call the text shrinks to the name and adapter, losing the version and the
  // closing 4. TearDown resets the Digi driver, so this does not reach later tests.
  platform::testing::SetDigiVersionCall(false);
  platform::testing::SetDigiAdapter(4);
  EXPECT_EQ(qb::SelectDigi(), "QBDIGI PC/Xi");
  EXPECT_EQ(qb::CurrentLinkDriver(), LinkDriver::kDigi);
}

TEST_F(DigiLinkTest, SpeedComesFromTheBoardsSettings) {
  qb::SelectDigi();
  // The session asks for 2400, yet the line runs at 38400: with this driver neither the locked nor
  // the drop file speed reaches the port.
  door.caller.lockBaud = 2400;
  qb::OpenSessionLink();
  ASSERT_TRUE(qb::LinkOpenSucceeded());
  EXPECT_EQ(CallerLineSpeed(pty.master()), static_cast<speed_t>(B38400));
}

}  // namespace
