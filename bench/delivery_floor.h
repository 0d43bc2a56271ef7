// The floor under one post to many nodes: the same deliveries a poster makes
// (lock, append, close, unlock for every node, its own first) done by a
// minimal program with plain system calls, each receiver a process of its own
// woken once, by a pipe, after its line is complete; it takes the line under
// the lock and deletes the file. Measured in a directory of its own that no
// node watches, on the same file system as the nodes' chat files.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct FloorFigure {
  int node = 0;
  double median_ms = 0, p99_ms = 0;  // from the start of the post to the line read
};

struct DeliveryFloor {
  std::vector<FloorFigure> figures;  // one per node asked for
  double wakeups_per_receiver = 0;   // voluntary context switches per line taken
};

// One figure per node of `receivers` (each in 2 .. nodes), over `rounds`
// posts, in a new directory made in `parent` and removed afterwards.
DeliveryFloor MeasureDeliveryFloor(const std::string& parent, int nodes,
                                   const std::vector<int>& receivers, int rounds);

}  // namespace bench
