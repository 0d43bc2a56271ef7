// What keeps a DOS path from reaching its file, said in the host's terms so
// that a sysop knows what to mend: the drive setting to make, the host
// directory to create, the system's reason an open failed.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The path's drive, when it is the problem: a drive letter no
// QUORBAR_DRIVE_<L> maps ("D: is not set up: set QUORBAR_DRIVE_D to its
// host directory"), or one mapped to a host directory that does not exist.
// Empty for a drive that is there and for a path without a drive letter.
std::string DriveProblem(std::string_view dos_path);

// For a directory that must exist: the drive's problem, else the host
// directory that is missing ("/mnt/ram/CHAT does not exist: create it").
// Empty when the directory is there.
std::string DirectoryProblem(std::string_view dos_directory);

// For a directory that is only ever looked up, never made (LORD's, which a
// sysop types): the drive's problem, else the host directory that is not
// there ("/srv/bbs/LROD was not found: check the path"). Empty when it is
// there.
std::string LookedUpDirectoryProblem(std::string_view dos_directory);

// For a file that could not be opened for reading: the drive's problem,
// else its host path (as far as it resolves) and the system's reason
// ("/srv/bbs/node1/DOOR32.SYS: No such file or directory").
std::string OpenProblem(std::string_view dos_path);

}  // namespace platform
