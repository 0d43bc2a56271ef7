// COM ports and the FOSSIL and DigiBoard stand-ins over a pty pair.

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/console/pc_interrupts.h"
#include "platform/links/digi_driver.h"
#include "platform/links/fossil_driver.h"
#include "platform/links/serial_port.h"
#include "platform/waiting/idle_wait.h"
#include "support/scoped_env.h"
#include "tests/unit/serial_pty_pair.h"

namespace {

using platform::ComCarrier;
using platform::ComClose;
using platform::ComOpen;
using platform::ComRead;
using platform::ComWrite;

// Polls the port until at least the wanted number of bytes has arrived. One read takes up to 256
// bytes, so the result can be longer than asked for. The outcome of the wait is dropped, so the
// caller's comparison is what catches a short or overlong result.
std::string ReadCom(int port, std::size_t want) {
  std::string got;
  WaitFor([&] {
    std::uint8_t buf[256];
    std::size_t n = ComRead(port, buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), n);
    return got.size() >= want;
  });
  return got;
}

std::size_t WriteCom(int port, const std::string& s) {
  return ComWrite(port, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}

// Tests open port 1 themselves. TearDown closes it by number even when a test stops at a failed
// ASSERT, and it runs before the pty member is destroyed.
class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    SkipAfterHangupSignal();
  }
  void TearDown() override { ComClose(1); }
  SerialPtyPair pty{1};
};

TEST(ComDevicePathTest, EnvironmentElseTtyS) {
  const test_support::ScopedEnv com3("QUORBAR_COM3", nullptr);
  // COM numbers start at 1 and ttyS numbers at 0, so COM3 falls back to ttyS2 when the variable is
  // unset.
  EXPECT_EQ(platform::ComDevicePath(3), "/dev/ttyS2");
  com3.Set("/tmp/line");
  EXPECT_EQ(platform::ComDevicePath(3), "/tmp/line");
}

TEST(ComOpenTest, FailsForMissingDeviceNonTerminalAndBadPort) {
  const test_support::ScopedEnv com2("QUORBAR_COM2", "/nonexistent/tty");
  EXPECT_FALSE(ComOpen(2));
  com2.Set("/dev/null");  // not a serial line
  EXPECT_FALSE(ComOpen(2));
  EXPECT_FALSE(platform::ComIsOpen(2));
  EXPECT_FALSE(platform::ComHandle(2).Valid());
  com2.Set(nullptr);
  // 0 and kMaxComPorts + 1 lie just outside the valid range at either end.
  EXPECT_FALSE(ComOpen(0));
  EXPECT_FALSE(ComOpen(platform::kMaxComPorts + 1));
  EXPECT_FALSE(ComCarrier(2));
}

TEST_F(ComPortTest, MovesRawBytesBothWays) {
  ASSERT_TRUE(ComOpen(1));
  platform::ComSetSpeed(1, 38400);
  // Every byte value passes untranslated: no CR/LF mapping, no echo, no
  // flow-control characters taken out.
  std::string all;
  // The 256 values include 0x03, 0x11 and 0x13, which a terminal in its usual mode would take as
  // interrupt, XON and XOFF instead of passing them on.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(WriteCom(1, all), all.size());
  EXPECT_EQ(pty.Receive(all.size()), all);
  pty.Type(all);
  EXPECT_EQ(ReadCom(1, all.size()), all);
  EXPECT_EQ(pty.Receive(1, 100), "");  // nothing echoed back
  EXPECT_TRUE(platform::ComOutputDrained(1));
}

TEST_F(ComPortTest, CarrierAndClearToSendUntilTheCallerHangsUp) {
  ASSERT_TRUE(ComOpen(1));
  std::uint8_t b;
  EXPECT_EQ(ComRead(1, &b, 1), 0u);  // an empty read is not a hang-up
  platform::IdleWait(1);
  EXPECT_TRUE(ComCarrier(1));
  EXPECT_TRUE(platform::ComClearToSend(1));
  pty.HangUp();
  // The hang-up may take a moment to show on the port's side, so it is polled for instead of being
  // checked once.
  EXPECT_TRUE(WaitFor([] { return !ComCarrier(1); }));
  EXPECT_EQ(WriteCom(1, "x"), 0u);
  // A count of 0 means the same here as on the idle line above; only ComCarrier tells the two
  // apart.
  EXPECT_EQ(ComRead(1, &b, 1), 0u);
  EXPECT_FALSE(ComCarrier(1));  // stays gone
}

