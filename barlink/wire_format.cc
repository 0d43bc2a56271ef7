// JSON through nlohmann-json, parsed without exceptions; every field is
// looked at for its type before it is read.
#include "barlink/wire_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "barlink/link_config.h"
#include "barlink/remote_text.h"

namespace barlink {
namespace {

using nlohmann::json;

// The longest id and epoch the decoders take. A longer one is refused, not cut, since two
// different ids could become equal by cutting; the encoders do not check either limit.
constexpr std::size_t kMaxId = 80;
constexpr std::size_t kMaxEpoch = 32;

struct KindName {
  LineKind kind;
  std::string_view name;
};
// The order must follow LineKind, because EncodeLine uses the enum value as the index (kWhisper is
// 4, the last entry). DecodeLine searches by name instead, so a wrong order would show only in
// what is sent.
constexpr std::array<KindName, 5> kKinds{{
    {LineKind::kChat, "chat"},
    {LineKind::kAction, "action"},
    {LineKind::kEntered, "entered"},
    {LineKind::kLeft, "left"},
    {LineKind::kWhisper, "whisper"},
}};

// Compact output on one line. With the replace handler, a byte sequence that is not UTF-8 becomes
// the replacement character; the default handler would throw.
std::string Dump(const json& object) {
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Parses the payload into an object of our version, or says why not.
std::optional<json> ParseObject(std::string_view payload, std::string& why) {
  if (payload.size() > kMaxPayload) {
    why = "larger than " + std::to_string(kMaxPayload) + " bytes";
    return std::nullopt;
  }
  // The last argument turns exceptions off: a syntax error gives a discarded value, which has to
  // be tested before anything else is asked of it.
  json object = json::parse(payload.begin(), payload.end(), nullptr, false);
  if (object.is_discarded()) {
    why = "not JSON";
    return std::nullopt;
  }
  if (!object.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  // Only a JSON integer counts: both "1" in quotes and 1.0 are refused as no version.
  const auto version = object.find("v");
  if (version == object.end() || !version->is_number_integer()) {
    why = "no version";
    return std::nullopt;
  }
  if (version->get<std::int64_t>() != kWireVersion) {
    why = "version " + std::to_string(version->get<std::int64_t>()) + " is not known";
    return std::nullopt;
  }
  return object;
}

// A string field in code page 437; nullopt (and why) when it is missing or
// not a string.
std::optional<std::string> Field(const json& object, const char* key, std::string& why) {
  // The type test must stay ahead of get_ref, which throws when the value is not a string.
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    why = std::string("no ") + key;
    return std::nullopt;
  }
  return FromWire(it->get_ref<const std::string&>());
}

// The sender's board and its name, common to both kinds of message.
bool ReadBoard(const json& object, std::string& board, std::string& board_name, std::string& why) {
  const std::optional<std::string> id = Field(object, "board", why);
  if (!id) return false;
  if (!ValidBoardId(*id)) {
    why = "a board id that is not one";
    return false;
  }
  const std::optional<std::string> name = Field(object, "board_name", why);
  if (!name) return false;
  // The outputs are written only from here on, and board_name may be left empty on failure, so a
  // caller must drop both when this returns false.
  board = *id;
  board_name = SafeName(*name);
  if (board_name.empty()) {
    why = "an empty board name";
    return false;
  }
  return true;
}

// Bytes from 128 up fail whether char is signed (they are negative, so below the blank) or
// unsigned (above '~'). An empty text passes, so callers test for that themselves.
bool PrintableAscii(std::string_view text) {
  for (const char ch : text) {
    if (ch <= ' ' || ch > '~') return false;
  }
  return true;
}

// A positive whole number, when the key is there: false (and why) for one
// that is there and is none.
bool OptionalCount(const json& object, const char* key, std::int64_t& value, std::string& why) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  // An unsigned number too large for 64 signed bits turns negative in the conversion, so the test
  // for less than 1 refuses it too.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 1) {
    why = std::string("a ") + key + " that is not one";
    return false;
  }
  value = it->get<std::int64_t>();
  return true;
}

// The line's numbering and send time, each optional; a sequence comes with
// its epoch.
bool ReadNumbering(const json& object, LineMessage& line, std::string& why) {
  if (!OptionalCount(object, "seq", line.seq, why)) return false;
  // Read before the return for unnumbered lines, so that a line without a sequence, such as a
  // whisper, can still carry its send time.
  if (!OptionalCount(object, "sent", line.sentMs, why)) return false;
  // Still 0 means the key was absent, since OptionalCount refuses a 0 that is sent. An epoch that
  // comes alone is then ignored and line.epoch stays empty.
  if (line.seq == 0) return true;
  const auto epoch = object.find("epoch");
  // Taken raw instead of through Field, so the size limit and the character test apply to the
  // bytes as sent.
  if (epoch == object.end() || !epoch->is_string() ||
      epoch->get_ref<const std::string&>().empty() ||
      epoch->get_ref<const std::string&>().size() > kMaxEpoch ||
      !PrintableAscii(epoch->get_ref<const std::string&>())) {
    why = "a sequence without its epoch";
    return false;
  }
  line.epoch = epoch->get_ref<const std::string&>();
  return true;
}

}  // namespace

