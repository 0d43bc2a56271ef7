// Reading the configuration: one table of keys, each with its reader, so a
// key is known in one place.
#include "barlink/link_config.h"

#include <algorithm>
#include <array>
#include <functional>

#include "common/whole_number.h"
#include "platform/files/secret_file.h"
#include "platform/files/small_file.h"
#include "platform/text/cp437.h"

namespace barlink {
namespace {

// Counts bytes of code page 437, one to a character, so a name of 30 accented letters fits
// although it takes 60 bytes in UTF-8. The refusal texts further down spell out 30 and 32 as words
// of their own and must change along with these two constants.
constexpr std::size_t kMaxBoardName = 30;
constexpr std::size_t kMaxBoardId = 32;

// The result is a view into the given text and lives no longer than it. The '\r' is in the set
// because the parser splits at '\n' alone: without it, every value in a file with CRLF line ends
// would keep a trailing '\r' and be refused as holding a control character.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Decimal digits alone with a value in [low, high], else nullopt.
std::optional<int> Number(std::string_view value, int low, int high) {
  // Both bounds are ints, so a number that passes them also fits the narrowing cast below.
  const std::optional<std::int64_t> number =
      qb::ParseWholeNumber(value, {.low = low, .high = high});
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

// Bytes from 128 up pass, which lets UTF-8 text through. The cast to unsigned matters for that:
// where char is signed, those bytes would be negative and fall under the test for less than 32. A
// tab inside a value is refused.
bool Printable(std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127) return false;
  }
  return true;
}

// A topic prefix: one or more levels, no wildcards, no empty level.
bool ValidNetwork(std::string_view network) {
  if (network.empty() || network.size() > 64 || !Printable(network)) return false;
  if (network.find_first_of("+#") != std::string_view::npos) return false;
  if (network.front() == '/' || network.back() == '/') return false;
  return network.find("//") == std::string_view::npos;
}

// "U+2713": a code point as the sysop looks it up.
std::string CodePointName(char32_t cp) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string digits;
  // Takes the lowest hex digit first and puts each new one in front, going on with zeros until
  // there are four: 0xE9 gives 9, E, 0, 0 and so "00E9", while a code point above 0xFFFF gets its
  // fifth digit.
  for (; cp != 0 || digits.size() < 4; cp >>= 4) digits.insert(digits.begin(), kHex[cp & 0xF]);
  return "U+" + digits;
}

// The code point of bytes that are one well-formed UTF-8 character.
std::optional<char32_t> WholeCharacter(std::string_view bytes) {
  // The text must not be empty. BoardNameShown meets this, as its slice always holds at least the
  // byte just fed.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // Zero marks a byte that cannot begin a character: 0x80 to 0xBF only continue one, 0xC0 and 0xC1
  // could only begin an overlong form, and from 0xF5 on the value would exceed 0x10FFFF.
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || length != bytes.size()) return std::nullopt;
  // Indexed by length, this keeps the lead byte's payload bits; each later byte adds six more. E2
  // 9C 93 goes 0x2, then 0x9C, then 0x2713.
  constexpr std::array<unsigned, 5> kLeadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = lead & kLeadBits[length];
  for (const char ch : bytes.substr(1)) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte & 0x3F);
  }
  // The smallest value that needs each length, so an overlong form is refused: E0 80 80 decodes to
  // 0, below 0x800. Surrogates are no characters either.
  constexpr std::array<char32_t, 5> kLowest{0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLowest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// The name in code page 437, character by character, so that one the PC
// cannot show is named instead of becoming a '?' on every other board.
// Returns what is wrong, or an empty text.
std::string BoardNameShown(std::string_view value, std::string& shown) {
  // Feeds one byte at a time and watches how much the output grows, which tells where each
  // character ends and whether it could be shown.
  platform::Utf8ToCp437 decoder;
  std::size_t from = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::size_t before = shown.size();
    decoder.Feed(value[i], shown);
    // Nothing came out, so the byte belongs to a sequence still under way; "from" stays at its
    // first byte.
    if (shown.size() == before) continue;
    // A byte that cut a sequence short gives its '?' and starts afresh.
    const std::string_view character = value.substr(from, i + 1 - from);
    from = i + 1;
    // Two characters from one byte are the '?' of a broken sequence and the byte's own character,
    // as when C3 is followed by 'A'.
    if (shown.size() > before + 1) return "it is not UTF-8";
    // A '?' that the sysop typed is the single byte "?" and is kept; any other source of a '?' is
    // a fault, and WholeCharacter tells which: a sound character missing from the code page, or
    // bytes that are not UTF-8.
    if (shown.back() != '?' || character == "?") continue;
    const std::optional<char32_t> cp = WholeCharacter(character);
    if (!cp) return "it is not UTF-8";
    return "it holds " + std::string(character) + " (" + CodePointName(*cp) +
           "), which the PC's character set (code page 437) cannot show";
  }
  // Whatever Finish still adds stands for a sequence that the end of the value cut off.
  const std::size_t before = shown.size();
  decoder.Finish(shown);
  if (shown.size() != before) return "it is not UTF-8";
  return {};
}

