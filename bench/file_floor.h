// The floor under a chat line's delivery: the same file operations as one
// post and one receive (lock, append, close, unlock; lock, read, delete,
// unlock), done in a tight loop by one process.
#pragma once

#include <string>

namespace bench {

// Median and 99th percentile of one post-and-receive round, in ms, in the
// host directory dir.
struct Floor {
  double median_ms = 0, p99_ms = 0;
};
Floor MeasureFileFloor(const std::string& dir, int rounds);

}  // namespace bench