TEST_F(ComPortTest, IdleWaitWakesOnCallerByteAndHangUpWithoutSpinningAfter) {
  ASSERT_TRUE(ComOpen(1));
  pty.Type("k");
  auto start = std::chrono::steady_clock::now();
  platform::IdleWait(3000);
  EXPECT_LT(ElapsedMs(start), 2000);
  // Takes the byte out, so that the wait below can be ended by the hang-up and not by input still
  // pending.
  EXPECT_EQ(ReadCom(1, 1), "k");

  pty.HangUp();
  start = std::chrono::steady_clock::now();
  platform::IdleWait(3000);
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_FALSE(ComCarrier(1));
  // The hung-up descriptor no longer ends every wait at once.
  start = std::chrono::steady_clock::now();
  // A hung-up descriptor polls as ready for good. If it were still watched, this wait would return
  // at once and fall under the lower bound.
  platform::IdleWait(150);
  EXPECT_GE(ElapsedMs(start), 100);
}

TEST_F(ComPortTest, CloseKeepsDtrUpAndThePortReopens) {
  ASSERT_TRUE(ComOpen(1));
  ComClose(1);
  EXPECT_FALSE(platform::ComHandle(1).Valid());
  // The port's own descriptor is closed by now, so the settings it left are read through the
  // master side of the pty. With HUPCL clear, the last close does not drop DTR.
  termios tio{};
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & HUPCL, 0u);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

  ASSERT_TRUE(ComOpen(1));
  EXPECT_TRUE(ComCarrier(1));
  EXPECT_EQ(WriteCom(1, "again"), 5u);
  EXPECT_EQ(pty.Receive(5), "again");
}

// Makes one INT 14h call with the function in AH and returns the registers as the call left them.
// DX counts ports from 0, so 0 is COM1 and 3 is COM4.
platform::Registers Fossil(std::uint8_t ah, std::uint8_t al = 0, std::uint16_t dx = 0) {
  platform::Registers regs;
  regs.ax = static_cast<std::uint16_t>((ah << 8) | al);
  regs.dx = dx;
  platform::FossilInt14(regs);
  return regs;
}

class FossilStandInTest : public ComPortTest {
 protected:
  // The driver is shut down through its own function 05h before the base fixture closes the port
  // beneath it.
  void TearDown() override {
    Fossil(0x05);
    platform::testing::SetFossilIdent("");
    ComPortTest::TearDown();
  }
};

TEST_F(FossilStandInTest, InitialiseAnswersTheSignatureOrLeavesAx) {
  platform::Registers regs = Fossil(0x04);
  EXPECT_EQ(regs.ax, platform::kFossilSignature);
  EXPECT_EQ(regs.bl(), 0x1B);
  EXPECT_EQ(regs.bh(), 5);
  {
    const test_support::ScopedEnv com4("QUORBAR_COM4", "/nonexistent/tty");
    // AL carries 0x77 only as a marker: (0x04 << 8) | 0x77 is 0x0477, and finding it again shows
    // that a failed call left AX alone.
    EXPECT_EQ(Fossil(0x04, 0x77, 3).ax, 0x0477);
  }
  EXPECT_EQ(Fossil(0x04, 0x77, 0xFFFF).ax, 0x0477);  // no such port
}

