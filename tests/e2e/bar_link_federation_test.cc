// Linked boards on brokers of other shapes: two brokers joined by a bridge
// (mosquitto's own bridge configuration), one board on each; and a broker
// that speaks only TLS with certificates of the network's own CA, made by
// openssl, which a link that trusts another CA refuses with a log line.
#include <gtest/gtest.h>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

// Mara on the first board and Bob on the second hear each other.
void ChatBothWays(LinkedBoard& first, LinkedBoard& second) {
  auto bob = second.Seat(1, 0, "Bob");
  auto mara = first.Seat(1, 0, "Mara");
  const std::string mara_shown = "Mara@" + first.name();
  ASSERT_TRUE(bob->WaitForCaller(mara_shown + " has entered the bar.")) << bob->Caller().Text();
  TypeLine(*mara, "across the networks");
  EXPECT_TRUE(bob->WaitForCaller("[" + mara_shown + "] across the networks"))
      << bob->Caller().Text();
  TypeLine(*bob, "loud and clear");
  EXPECT_TRUE(mara->WaitForCaller("[Bob@" + second.name() + "] loud and clear"))
      << mara->Caller().Text();
}

TEST(BarLinkFederation, BoardsOnTwoBridgedBrokersChat) {
  MqttBroker first({.boards = {Board("dragon")}});
  if (!first.ready()) GTEST_SKIP() << first.why();
  MqttBroker second({.boards = {Board("rest")}, .bridge_to_port = first.port()});
  if (!second.ready()) GTEST_SKIP() << second.why();
  ASSERT_TRUE(first.WaitForLog(second.bridge_subscription())) << first.log() << second.log();
  LinkedBoard dragon(first, "dragon", "Dragon's Lair");
  LinkedBoard rest(second, "rest", "Quorvan's Rest");
  ASSERT_TRUE(dragon.StartLink()) << dragon.LinkLog();
  ASSERT_TRUE(rest.StartLink()) << rest.LinkLog();
  ChatBothWays(dragon, rest);
}

TEST(BarLinkFederation, TlsWithTheNetworksCaAndClientCertificates) {
  TestCertificates certificates;
  if (!certificates.ready()) GTEST_SKIP() << certificates.why();
  MqttBroker broker({.boards = {Board("dragon"), Board("rest"), Board("stray")},
                     .tls = &certificates,
                     .require_client_certificate = true});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  const std::vector<std::string> over_tls = {
      "broker_host = localhost", "broker_port = " + std::to_string(broker.tls_port()), "tls = on",
      "cert_file = " + certificates.client_cert(), "key_file = " + certificates.client_key()};
  LinkedBoard dragon(broker, "dragon", "Dragon's Lair");
  LinkedBoard rest(broker, "rest", "Quorvan's Rest");
  for (LinkedBoard* board : {&dragon, &rest}) {
    std::vector<std::string> lines = over_tls;
    lines.push_back("ca_file = " + certificates.ca());
    board->Configure(lines);
    ASSERT_TRUE(board->StartLink()) << board->LinkLog() << broker.log();
  }
  ChatBothWays(dragon, rest);

  // A link that trusts another CA does not take the broker's certificate.
  LinkedBoard stray(broker, "stray", "Stray Board");
  std::vector<std::string> lines = over_tls;
  lines.push_back("ca_file = " + certificates.other_ca());
  stray.Configure(lines);
  stray.StartLinkProcess();
  const std::string refused =
      "barlink: cannot reach the broker localhost:" + std::to_string(broker.tls_port()) + " (";
  ASSERT_TRUE(stray.WaitForLinkLog(refused)) << stray.LinkLog();
  EXPECT_TRUE(stray.WaitForLinkLog("certificate verify failed)\n")) << stray.LinkLog();
  EXPECT_EQ(broker.log().find("as barlink/quorbar/stray"), std::string::npos) << broker.log();
}

}  // namespace
}  // namespace e2e
