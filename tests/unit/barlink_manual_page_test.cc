// The configuration barlink(8)'s examples show a sysop, read by the link's
// own reader: a page that shows a key or a value the link refuses fails.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "barlink/link_config.h"

namespace {

// The text of the page's example block that holds the configuration, its
// roff escapes undone.
std::string ExampleConfiguration() {
  const std::string examples = QUORBAR_EXAMPLES;
  std::ifstream page(examples.substr(0, examples.rfind('/')) + "/man/barlink.8.in");
  std::stringstream text;
  text << page.rdbuf();
  const std::string roff = text.str();
  const std::size_t key = roff.find("\nboard_id = ");
  if (key == std::string::npos) return {};
  const std::size_t begin = roff.rfind("\n.EX\n", key);
  const std::size_t end = roff.find("\n.EE\n", key);
  if (begin == std::string::npos || end == std::string::npos) return {};
  std::string block = roff.substr(begin + 5, end + 1 - begin - 5);
  std::string plain;
  for (std::size_t at = 0; at < block.size(); ++at) {
    if (block[at] == '\\' && at + 1 < block.size()) {
      const char escape = block[++at];
      if (escape == 'e') plain += '\\';
      if (escape == '-') plain += '-';
      continue;  // \& and the rest stand for nothing here
    }
    plain += block[at];
  }
  return plain;
}

TEST(LinkManualPage, ExampleConfigurationIsRead) {
  const std::string text = ExampleConfiguration();
  ASSERT_NE(text, "") << "no configuration block in barlink.8.in";
  const barlink::ConfigResult result = barlink::ParseLinkConfig(text, "barlink.conf");
  ASSERT_TRUE(result.config) << result.error << "\n" << text;
  EXPECT_EQ(result.config->boardId, "dragon");
  EXPECT_FALSE(result.config->username.empty());
  EXPECT_EQ(result.config->passwordFile, "/etc/barlink/password");
  EXPECT_TRUE(barlink::TlsOn(*result.config));  // a broker elsewhere: TLS
}

}  // namespace