// Sets the field from the value; returns what is wrong with the value, or
// an empty text.
using Reader = std::function<std::string(LinkConfig&, std::string_view)>;

struct Key {
  std::string_view name;
  Reader read;
};

// The reader holds a pointer to a member, not to a config, so the one static table serves
// whichever config is passed in. An empty value is refused, so a later line can replace a text but
// not clear it.
Reader TextField(std::string LinkConfig::*field) {
  return [field](LinkConfig& config, std::string_view value) -> std::string {
    if (value.empty()) return "it is empty";
    if (!Printable(value)) return "it holds a control character";
    config.*field = std::string(value);
    return {};
  };
}

// Both bounds are allowed values. As broker_port starts at 1, a file cannot write the 0 that
// BrokerPort takes as "not configured".
Reader NumberField(int LinkConfig::*field, int low, int high) {
  return [field, low, high](LinkConfig& config, std::string_view value) -> std::string {
    const std::optional<int> number = Number(value, low, high);
    if (!number) {
      return "it must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high);
    }
    config.*field = *number;
    return {};
  };
}

// Built at the first call and shared from then on. The size must match both the entries and the
// seen array in ParseLinkConfig: a surplus slot would have an empty name, which a line "= x" would
// match, and no reader to call.
const std::array<Key, 16>& Keys() {
  static const std::array<Key, 16> keys{{
      {"broker_host", TextField(&LinkConfig::brokerHost)},
      {"broker_port", NumberField(&LinkConfig::brokerPort, 1, 65535)},
      {"tls",
       [](LinkConfig& config, std::string_view value) -> std::string {
         if (value == "auto") {
           config.tls = TlsMode::kAuto;
         } else if (value == "on") {
           config.tls = TlsMode::kOn;
         } else if (value == "off") {
           config.tls = TlsMode::kOff;
         } else {
           return "it must be auto, on or off";
         }
         return {};
       }},
      {"ca_file", TextField(&LinkConfig::caFile)},
      {"cert_file", TextField(&LinkConfig::certFile)},
      {"key_file", TextField(&LinkConfig::keyFile)},
      {"username", TextField(&LinkConfig::username)},
      {"password_file", TextField(&LinkConfig::passwordFile)},
      {"network",
       [](LinkConfig& config, std::string_view value) -> std::string {
         if (!ValidNetwork(value)) {
           return "it must be a topic prefix of up to 64 characters without + # or empty levels";
         }
         config.network = std::string(value);
         return {};
       }},
      {"board_id",
       [](LinkConfig& config, std::string_view value) -> std::string {
         if (!ValidBoardId(value)) return "it must be 1 to 32 characters of a-z 0-9 _ -";
         config.boardId = std::string(value);
         return {};
       }},
      {"board_name",
       [](LinkConfig& config, std::string_view value) -> std::string {
         // Written in UTF-8, kept as the PC shows it (code page 437).
         if (!Printable(value)) return "it holds a control character";
         std::string shown;
         if (std::string why = BoardNameShown(value, shown); !why.empty()) return why;
         // The length is judged after the conversion, when one byte is one character. An empty
         // value passes the checks above and is refused here.
         if (shown.empty() || shown.size() > kMaxBoardName) return "it must be 1 to 30 characters";
         config.boardName = shown;
         return {};
       }},
      {"max_age", NumberField(&LinkConfig::maxAgeSeconds, 1, 7 * 24 * 3600)},
      {"rate_limit", NumberField(&LinkConfig::rateLimit, 1, 1000)},
      {"rate_burst", NumberField(&LinkConfig::rateBurst, 1, 10000)},
      {"reconnect_max", NumberField(&LinkConfig::reconnectMaxSeconds, 1, 3600)},
      {"boards",
       [](LinkConfig& config, std::string_view value) -> std::string {
         // Board ids separated by blanks or commas; the list replaces an
         // earlier one, as any key given again does.
         std::vector<std::string> ids;
         std::size_t at = 0;
         while (at < value.size()) {
           // After the last id no separator is found, and min turns npos into the end of the
           // value.
           const std::size_t end = std::min(value.find_first_of(" \t,", at), value.size());
           const std::string_view id = value.substr(at, end - at);
           at = end + 1;
           // Adjacent separators, as in "a, b", leave an empty piece between them.
           if (id.empty()) continue;
           if (!ValidBoardId(id)) {
             return "\"" + std::string(id) + "\" is no board id (1 to 32 of a-z 0-9 _ -)";
           }
           // Tested before the id is added, so the 1024th is still taken and the next one refused.
           // An id listed twice counts twice.
           if (ids.size() == kMaxAcceptedBoards) {
             return "it names more than " + std::to_string(kMaxAcceptedBoards) + " boards";
           }
           ids.emplace_back(id);
         }
         // A value of separators alone must not pass: an empty list means every board is heard,
         // the opposite of a restriction.
         if (ids.empty()) return "it names no board (leave it out to hear every board)";
         config.boards = std::move(ids);
         return {};
       }},
  }};
  return keys;
}

}  // namespace

