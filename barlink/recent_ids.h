// The ids of the lines seen lately, so that a line the broker delivers twice
// (which at-least-once delivery allows) is shown once. Bounded: the oldest
// ids are forgotten first; a repeat comes soon after the first delivery, or
// after a reconnect, well within the window.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace barlink {

class RecentIds {
 public:
  explicit RecentIds(std::size_t capacity) : capacity_(capacity) {}
  // True when the id is new (and remembers it); false for a repeat.
  bool Add(std::string_view id);
  bool Contains(std::string_view id) const { return known_.count(id) != 0; }
  std::size_t size() const { return order_.size(); }

 private:
  std::size_t capacity_;
  std::deque<std::string> order_;
  std::unordered_set<std::string_view> known_;  // views into order_
};

}  // namespace barlink
