// Several sshfs mounts of one directory on this machine, each standing for
// another machine's view of a shared directory: what one mount does, the
// others learn only through the file server (no inotify events, and their
// own advisory locks are not seen). The sftp server is started directly
// through ssh_command, so no ssh daemon is needed. Where FUSE cannot be used
// (no /dev/fuse, not permitted, a tool missing) ready() is false and why()
// says so; the tests then skip.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {

// The mount options that keep no cache, so each mount asks the server every
// time; without them sshfs and the kernel cache names and attributes.
inline constexpr const char* kSshfsNoCache =
    "dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0";

class SshfsMounts {
 public:
  // Mounts the host directory `shared` `count` times; `options` are added to
  // sshfs's -o (empty for its default caching).
  SshfsMounts(const std::string& shared, int count, const std::string& options) {
    for (const char* tool :
         {"/usr/bin/sshfs", "/usr/bin/fusermount3", "/usr/lib/openssh/sftp-server"}) {
      if (!Exists(tool)) {
        why_ = std::string(tool) + " is not installed";
        return;
      }
    }
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
      why_ = "/dev/fuse cannot be opened here";
      return;
    }
    ::close(fuse);
    const std::string server = places_ / "sftp-server.sh";
    WriteFile(server, "#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n");
    ::chmod(server.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
      const std::string point = places_ / ("mount" + std::to_string(i + 1));
      ::mkdir(point.c_str(), 0755);
      std::string all = "ssh_command=" + server;
      if (!options.empty()) all += "," + options;
      RunOptions run;
      run.argv = {"/usr/bin/sshfs", "-o", all, "localhost:" + shared, point};
      run.console_on_pty = false;
      Process sshfs(run);
      const int code = sshfs.WaitForExit(20000ms);
      if (code != 0) {
        why_ = "sshfs could not mount (" + std::to_string(code) + "): " + sshfs.StderrBytes();
        return;
      }
      points_.push_back(point);
    }
  }
  ~SshfsMounts() {
    for (const std::string& point : points_) {
      RunOptions run;
      run.argv = {"/usr/bin/fusermount3", "-u", "-z", point};
      run.console_on_pty = false;
      Process unmount(run);
      unmount.WaitForExit(20000ms);
    }
  }
  SshfsMounts(const SshfsMounts&) = delete;
  SshfsMounts& operator=(const SshfsMounts&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // The host path of mount i (from 1).
  const std::string& Mount(int i) const { return points_[static_cast<std::size_t>(i - 1)]; }

 private:
  TempDir places_;
  std::vector<std::string> points_;
  std::string why_;
};

}  // namespace e2e
