// The link's configuration file: what it accepts, each refusal naming the
// file, the line and the key, and the password file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "barlink/link_config.h"
#include "platform_temp_dir.h"

namespace {

constexpr std::string_view kMinimal =
    "network = quorvan\n"
    "board_id = dragon\n"
    "board_name = Dragon's Lair\n";

TEST(LinkConfig, ReadsEveryKeyAndTheDefaults) {
  const barlink::ConfigResult defaults = barlink::ParseLinkConfig(kMinimal, "barlink.conf");
  // ASSERT rather than EXPECT: the lines below read through config, which is empty after a
  // refusal, so the test has to stop here and show the parser's error.
  ASSERT_TRUE(defaults.config) << defaults.error;
  EXPECT_EQ(defaults.config->brokerHost, "localhost");
  EXPECT_EQ(defaults.config->maxAgeSeconds, 300);
  EXPECT_EQ(defaults.config->rateLimit, 5);
  EXPECT_EQ(defaults.config->rateBurst, 10);
  EXPECT_EQ(defaults.config->reconnectMaxSeconds, 60);
  EXPECT_FALSE(barlink::TlsOn(*defaults.config));  // auto, on this machine
  // No port was given, so it follows from TLS: 1883 with TLS off here, 8883 where a later test
  // turns TLS on.
  EXPECT_EQ(barlink::BrokerPort(*defaults.config), 1883);

  // The layout varies on purpose: a comment line, an empty line, blanks before a key, blanks and a
  // carriage return after a value, and an equals sign without blanks. The host must still come out
  // as the bare name, since stray blanks or a carriage return would make it another host.
  const std::string full = std::string(kMinimal) +
                           "# the shared broker\n"
                           "\n"
                           "  broker_host = mqtt.example.net  \r\n"
                           "broker_port=8884\n"
                           "tls = auto\n"
                           "ca_file = /etc/barlink/ca.pem\n"
                           "cert_file = /etc/barlink/board.pem\n"
                           "key_file = /etc/barlink/board.key\n"
                           "username = dragon\n"
                           "password_file = /etc/barlink/password\n"
                           "max_age = 120\n"
                           "rate_limit = 3\n"
                           "rate_burst = 6\n"
                           "reconnect_max = 5\n";
  const barlink::ConfigResult parsed = barlink::ParseLinkConfig(full, "barlink.conf");
  ASSERT_TRUE(parsed.config) << parsed.error;
  const barlink::LinkConfig& c = *parsed.config;
  EXPECT_EQ(c.brokerHost, "mqtt.example.net");
  // A port in the file wins over the one derived from TLS: 8884 stays, though TLS is on and would
  // otherwise give 8883.
  EXPECT_EQ(barlink::BrokerPort(c), 8884);
  EXPECT_TRUE(barlink::TlsOn(c));  // auto, another machine
  EXPECT_EQ(c.caFile, "/etc/barlink/ca.pem");
  EXPECT_EQ(c.certFile, "/etc/barlink/board.pem");
  EXPECT_EQ(c.keyFile, "/etc/barlink/board.key");
  EXPECT_EQ(c.username, "dragon");
  EXPECT_EQ(c.passwordFile, "/etc/barlink/password");
  EXPECT_EQ(c.network, "quorvan");
  EXPECT_EQ(c.boardId, "dragon");
  EXPECT_EQ(c.boardName, "Dragon's Lair");
  EXPECT_EQ(c.maxAgeSeconds, 120);
  EXPECT_EQ(c.rateLimit, 3);
  EXPECT_EQ(c.rateBurst, 6);
  EXPECT_EQ(c.reconnectMaxSeconds, 5);

  // A key given again: the later value counts.
  const auto again = barlink::ParseLinkConfig(std::string(kMinimal) + "board_id = inn\n", "b.conf");
  ASSERT_TRUE(again.config) << again.error;
  EXPECT_EQ(again.config->boardId, "inn");
}

TEST(LinkConfig, TlsAutoIsOffOnlyForThisMachine) {
  struct Case {
    const char* host;
    bool loopback;
  };
  // The whole name decides, not a part of it. Any 127.x.x.x address and a name ending in
  // .localhost count as this machine, but 127.0.0.1.evil.net merely begins like one and
  // localhost.net has the word at the wrong end. Taking either for this machine would turn TLS off
  // towards a remote host.
  constexpr Case kCases[] = {
      {"localhost", true},           {"127.0.0.1", true},
      {"127.1.2.3", true},           {"::1", true},
      {"board.localhost", true},     {"10.0.0.1", false},
      {"127.0.0.1.evil.net", false}, {"mqtt.example.net", false},
      {"localhost.net", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(barlink::IsLoopbackHost(c.host), c.loopback) << c.host;
  barlink::LinkConfig config;
  config.brokerHost = "127.0.0.1";
  // An explicit on or off overrules the host: TLS is on for a loopback address and, further down,
  // off for a remote one. Only auto looks at the host.
  config.tls = barlink::TlsMode::kOn;
  EXPECT_TRUE(barlink::TlsOn(config));
  EXPECT_EQ(barlink::BrokerPort(config), 8883);
  config.brokerHost = "mqtt.example.net";
  config.tls = barlink::TlsMode::kOff;
  EXPECT_FALSE(barlink::TlsOn(config));
}

TEST(LinkConfig, RefusesWithTheFileTheLineAndTheKey) {
  struct Case {
    std::string extra;
    const char* error;
  };
  // A fault within one line is reported with its number. A rule between keys is reported without
  // one, as the key at fault may not be there at all: cert_file alone is answered with the missing
  // key_file. The last case gives both halves of the pair, so that the pairing rule passes and the
  // clash with tls = off is what gets refused.
  const Case kCases[] = {
      {"colour = green\n", "barlink.conf line 4, colour: unknown key"},
      {"just words\n", "barlink.conf line 4: not a key = value line"},
      {"board_id = Dragon\n",
       "barlink.conf line 4, board_id: it must be 1 to 32 characters of a-z 0-9 _ -"},
      {"broker_port = 0\n",
       "barlink.conf line 4, broker_port: it must be a whole number from 1 to 65535"},
      {"broker_port = 80x\n",
       "barlink.conf line 4, broker_port: it must be a whole number from 1 to 65535"},
      {"max_age = -5\n",
       "barlink.conf line 4, max_age: it must be a whole number from 1 to 604800"},
      {"rate_limit =\n",
       "barlink.conf line 4, rate_limit: it must be a whole number from 1 to 1000"},
      {"reconnect_max = 3601\n",
       "barlink.conf line 4, reconnect_max: it must be a whole number from 1 to 3600"},
      {"tls = maybe\n", "barlink.conf line 4, tls: it must be auto, on or off"},
      {"username = \n", "barlink.conf line 4, username: it is empty"},
      {"cert_file = /a.pem\n", "barlink.conf key_file: cert_file and key_file go together"},
      {"username = dragon\n", "barlink.conf password_file: username and password_file go together"},
      {"tls = off\ncert_file = a\nkey_file = b\n",
       "barlink.conf cert_file: a client certificate needs tls on"},
  };
  for (const Case& c : kCases) {
    const barlink::ConfigResult parsed =
        barlink::ParseLinkConfig(std::string(kMinimal) + c.extra, "barlink.conf");
    EXPECT_FALSE(parsed.config) << c.extra;
    EXPECT_EQ(parsed.error, c.error) << c.extra;
  }
}

// A number's value: decimal digits alone (the blanks around the value are
// the line's), within the key's range.
TEST(LinkConfig, NumbersAreDecimalDigitsInRange) {
  struct Case {
    const char* line;
    int port;  // 0: refused
  };
  // Leading zeros are neither octal nor a matter of length: 0080 is 80, and so is an 80 behind a
  // long row of zeros. The row of twenty nines is more than 64 bits hold, so it must be refused
  // and not wrap round to some port. Signs, inner blanks, hexadecimal and exponents are refused
  // even where the number meant would be in range, as with +80 and 0x50.
  const Case kCases[] = {
      {"broker_port = 1", 1},
      {"broker_port = 65535", 65535},
      {"broker_port = 0080", 80},
      {"broker_port = 00000000000000000000080", 80},
      {"broker_port =\t80\t", 80},
      {"broker_port = 65536", 0},
      {"broker_port = 0", 0},
      {"broker_port = -0", 0},
      {"broker_port = -80", 0},
      {"broker_port = +80", 0},
      {"broker_port = 8 0", 0},
      {"broker_port = 80x", 0},
      {"broker_port = 0x50", 0},
      {"broker_port = 8e1", 0},
      {"broker_port = 99999999999999999999", 0},
      {"broker_port =", 0},
  };
  for (const Case& c : kCases) {
    const barlink::ConfigResult parsed =
        barlink::ParseLinkConfig(std::string(kMinimal) + c.line + "\n", "b.conf");
    // Zero can stand for a refusal in the table because it is outside the port's range and so is
    // never an accepted value.
    if (c.port == 0) {
      EXPECT_EQ(parsed.error,
                "b.conf line 4, broker_port: it must be a whole number from 1 to 65535")
          << c.line;
    } else {
      ASSERT_TRUE(parsed.config) << c.line << ": " << parsed.error;
      EXPECT_EQ(parsed.config->brokerPort, c.port) << c.line;
    }
  }
  // Each key has its own range.
  const auto max_age = [](const std::string& value) {
    // Returns the whole result, so the same helper serves the accepted limit, 604800, and the
    // refusal one above it.
    return barlink::ParseLinkConfig(std::string(kMinimal) + "max_age = " + value + "\n", "b.conf");
  };
  EXPECT_EQ(max_age("604800").config->maxAgeSeconds, 604800);
  EXPECT_EQ(max_age("604801").error,
            "b.conf line 4, max_age: it must be a whole number from 1 to 604800");
  EXPECT_EQ(
      barlink::ParseLinkConfig(std::string(kMinimal) + "rate_burst = 10001\n", "b.conf").error,
      "b.conf line 4, rate_burst: it must be a whole number from 1 to 10000");
}

TEST(LinkConfig, BoardIdNameAndNetworkAreChecked) {
  const auto error_of = [](const std::string& id, const std::string& name,
                           const std::string& network) {
    return barlink::ParseLinkConfig(
               "network = " + network + "\nboard_id = " + id + "\nboard_name = " + name + "\n",
               "b.conf")
        .error;
  };
  EXPECT_EQ(error_of("a", "A", "net"), "");
  EXPECT_EQ(error_of("dragon_lair-2", "x", "fido/chat"), "");
  // Both longest lengths at once, 32 for the id and 30 for the name; 33 and 31 are refused below.
  EXPECT_EQ(error_of(std::string(32, 'z'), std::string(30, 'n'), "net"), "");
  for (const std::string& id :
       std::vector<std::string>{"Dragon", "dragon lair", "dr/agon", "dr+", std::string(33, 'z')}) {
    EXPECT_EQ(error_of(id, "A", "net"),
              "b.conf line 2, board_id: it must be 1 to 32 characters of a-z 0-9 _ -")
        << id;
  }
  EXPECT_EQ(error_of("a", std::string(31, 'n'), "net"),
            "b.conf line 3, board_name: it must be 1 to 30 characters");
  // Counted as the players see it: one character of code page 437 each.
  const barlink::ConfigResult umlauts = barlink::ParseLinkConfig(
      "network = n\nboard_id = a\nboard_name = Drachenh\xC3\xB6hle\n", "b.conf");
  // The name is converted while parsing: the two UTF-8 bytes C3 B6 become the single byte 94, the
  // same letter in code page 437, so 13 bytes in the file are 12 in boardName.
  ASSERT_TRUE(umlauts.config) << umlauts.error;
  EXPECT_EQ(umlauts.config->boardName, "Drachenh\x94hle");
  // The network may have several levels, as fido/chat above, but no MQTT wildcard (# or +) and no
  // empty level, whether at the start, the end or between two slashes. Just the refusal is checked
  // here, not its wording.
  for (const char* network : {"a/#", "a/+/b", "/a", "a/", "a//b"}) {
    EXPECT_NE(error_of("a", "A", network), "") << network;
  }
  // A missing key has no line to point at, so the message names the file and the key alone.
  EXPECT_EQ(barlink::ParseLinkConfig("board_id = a\nboard_name = A\n", "b.conf").error,
            "b.conf network: missing (every configuration needs it)");
}

// A name the PC cannot show would be '?' on every board: refused, with the
// character named; a '?' of its own and what code page 437 has pass.
TEST(LinkConfig, ABoardNameOutsideThePcsCharactersIsRefusedByName) {
  // The last four names are each broken UTF-8 in another way: a lead byte with nothing after it, a
  // three-byte character cut short by an x, a continuation byte on its own, and an overlong form
  // of the slash. They get a different message from the two valid characters above them, which can
  // be named by code point because they decode.
  const struct {
    const char* name;
    const char* error;  // after "b.conf line 3, board_name: "
  } kCases[] = {
      {"Caf\xC3\xA9 \xC3\xBC?", ""},  // é and ü are the PC's
      {"Tick \xE2\x9C\x93",
       "it holds \xE2\x9C\x93 (U+2713), which the PC's character set (code page 437) cannot show"},
      {"\xF0\x9F\x8D\xBA Inn",
       "it holds \xF0\x9F\x8D\xBA (U+1F37A), which the PC's character set (code page 437) cannot "
       "show"},
      {"Bad \xC3", "it is not UTF-8"},
      {"Bad \xE2\x9Cx", "it is not UTF-8"},
      {"Bad \x80", "it is not UTF-8"},
      {"Bad \xC0\xAF", "it is not UTF-8"},
  };
  for (const auto& c : kCases) {
    const barlink::ConfigResult result = barlink::ParseLinkConfig(
        std::string("network = n\nboard_id = a\nboard_name = ") + c.name + "\n", "b.conf");
    EXPECT_EQ(result.error,
              *c.error == 0 ? "" : "b.conf line 3, board_name: " + std::string(c.error))
        << c.name;
  }
}

using ConfigFileTest = platform_test::TempDirTest;

// Only a regular file of at most 64 KB is read: a FIFO does not block the
// start, /dev/zero does not fill the memory.
TEST_F(ConfigFileTest, OnlyASmallRegularFileIsRead) {
  const std::string good = "network = n\nboard_id = a\nboard_name = A\n";
  // Padded to exactly kMaxConfigBytes, the largest size accepted. The padding starts on a line of
  // its own with #, so it parses as one long comment; big.conf has the same content but is over
  // the limit by the length of good.
  Put("good.conf", good + std::string(barlink::kMaxConfigBytes - good.size(), '#'));
  Put("big.conf", good + std::string(barlink::kMaxConfigBytes, '#'));
  MakeDir("dir.conf");
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(Host("fifo.conf").c_str(), 0600), 0);
  EXPECT_TRUE(barlink::ReadLinkConfigFile(Host("good.conf")).config);
  const struct {
    std::string path;
    std::string error;
  } kCases[] = {
      {Host("big.conf"), " is larger than 65536 bytes"},
      {"/dev/zero", " is not a regular file"},
      {Host("fifo.conf"), " is not a regular file"},
      {Host("dir.conf"), " is not a regular file"},
  };
  for (const auto& c : kCases) {
    const barlink::ConfigResult result = barlink::ReadLinkConfigFile(c.path);
    EXPECT_FALSE(result.config) << c.path;
    EXPECT_EQ(result.error, "the configuration file " + c.path + c.error);
  }
  EXPECT_EQ(barlink::ReadLinkConfigFile(Host("none.conf")).error,
            "cannot read the configuration file " + Host("none.conf"));
}

using PasswordFileTest = platform_test::TempDirTest;

TEST_F(PasswordFileTest, OnlyTheOwnersFileIsRead) {
  Put("password", "s3cret\r\n");
  const std::string path = Host("password");
  std::string password, error;
  // The owner's own bits do not matter, not even execute in 0700; what counts is that group and
  // others have none. A failure prints the mode in decimal, 0600 as 384.
  for (const mode_t mode : {0600, 0400, 0700}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // Cleared so that the password read under the previous mode cannot pass for this one's.
    password.clear();
    ASSERT_TRUE(barlink::ReadPasswordFile(path, password, error)) << mode << ": " << error;
    EXPECT_EQ(password, "s3cret") << mode;
  }
  // Any single bit for group or others is enough, execute included (0610, 0601), although the
  // message speaks of reading.
  for (const mode_t mode : {0640, 0604, 0660, 0610, 0601}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_FALSE(barlink::ReadPasswordFile(path, password, error)) << mode;
    EXPECT_EQ(error, "the password file " + path + " may be read by others: chmod 600 " + path);
  }
  EXPECT_FALSE(barlink::ReadPasswordFile(Host("missing"), password, error));
  EXPECT_EQ(error, "cannot read the password file " + Host("missing"));
}

// The file judged is the one opened: a link is never followed, even to a
// file that would pass, so nothing can be put in place of the checked file
// between the check and the read.
TEST_F(PasswordFileTest, ALinkIsRefusedEvenToAGoodFile) {
  Put("password", "s3cret\n");
  // With mode 0600 the target would pass by itself, so the link is the one reason left to refuse.
  ASSERT_EQ(::chmod(Host("password").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(Host("password").c_str(), Host("link").c_str()), 0);
  std::string password, error;
  EXPECT_FALSE(barlink::ReadPasswordFile(Host("link"), password, error));
  EXPECT_EQ(error,
            "the password file " + Host("link") + " is a symbolic link: name the file itself");
  // The refusal comes before any content is handed over: password is still as it was declared.
  EXPECT_EQ(password, "");
  // A link to a file that would be refused is refused as a link too.
  ASSERT_EQ(::chmod(Host("password").c_str(), 0644), 0);
  // Had the link been followed, the target's mode 0644 would have brought the chmod message
  // instead.
  EXPECT_FALSE(barlink::ReadPasswordFile(Host("link"), password, error));
  EXPECT_EQ(error,
            "the password file " + Host("link") + " is a symbolic link: name the file itself");
}

// What is no file with a first line: a directory, a FIFO (opened without
// waiting for a writer), an empty file. A bare line end is an empty
// password, a last line without its end a whole one.
TEST_F(PasswordFileTest, OnlyARegularFileWithAFirstLineIsRead) {
  MakeDir("directory");
  ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0600), 0);
  Put("empty", "");
  std::string password, error;
  for (const char* name : {"directory", "fifo", "empty"}) {
    // Mode 0600 on all three keeps the permission check from being the cause. The directory and
    // the FIFO then fail for their kind, while the empty file is a regular one that has no first
    // line and gets the message of an unreadable file.
    ASSERT_EQ(::chmod(Host(name).c_str(), 0600), 0);
    EXPECT_FALSE(barlink::ReadPasswordFile(Host(name), password, error)) << name;
    EXPECT_EQ(error, std::string(name) == "empty"
                         ? "cannot read the password file " + Host(name)
                         : "the password file " + Host(name) + " is not a regular file");
  }
  const struct {
    const char* bytes;
    const char* password;
  } kCases[] = {{"\n", ""}, {"no end", "no end"}, {"first\r\r\nsecond\n", "first"}};
  // The third case shows that all carriage returns at the end of the line go, not just one, and
  // that the second line is ignored.
  for (const auto& c : kCases) {
    Put("password", c.bytes);
    ASSERT_EQ(::chmod(Host("password").c_str(), 0600), 0);
    // A value no case expects, so the empty password of the first case proves that the call wrote
    // it.
    password = "?";
    ASSERT_TRUE(barlink::ReadPasswordFile(Host("password"), password, error)) << error;
    EXPECT_EQ(password, c.password);
  }
}

}  // namespace
