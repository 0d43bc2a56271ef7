// Nodes that chat at once and a check that every caller was shown every line
// exactly once: each caller types his next numbered line when his last one
// has come back to him, and the lines each caller was shown are counted by
// poster and number.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/bar_crowd.h"

namespace e2e {

class Chatter {
 public:
  // nodes[i] is node i + 1, named as the crowd names it.
  explicit Chatter(std::vector<Process*> nodes) : nodes_(std::move(nodes)) {
    readers_.resize(nodes_.size());
    seen_.resize(nodes_.size());
    sent_.assign(nodes_.size(), 0);
  }

  static std::string Text(int node, int seq) {
    char text[32];
    std::snprintf(text, sizeof text, "line %02d %03d", node, seq);
    return text;
  }

  // Reads what every caller was shown and types on; true once every node has
  // typed `lines` lines and every caller was shown all of them.
  bool Step(int lines) {
    bool done = true;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      for (const std::string& line : readers_[i].Take(*nodes_[i])) {
        int poster = 0, node = 0, seq = 0;
        if (std::sscanf(line.c_str(), "[Node%d] line %d %d", &poster, &node, &seq) == 3 &&
            line == "[" + Crowd::Name(poster) + "] " + Text(node, seq)) {
          ++seen_[i][{poster, seq}];
        }
      }
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const int self = static_cast<int>(i) + 1;
      if (sent_[i] < lines) {
        done = false;
        if (seen_[i].count({self, sent_[i]}) > 0 || sent_[i] == 0) {
          ++sent_[i];
          nodes_[i]->TypeRemote(Text(self, sent_[i]) + "\r");
        }
      }
      for (std::size_t p = 0; p < nodes_.size(); ++p) {
        if (seen_[i].count({static_cast<int>(p) + 1, lines}) == 0) done = false;
      }
    }
    return done;
  }

  // Every line each caller should have been shown and was not, or was shown
  // more than once; empty when all is well.
  std::string Faults(int lines) const {
    std::string faults;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      for (std::size_t p = 0; p < nodes_.size(); ++p) {
        for (int seq = 1; seq <= lines; ++seq) {
          const auto it = seen_[i].find({static_cast<int>(p) + 1, seq});
          const int count = it == seen_[i].end() ? 0 : it->second;
          if (count != 1) {
            faults += Crowd::Name(static_cast<int>(i) + 1) + " was shown " +
                      Text(static_cast<int>(p) + 1, seq) + " " + std::to_string(count) + " times\n";
          }
        }
      }
    }
    return faults;
  }

 private:
  std::vector<Process*> nodes_;
  std::vector<CallerLines> readers_;
  std::vector<std::map<std::pair<int, int>, int>> seen_;
  std::vector<int> sent_;
};

}  // namespace e2e
