/*
 * Builds the link's topic names and sorts received ones back into kind and sender. The
 * subscription filters are the same names with "+", MQTT's wildcard for one level, in place of a
 * board id. A change to a topic's form must be made in Parse too.
 */
#include "barlink/topics.h"

#include <vector>

namespace barlink {

Topics::Topics(std::string_view network, std::string_view board_id)
    : network_(network), board_(board_id) {}

std::string Topics::Lines(std::string_view board) const {
  return network_ + "/boards/" + std::string(board) + "/lines";
}
std::string Topics::Who(std::string_view board) const {
  return network_ + "/boards/" + std::string(board) + "/who";
}
std::string Topics::Whisper(std::string_view target_board, std::string_view from_board) const {
  return network_ + "/whisper/" + std::string(target_board) + "/" + std::string(from_board);
}
std::string Topics::AllLines() const { return Lines("+"); }
std::string Topics::AllWho() const { return Who("+"); }
std::string Topics::OwnWhispers() const { return Whisper(board_, "+"); }

TopicOf Topics::Parse(std::string_view topic) const {
  const std::string prefix = network_ + "/";
  if (topic.substr(0, prefix.size()) != prefix) return {};
  std::vector<std::string_view> levels;
  std::string_view rest = topic.substr(prefix.size());
  for (;;) {
    const std::size_t slash = rest.find('/');
    // Without a slash, substr takes all that remains, so the last level is stored before the loop
    // ends.
    levels.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  // For network "net", "net/boards/dragon/lines" gives "boards", "dragon" and "lines". Empty
  // levels count too, so the sender can be empty.
  if (levels.size() != 3) return {};
  if (levels[0] == "boards" && levels[2] == "lines")
    return {TopicKind::kLines, std::string(levels[1])};
  if (levels[0] == "boards" && levels[2] == "who") return {TopicKind::kWho, std::string(levels[1])};
  if (levels[0] == "whisper" && levels[1] == board_) {
    return {TopicKind::kWhisper, std::string(levels[2])};
  }
  return {};
}

}  // namespace barlink
