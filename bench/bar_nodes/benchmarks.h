// The benchmarks of bar_nodes_bench, one file each. Each prints one table
// and announces its stages on standard error; each takes the node counts
// its table row in bar_nodes_bench.cc says it takes.
#pragma once

#include <vector>

namespace bar_nodes {

void Scale(const std::vector<int>& counts);
void Network(const std::vector<int>& counts);
void Syscalls(const std::vector<int>& counts);
void Idle(const std::vector<int>& counts);
void Frozen(const std::vector<int>& counts);
void Strangers(const std::vector<int>& counts);
void Burst(const std::vector<int>& counts);
void Memory(const std::vector<int>& counts);

}  // namespace bar_nodes