// The id and the epoch go out unconverted: the decoder takes printable ASCII alone there, which is
// the same in code page 437 and UTF-8. The names and texts need ToWire.
std::string EncodeLine(const LineMessage& message) {
  json object = {
      {"v", kWireVersion},
      {"id", message.id},
      {"board", message.board},
      {"board_name", ToWire(message.boardName)},
      {"kind", std::string(kKinds[static_cast<std::size_t>(message.kind)].name)},
      {"time", message.time},
      {"name", ToWire(message.name)},
      {"text", ToWire(message.text)},
  };
  if (message.kind == LineKind::kWhisper) object["target"] = ToWire(message.target);
  // A zero must be left out, not sent: OptionalCount accepts a missing key but refuses a 0, and
  // the receiver would drop the whole line. The same holds for the send time below.
  if (message.seq > 0) {
    object["epoch"] = message.epoch;
    object["seq"] = message.seq;
  }
  if (message.sentMs > 0) object["sent"] = message.sentMs;
  return Dump(object);
}

std::string EncodeRoster(const RosterMessage& message) {
  json players = json::array();
  for (const std::string& player : message.players) players.push_back(ToWire(player));
  return Dump({
      {"v", kWireVersion},
      {"board", message.board},
      {"board_name", ToWire(message.boardName)},
      {"players", players},
  });
}

// Fills a local line field by field and hands it over only at the end, so a refusal at any step
// returns no message, just the reason. The helpers write that reason straight into the result
// through the reference.
Decoded<LineMessage> DecodeLine(std::string_view payload) {
  Decoded<LineMessage> result;
  std::string& why = result.why;
  const std::optional<json> object = ParseObject(payload, why);
  if (!object) return result;
  LineMessage line;
  if (!ReadBoard(*object, line.board, line.boardName, why)) return result;

  const std::optional<std::string> id = Field(*object, "id", why);
  if (!id) return result;
  if (id->empty() || id->size() > kMaxId || !PrintableAscii(*id)) {
    why = "an id that is not one";
    return result;
  }
  line.id = *id;

  const std::optional<std::string> kind = Field(*object, "kind", why);
  if (!kind) return result;
  // The match is exact, so "Chat" is an unknown kind.
  const auto known = std::find_if(kKinds.begin(), kKinds.end(),
                                  [&](const KindName& k) { return k.name == *kind; });
  if (known == kKinds.end()) {
    why = "an unknown kind";
    return result;
  }
  line.kind = known->kind;

  const auto time = object->find("time");
  if (time == object->end() || !time->is_number_integer()) {
    why = "no time";
    return result;
  }
  line.time = time->get<std::int64_t>();

  const std::optional<std::string> name = Field(*object, "name", why);
  if (!name) return result;
  // Tested for emptiness after SafeName, not before: a name of three blanks is a valid string but
  // comes out empty.
  line.name = SafeName(*name);
  if (line.name.empty()) {
    why = "an empty name";
    return result;
  }

  // For entered and left the text is not looked at: it may be missing or of another type, and
  // line.text stays empty whatever was sent.
  if (line.kind != LineKind::kEntered && line.kind != LineKind::kLeft) {
    const std::optional<std::string> text = Field(*object, "text", why);
    if (!text) return result;
    line.text = SharedFileText(*text, kMaxText);
    // A whisper may be empty; a chat or action line may not.
    if (line.text.empty() && line.kind != LineKind::kWhisper) {
      why = "an empty text";
      return result;
    }
  }
  if (line.kind == LineKind::kWhisper) {
    const std::optional<std::string> target = Field(*object, "target", why);
    if (!target) return result;
    line.target = SafeName(*target);
    if (line.target.empty()) {
      why = "an empty target";
      return result;
    }
  }
  if (!ReadNumbering(*object, line, why)) return result;
  result.message = std::move(line);
  return result;
}

// Refuses as a whole, like DecodeLine. An empty payload, which is how a retained roster is
// cleared, counts as not JSON here, while an empty players array is a valid roster of nobody.
Decoded<RosterMessage> DecodeRoster(std::string_view payload) {
  Decoded<RosterMessage> result;
  std::string& why = result.why;
  const std::optional<json> object = ParseObject(payload, why);
  if (!object) return result;
  RosterMessage roster;
  if (!ReadBoard(*object, roster.board, roster.boardName, why)) return result;
  const auto players = object->find("players");
  if (players == object->end() || !players->is_array()) {
    why = "no players";
    return result;
  }
  // Counts the entries as sent, before blank names are left out: 151 entries are refused even if
  // one of them is blank.
  if (players->size() > kMaxPlayers) {
    why = "more than " + std::to_string(kMaxPlayers) + " players";
    return result;
  }
  for (const json& player : *players) {
    if (!player.is_string()) {
      why = "a player that is not a name";
      return result;
    }
    std::string name = SafeName(FromWire(player.get_ref<const std::string&>()));
    // A name with nothing left after the filter is skipped and the rest of the roster stands,
    // unlike an entry of the wrong type, which refuses it all. Order and duplicates are kept as
    // sent.
    if (!name.empty()) roster.players.push_back(std::move(name));
  }
  result.message = std::move(roster);
  return result;
}

}  // namespace barlink
