// Which nodes are present: node n counts as present while LORD keeps its
// node info file INFO.<n> in the LORD directory (a player is online there,
// in the bar or not). Each node keeps its own table and rebuilds it when a
// rescan signal tells it that someone has entered. A line goes only to a
// node of the table that still has a reader when it is posted: a node whose
// session of ours died gets none, nor one whose player has gone since.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// The node info file of a node: "INFO." + the node's number, as the node
// argument spells it or in decimal.
std::string InfoFileName(std::string_view node);
std::string InfoFileName(int node);
// Clears the flags of nodes first_node to 149 and sets those whose node info
// file exists.
void ScanPresence(int first_node);
bool NodePresent(int node);
// Whether anyone reads node n's message file now, the table aside: a bar
// session of ours holds the node's guard; or, with no session of ours known
// dead there (none of ours, or another build's), its node info file exists.
bool NodeHasReader(int node);
// The rescan signal of a node (data directory + "RESCAN" + node + ".NOW").
std::string RescanSignalName(std::string_view node);
// Leaves a rescan signal for every present node, the own node included: a
// player has entered, so the others must look again at their next post.
// False at the first signal that fails, its failure left pending.
[[nodiscard]] bool SignalPresentNodes();

}  // namespace qb
