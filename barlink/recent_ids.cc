/*
 * Remembers ids in arrival order, dropping each set view before the string it points into.
 */
#include "barlink/recent_ids.h"

namespace barlink {

bool RecentIds::Add(std::string_view id) {
  if (known_.count(id) != 0) return false;
  if (order_.size() == capacity_) {
    known_.erase(order_.front());
    order_.pop_front();
  }
  order_.emplace_back(id);
  known_.insert(order_.back());
  return true;
}

}  // namespace barlink