// Capitals are refused, not folded: "Bar1" fails at its 'B'.
bool ValidBoardId(std::string_view id) {
  if (id.empty() || id.size() > kMaxBoardId) return false;
  for (const char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

// Judges the spelling alone and looks nothing up. Under tls = auto, a host not recognised here
// gets TLS.
bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // ".localhost" is 10 characters long, so a longer host has something in front of the dot.
  if (host.size() > 10 && host.substr(host.size() - 10) == ".localhost") return true;
  // 127.0.0.0/8, written as a dotted address.
  if (host.substr(0, 4) != "127.") return false;
  // Digits and exactly three dots are required, so a host name such as "127.example.com" fails at
  // its first letter and "127.1" for having one dot.
  int dots = 0;
  for (const char ch : host) {
    if (ch == '.') {
      ++dots;
    } else if (ch < '0' || ch > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool TlsOn(const LinkConfig& config) {
  switch (config.tls) {
    case TlsMode::kOn:
      return true;
    case TlsMode::kOff:
      return false;
    case TlsMode::kAuto:
      break;
  }
  return !IsLoopbackHost(config.brokerHost);
}

int BrokerPort(const LinkConfig& config) {
  if (config.brokerPort != 0) return config.brokerPort;
  // With the defaults, auto and localhost, TLS is off and the port is 1883.
  return TlsOn(config) ? 8883 : 1883;
}

// Works in two passes: each line is checked by its key's reader as it comes, and the rules that
// join several keys wait until the last line, since keys may stand in any order and be overridden.
ConfigResult ParseLinkConfig(std::string_view text, std::string_view file_name) {
  LinkConfig config;
  // Runs parallel to Keys(), by the same index.
  bool seen[16] = {};
  const auto fail = [&](int line, std::string_view key, std::string_view why) {
    std::string message(file_name);
    if (line > 0) message += " line " + std::to_string(line);
    if (!key.empty()) message += (line > 0 ? ", " : " ") + std::string(key);
    message += ": " + std::string(why);
    return ConfigResult{std::nullopt, message};
  };
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its newline.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const std::string_view line = Trim(raw);
    // Only a '#' at the start of the trimmed line makes a comment; after a value it is part of the
    // value.
    if (line.empty() || line.front() == '#') continue;
    // The first '=' divides the line, so a value may itself contain one.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(number, {}, "not a key = value line");
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    const auto& keys = Keys();
    std::size_t k = 0;
    while (k < keys.size() && keys[k].name != key) ++k;
    if (k == keys.size()) return fail(number, key, "unknown key");
    seen[k] = true;  // a key given again: the later value counts
    if (std::string why = keys[k].read(config, value); !why.empty()) return fail(number, key, why);
  }
  // What the link cannot run without.
  constexpr std::array<std::string_view, 3> kRequired{"network", "board_id", "board_name"};
  for (std::string_view key : kRequired) {
    // The search below has no bound: each name in kRequired must also be in Keys().
    std::size_t k = 0;
    while (Keys()[k].name != key) ++k;
    // A refused value has already ended the parse, so a key seen is a key whose value was
    // accepted.
    if (!seen[k]) return fail(0, key, "missing (every configuration needs it)");
  }
  // True when exactly one of the two is set; the message names the one that is absent.
  if (config.certFile.empty() != config.keyFile.empty()) {
    return fail(0, config.certFile.empty() ? "cert_file" : "key_file",
                "cert_file and key_file go together");
  }
  // The check above makes cert_file stand for both files. With auto and a broker on this machine
  // TLS is off, so a certificate there needs tls = on.
  if (!TlsOn(config) && !config.certFile.empty()) {
    return fail(0, "cert_file", "a client certificate needs tls on");
  }
  if (config.passwordFile.empty() != config.username.empty()) {
    return fail(0, config.username.empty() ? "username" : "password_file",
                "username and password_file go together");
  }
  return ConfigResult{config, {}};
}

ConfigResult ReadLinkConfigFile(const std::string& path) {
  std::string text;
  // The two statuses that return at once have their own texts; a file over the limit leaves the
  // switch for the message at the end.
  switch (platform::ReadSmallFile(path, kMaxConfigBytes, text)) {
    case platform::SmallFileStatus::kRead:
      return ParseLinkConfig(text, path);
    case platform::SmallFileStatus::kUnreadable:
      return {std::nullopt, "cannot read the configuration file " + path};
    case platform::SmallFileStatus::kNotRegular:
      return {std::nullopt, "the configuration file " + path + " is not a regular file"};
    case platform::SmallFileStatus::kTooLarge:
      break;
  }
  return {std::nullopt, "the configuration file " + path + " is larger than " +
                            std::to_string(kMaxConfigBytes) + " bytes"};
}

// Sets the password only on success and the error only on failure; the other argument is left as
// it was.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
  platform::SecretFileLine read = platform::ReadSecretFileLine(path);
  switch (read.status) {
    case platform::SecretFileStatus::kRead:
      password = std::move(read.line);
      return true;
    case platform::SecretFileStatus::kUnreadable:
      error = "cannot read the password file " + path;
      break;
    case platform::SecretFileStatus::kNotRegular:
      error = "the password file " + path + " is not a regular file";
      break;
    case platform::SecretFileStatus::kTooLong:
      error = "the password file " + path + " does not begin with a password: its first line is " +
              "longer than " + std::to_string(platform::kMaxSecretLine) + " bytes";
      break;
    case platform::SecretFileStatus::kLink:
      error = "the password file " + path + " is a symbolic link: name the file itself";
      break;
    case platform::SecretFileStatus::kOpenToOthers:
      error = "the password file " + path + " may be read by others: chmod 600 " + path;
      break;
    case platform::SecretFileStatus::kForeignOwner:
      error = "the password file " + path + " belongs to another user: chown it to the link's user";
      break;
  }
  return false;
}

}  // namespace barlink
