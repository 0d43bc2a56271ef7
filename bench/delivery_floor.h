// The floor under one post to many nodes: the same hops as a post of the
// nodes, made by a minimal program with plain system calls. The bench types
// Enter on the poster's caller line (a pty); the poster makes the same
// deliveries a node makes (lock, append, close, unlock for every node, its
// own first) and rings each receiver's bell (a datagram) once its line is
// complete; each receiver, a process of its own woken once, takes the line
// under the lock, deletes the file and writes the line to its caller's pty,
// where the bench reads it. The rounds are as far apart as the nodes' posts
// were, so the machine is as warm or as cold as it was for them. Measured in
// a directory of its own that no node watches, on the same file system as
// the nodes' chat files.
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
// posts spacing_ms apart (from one Enter to the next), in a new directory
// made in `parent` and removed afterwards.
DeliveryFloor MeasureDeliveryFloor(const std::string& parent, int nodes,
                                   const std::vector<int>& receivers, int rounds,
                                   double spacing_ms);

}  // namespace bench
