// The whisper's target rule: the name nearest after %WHIS wins.
#include "bar/whisper_target.h"

#include <tuple>

#include "common/strings.h"

namespace qb {

int ChooseWhisperTarget(std::string_view line, std::span<const std::string> names) {
  const std::size_t word = line.find(kWhisperWord);
  const std::size_t after = word == std::string_view::npos ? 0 : word + kWhisperWord.size();
  // Ranked by: found after the word (else last), distance from it, longer name.
  using Rank = std::tuple<int, std::size_t, std::ptrdiff_t>;
  int best = -1;
  Rank best_rank{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || line.find(name) == std::string_view::npos) continue;
    const std::size_t behind = line.find(name, after);
    // Smaller ranks win, hence the negated length: in "%WHIS ALBERT HI" both AL and ALBERT stand
    // at distance 1, and -6 beats -2.
    const Rank rank = behind != std::string_view::npos
                          ? Rank{0, behind - after, -static_cast<std::ptrdiff_t>(name.size())}
                          : Rank{1, line.find(name), -static_cast<std::ptrdiff_t>(name.size())};
    // The first match is taken whatever its rank, later ones only when strictly better: equal
    // names keep the lower index, which Whisper's sort makes the lower node.
    if (best < 0 || rank < best_rank) {
      best = static_cast<int>(i);
      best_rank = rank;
    }
  }
  return best;
}

void CutWhisperWords(Text<>& line, std::string_view name) {
  // Pos counts from 1, with 0 for no match; find below counts from 0.
  const std::size_t word = Text<>(UpCaseStr(line)).Pos(kWhisperWord);
  line.Delete(word, kWhisperWord.size() + 1);
  if (name.empty()) return;
  const std::string upper = UpCaseStr(line);
  const std::string upper_name = UpCaseStr(name);
  std::size_t at = std::string::npos;
  // With "HI %WHIS BO YO" word is 4; the cut leaves "HI BO YO", searched from index 3, where BO
  // stands.
  if (word != 0) at = upper.find(upper_name, word - 1);
  if (at == std::string::npos) at = upper.find(upper_name);
  if (at != std::string::npos) line.Delete(at + 1, name.size());
}

}  // namespace qb
