// The link's configuration in examples/, as a sysop copies it, read by the
// link's own reader: accepted, with what its comments say.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "barlink/link_config.h"

namespace {

TEST(LinkExample, ConfigurationReadsAsItsCommentsSay) {
  const std::string path = std::string(QUORBAR_EXAMPLES) + "/barlink.conf";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  const barlink::ConfigResult parsed = barlink::ParseLinkConfig(text.str(), path);
  ASSERT_TRUE(parsed.config) << parsed.error;
  const barlink::LinkConfig& config = *parsed.config;
  EXPECT_EQ(config.brokerHost, "mqtt.example.net");
  EXPECT_EQ(config.network, "quorvan");
  EXPECT_EQ(config.boardId, "dragon");
  EXPECT_EQ(config.boardName, "Dragon's Lair");
  EXPECT_EQ(config.tls, barlink::TlsMode::kAuto);
  EXPECT_TRUE(barlink::TlsOn(config));
  EXPECT_EQ(barlink::BrokerPort(config), 8883);
  EXPECT_EQ(config.maxAgeSeconds, 300);
}

}  // namespace
