// The version of the programs, set in one place: the project's version in
// CMakeLists.txt. The build is the git commit the tree was built from
// ("-dirty" when it had changes not yet committed), or "unknown" when the
// sources came without their history.
#pragma once

#include <string>
#include <string_view>

namespace qb {

std::string_view ProgramVersion();  // "1.0.0"
std::string_view ProgramBuild();    // "3f2a1c9e04b7", "3f2a1c9e04b7-dirty" or "unknown"

// The one line --version prints: "QUORBAR 1.0.0 (build 3f2a1c9e04b7)".
std::string VersionLine(std::string_view program);

}  // namespace qb
