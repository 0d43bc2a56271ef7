// The floor under an idle node: a minimal program that does only what an
// idle node must, once a second: wake from a poll and write its status
// row's clock (38 bytes, as a node writes them) to a pty of its own, whose
// other side is read. Its CPU is what any program costs here that keeps a
// clock up to date on a terminal.
#pragma once

namespace bench {

// CPU of `copies` such programs over `seconds`, in % of one core, all of
// them together.
double MeasureIdleFloor(int copies, double seconds);

}  // namespace bench