TEST_F(FossilStandInTest, StatusSendReceivePeekAndPurge) {
  ASSERT_EQ(Fossil(0x04).ax, platform::kFossilSignature);
  platform::Registers status = Fossil(0x03);
  EXPECT_EQ(status.ah() & 0x01, 0);  // no data
  EXPECT_NE(status.ah() & 0x20, 0);  // room to send
  EXPECT_NE(status.al() & 0x80, 0);  // carrier
  EXPECT_NE(status.al() & 0x08, 0);  // always set

  EXPECT_EQ(Fossil(0x01, 'A').ah() & 0x80, 0);
  Fossil(0x08);  // flush: waits until sent
  EXPECT_EQ(pty.Receive(1), "A");

  pty.Type("xy");
  EXPECT_TRUE(WaitFor([] { return (Fossil(0x03).ah() & 0x01) != 0; }));
  // Comparing all of AX also checks that AH is 0.
  EXPECT_EQ(Fossil(0x0C).ax, 'x');  // peek leaves it
  EXPECT_EQ(Fossil(0x02).ax, 'x');
  EXPECT_EQ(Fossil(0x02).ax, 'y');
  EXPECT_EQ(Fossil(0x0C).ax, 0xFFFF);

  pty.Type("zz");
  EXPECT_TRUE(WaitFor([] { return (Fossil(0x03).ah() & 0x01) != 0; }));
  Fossil(0x0A);
  EXPECT_EQ(Fossil(0x03).ah() & 0x01, 0);
}

// Receive, send and flush can each wait on the line, so a call that failed to notice the hang-up
// would hang this test.
TEST_F(FossilStandInTest, WaitingCallsEndWhenTheLineIsGone) {
  ASSERT_EQ(Fossil(0x04).ax, platform::kFossilSignature);
  pty.HangUp();
  EXPECT_EQ(Fossil(0x02).ah(), 0x80);
  EXPECT_EQ(Fossil(0x03).al() & 0x80, 0);
  // The first sends may still fit into the 4096-byte output buffer, so their results are ignored
  // and only the send after the loop must report failure.
  for (int i = 0; i < 5000; ++i) Fossil(0x01, 'x');  // more than the buffer
  EXPECT_NE(Fossil(0x01, 'x').ah() & 0x80, 0);
  Fossil(0x08);
}

TEST_F(FossilStandInTest, DriverInformationFillsWhatTheCountAllows) {
  platform::testing::SetFossilIdent("Test ident");
  platform::FossilDriverInfo info;
  platform::Registers regs;
  regs.set_ah(0x1B);
  regs.cx = platform::kFossilInfoSize;
  regs.es_di = &info;
  platform::FossilInt14(regs);
  EXPECT_EQ(regs.ax, 19);
  EXPECT_EQ(info.size, 19);
  EXPECT_EQ(info.version, 5);
  EXPECT_STREQ(info.ident, "Test ident");
  EXPECT_EQ(info.input_size, 4096);
  EXPECT_EQ(info.output_free, 4096);
  EXPECT_EQ(info.screen_width, 80);
  EXPECT_EQ(info.screen_height, 25);

  platform::testing::SetFossilIdent("");
  platform::FossilDriverInfo partial;
  // The call before left its byte count, 19, in AX and so cleared AH; the function number has to
  // be loaded again.
  regs.set_ah(0x1B);
  regs.cx = 8;  // size, version, revision, identification
  regs.es_di = &partial;
  platform::FossilInt14(regs);
  EXPECT_EQ(regs.ax, 8);
  ASSERT_NE(partial.ident, nullptr);
  EXPECT_EQ(std::string(partial.ident).find("BNU"), std::string::npos);
  // This field comes right after the eight bytes asked for, so a value here would mean the copy
  // ran past the count.
  EXPECT_EQ(partial.input_size, 0);
}

TEST(DigiStandInTest, DriverNameFitsEightBytes) {
  platform::Registers regs;
  regs.ax = 0x06FF;
  platform::DigiInt14(regs);
  ASSERT_NE(regs.es_di, nullptr);
  // The terminating NUL counts towards the eight bytes, which leaves at most seven characters for
  // the name.
  EXPECT_LE(std::strlen(static_cast<const char*>(regs.es_di)) + 1, 8u);
  EXPECT_STREQ(static_cast<const char*>(regs.es_di), platform::kDigiDriverName);
}

TEST(DigiStandInTest, OpenFailsWithoutDevice) {
  const test_support::ScopedEnv com6("QUORBAR_COM6", "/nonexistent/tty");
  platform::Registers regs;
  regs.ax = 0x0C00;
  // Ports count from 0 here too, so 5 selects COM6, whose device path was just pointed at nothing.
  regs.dx = 5;
  platform::DigiInt14(regs);
  EXPECT_EQ(regs.ah(), 0xFF);
}

}  // namespace
