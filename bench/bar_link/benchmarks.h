// The benchmarks of bar_link_bench, one file each. Each prints one table
// and announces its stages on standard error; each takes the one number its
// row in bar_link_bench.cc says it takes.
#pragma once

namespace bar_link {

void Pair(int samples);
void Network(int samples);
void Drain(int seconds);

}  // namespace bar_link
