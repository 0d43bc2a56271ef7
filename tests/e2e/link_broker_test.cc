// The broker set-up of the link tests and of the README, proven with
// mosquitto's own clients: the ACL lets a board publish only under its own
// id, what the broker acknowledged outlives a kill, TLS is verified against
// the network's CA, and a bridge joins two brokers.
#include <gtest/gtest.h>

#include "e2e/mqtt_broker.h"

namespace e2e {
namespace {

const BrokerAccount kBoardA{"boarda", "secret-a"};
const BrokerAccount kBoardB{"boardb", "secret-b"};

#define SKIP_WITHOUT(broker) \
  if (!(broker).ready()) GTEST_SKIP() << (broker).why()

TEST(LinkBroker, EachBoardPublishesOnlyUnderItsOwnId) {
  MqttBroker broker({.boards = {kBoardA, kBoardB}});
  SKIP_WITHOUT(broker);
  MqttSubscriber everything(broker, kTesterAccount, "quorbar/#");
  ASSERT_TRUE(everything.subscribed()) << everything.output() << broker.log();

  // Refused silently at QoS 1 (the publisher learns nothing); the next
  // message shows that the refused one did not pass before it.
  EXPECT_EQ(broker.Publish(kBoardB, "quorbar/boards/boarda/lines", "impostor").code, 0);
  EXPECT_EQ(broker.Publish(kBoardB, "quorbar/whisper/boardb/boarda", "impostor whisper").code, 0);
  EXPECT_EQ(broker.Publish(kBoardB, "quorbar/boards/boardb/lines", "own line").code, 0);
  ASSERT_TRUE(everything.WaitFor("quorbar/boards/boardb/lines own line")) << everything.output();
  EXPECT_EQ(everything.output().find("impostor"), std::string::npos) << everything.output();

  // A board reads the whispers to itself, not those to another board.
  MqttSubscriber whispers_to_a(broker, kBoardA, "quorbar/whisper/#");
  ASSERT_TRUE(whispers_to_a.subscribed());
  EXPECT_EQ(broker.Publish(kBoardB, "quorbar/whisper/boardc/boardb", "not for a").code, 0);
  EXPECT_EQ(broker.Publish(kBoardB, "quorbar/whisper/boarda/boardb", "for a").code, 0);
  ASSERT_TRUE(whispers_to_a.WaitFor("quorbar/whisper/boarda/boardb for a"))
      << whispers_to_a.output();
  EXPECT_EQ(whispers_to_a.output().find("not for a"), std::string::npos);

  // No account, or a wrong password: no connection.
  ToolResult anonymous =
      RunTool({kMosquittoPub, "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t",
               "quorbar/boards/boarda/lines", "-m", "x"});
  EXPECT_NE(anonymous.code, 0);
  ToolResult wrong = broker.Publish({"boarda", "guess"}, "quorbar/boards/boarda/lines", "x");
  EXPECT_NE(wrong.code, 0);
  EXPECT_NE(wrong.output.find("not authorised"), std::string::npos) << wrong.output;
}

// A persistent session keeps what was published while its client was away,
// through a broker killed outright and started again.
TEST(LinkBroker, PersistentSessionOutlivesAKill) {
  MqttBroker broker({.boards = {kBoardA, kBoardB}});
  SKIP_WITHOUT(broker);
  const std::vector<std::string> session = {"-c", "-i", "boarda-session"};
  {
    MqttSubscriber first(broker, kBoardA, "quorbar/boards/+/lines", session);
    ASSERT_TRUE(first.subscribed());
  }
  std::vector<std::string> publish = broker.ClientArguments(kMosquittoPub, kBoardB);
  publish.insert(publish.end(), {"-i", "publisher", "-q", "1", "-t", "quorbar/boards/boardb/lines",
                                 "-m", "while away"});
  ASSERT_EQ(RunTool(publish).code, 0);
  // The broker saves what it acknowledged in the same turn of its loop as
  // the acknowledgement, before it reads the publisher's goodbye; a kill
  // just after the acknowledgement could still beat the save.
  ASSERT_TRUE(broker.WaitForLog("Client publisher disconnected.")) << broker.log();
  broker.Kill();
  ASSERT_TRUE(broker.Start()) << broker.why();
  MqttSubscriber again(broker, kBoardA, "quorbar/boards/+/lines", session);
  EXPECT_TRUE(again.WaitFor("quorbar/boards/boardb/lines while away"))
      << again.output() << broker.log();
}

TEST(LinkBroker, TlsIsVerifiedAgainstTheNetworksCa) {
  TestCertificates certificates;
  if (!certificates.ready()) GTEST_SKIP() << certificates.why();
  MqttBroker broker({.boards = {kBoardA}, .tls = &certificates});
  SKIP_WITHOUT(broker);
  std::vector<std::string> trusting =
      broker.TlsClientArguments(kMosquittoPub, kBoardA, certificates.ca());
  trusting.insert(trusting.end(), {"-t", "quorbar/boards/boarda/lines", "-m", "over tls"});
  ToolResult good = RunTool(trusting);
  EXPECT_EQ(good.code, 0) << good.output << broker.log();
  std::vector<std::string> wrong =
      broker.TlsClientArguments(kMosquittoPub, kBoardA, certificates.other_ca());
  wrong.insert(wrong.end(), {"-t", "quorbar/boards/boarda/lines", "-m", "over tls"});
  ToolResult refused = RunTool(wrong);
  EXPECT_NE(refused.code, 0);
  EXPECT_NE(refused.output.find("TLS error"), std::string::npos) << refused.output;
}

TEST(LinkBroker, BridgeJoinsTwoBrokers) {
  MqttBroker first({.boards = {kBoardA}});
  SKIP_WITHOUT(first);
  MqttBroker second({.boards = {kBoardB}, .bridge_to_port = first.port()});
  SKIP_WITHOUT(second);
  MqttSubscriber on_first(first, kBoardA, "quorbar/boards/+/lines");
  MqttSubscriber on_second(second, kBoardB, "quorbar/boards/+/lines");
  ASSERT_TRUE(on_first.subscribed() && on_second.subscribed());
  // The bridge connects on its own time; lines go both ways once it has
  // subscribed at the first broker.
  ASSERT_TRUE(first.WaitForLog(second.bridge_subscription())) << first.log() << second.log();
  ASSERT_EQ(first.Publish(kBoardA, "quorbar/boards/boarda/lines", "from a").code, 0);
  ASSERT_EQ(second.Publish(kBoardB, "quorbar/boards/boardb/lines", "from b").code, 0);
  EXPECT_TRUE(on_second.WaitFor("quorbar/boards/boarda/lines from a")) << on_second.output();
  EXPECT_TRUE(on_first.WaitFor("quorbar/boards/boardb/lines from b")) << on_first.output();
}

}  // namespace
}  // namespace e2e
