// The other boards' players in BARLINK.WHO as the link left it, or anything
// else that writes into the data directory: a node of a linked board reads
// it under its lock for the list of people in the bar. Every player listed
// has a board and a name within their lengths, free of colour codes and
// control bytes; the lock is released; and the list, written as the link
// writes it, reads back the same players in the link's order.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "barlink/remote_roster.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/remote_roster.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kRoster = "BARLINK.WHO";
constexpr std::size_t kMaxName = 30;

void Require(bool holds) {
  if (!holds) std::abort();
}

void RequireShown(std::string_view name, std::size_t max) {
  Require(!name.empty() && name.size() <= max);
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    Require(byte >= 32 && byte != 127 && byte != 255 && ch != '`');
  }
}

std::vector<qb::RemotePlayer> g_players;
// What the last read gave: nothing when the file, once open, could not be read.
std::optional<std::vector<qb::RemotePlayer>> g_read;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::Setup();
  qb::fuzz::Reset();
  qb::fuzz::Put("BARLINK.ON", "");
  qb::fuzz::Put(kRoster, qb::fuzz::AsText(data, size));
  g_players.clear();
  // The file is there and its lock free: it is read, and nothing ends the
  // program.
  Require(qb::fuzz::RunUntilEnd([] { g_read = qb::RemotePlayersInBar(); }));
  Require(g_read.has_value());
  g_players = std::move(*g_read);
  Require(!std::filesystem::exists(qb::LockName(kRoster)));

  std::map<std::string, std::vector<std::string>> boards;
  for (const qb::RemotePlayer& player : g_players) {
    RequireShown(player.board, qb::kRemoteBoardLength);
    RequireShown(player.name, kMaxName);
    boards[player.board].push_back(player.name);
  }
  barlink::RemoteRoster roster;
  if (boards.size() > barlink::RemoteRoster::kMaxBoards) return 0;
  int id = 0;
  for (const auto& [board_name, players] : boards) {
    Require(roster.Set({"board" + std::to_string(++id), board_name, players}));
  }
  std::vector<qb::RemotePlayer> expected = g_players;
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return std::tie(a.board, a.name) < std::tie(b.board, b.name);
  });
  const std::vector<std::string> lines =
      roster.FileLines([](std::string_view, std::string_view) { return true; });
  Require(lines.size() == expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<qb::RemotePlayer> again = qb::ParseRemotePlayer(lines[i]);
    Require(again && again->board == expected[i].board && again->name == expected[i].name);
  }
  return 0;
}
