// Host paths as the file layer keys its caches by them: the working
// directory (which only ChangeWorkingDirectory changes, so that it is known
// from one change to the next), a path made absolute, and a path's
// directory part.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The working directory as the host reports it now (empty when it cannot
// be told).
std::string HostWorkingDirectory();

// Makes a host directory, as a shell names it (absolute, or relative to the
// working directory), the working directory. 0, or the DOS code: 3 when it
// is missing or no directory, 5 when it may not be entered. It is the
// program's one way to change the working directory; AbsoluteHostPath
// relies on that.
[[nodiscard]] int ChangeWorkingDirectory(std::string_view host_directory);

// A host path as the resolver gives it (relative to the working directory,
// or absolute) made absolute: the key under which a cache of what lies at a
// directory stays right when the program changes directory. The working
// directory is looked up at the first need and again after each
// ChangeWorkingDirectory, not at every call; the path is returned as it is
// when the working directory cannot be told.
std::string AbsoluteHostPath(const std::string& host_path);

// The directory part of a host path ("." for a bare name).
std::string DirectoryOf(const std::string& path);

}  // namespace platform
