// The link's configuration file: `key = value` lines, `#` comments, blank
// lines. Every key is known and every value is checked; the first fault is
// refused with a line naming the file, the line and the key, and the link
// does not start. A key given twice takes the later value, so a setting can
// be overridden by a line added at the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barlink {

enum class TlsMode { kAuto, kOn, kOff };

struct LinkConfig {
  std::string brokerHost = "localhost";
  int brokerPort = 0;  // 0: the standard port for the TLS choice
  TlsMode tls = TlsMode::kAuto;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  std::string username;
  std::string passwordFile;
  std::string network;  // the topic prefix
  std::string boardId;
  std::string boardName;
  int maxAgeSeconds = 300;
  int rateLimit = 5;  // lines per second per remote board
  int rateBurst = 10;
  // The longest wait between tries to reach the broker.
  int reconnectMaxSeconds = 60;
  // The ids of the boards heard at all; empty: every board of the network.
  std::vector<std::string> boards;
};

// `boards =` names at most this many.
inline constexpr std::size_t kMaxAcceptedBoards = 1024;

// The outcome of reading a configuration: the settings, or the one line that
// tells the sysop what to mend.
struct ConfigResult {
  std::optional<LinkConfig> config;
  std::string error;
};

// Parses the text of a configuration file (file_name is only for messages).
ConfigResult ParseLinkConfig(std::string_view text, std::string_view file_name);

// Reads and parses the configuration file at the host path: a regular
// file of at most kMaxConfigBytes (a FIFO, a device or /dev/zero is
// refused without a read that waits or fills the memory).
inline constexpr std::size_t kMaxConfigBytes = std::size_t{64} * 1024;
ConfigResult ReadLinkConfigFile(const std::string& path);

// Whether the session uses TLS: auto means on unless the broker is on this
// machine (a loopback address or localhost).
bool TlsOn(const LinkConfig& config);
bool IsLoopbackHost(std::string_view host);
// The port to connect to: the configured one, else 8883 with TLS, 1883 without.
int BrokerPort(const LinkConfig& config);

// Board ids: 1 to 32 characters of a-z, 0-9, '_' and '-'. They are topic
// levels and log words, so nothing else may appear in one.
bool ValidBoardId(std::string_view id);

// Reads the broker password: the first line of the file, which belongs to
// the link's user (or root) and only its owner may read. The file is opened
// once, without following a link, and judged by what was opened. A link, a
// file that its group or others may read and one of another user are each
// refused with a message that names the file and what to do, as is a FIFO,
// a directory or a device, and a first line longer than any password
// (platform::kMaxSecretLine: the read stops there). True with the
// password, else false with the message.
[[nodiscard]] bool ReadPasswordFile(const std::string& path, std::string& password,
                                    std::string& error);

}  // namespace barlink
