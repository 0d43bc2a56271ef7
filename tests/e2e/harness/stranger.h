// A local user outside the board: a process running as a user and group
// that no account and no file of the test has, started by a test run as
// root. It does what such a user can do to the nodes' doorbells: find their
// sockets in /proc/net/unix, flood them, and try to take their names.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class Stranger {
 public:
  // Empty when a stranger can be started, else why not (not root).
  static std::string Unavailable();

  // What the stranger managed, told back when its work ends.
  struct Report {
    long sent = 0;     // datagrams a bell accepted
    long refused = 0;  // sends that failed (no permission, nobody there, ...)
    int targets = 0;   // sockets of the board it found
    int taken = 0;     // bell names it could bind
  };

  // Binds every name of `names` it can (paths, or abstract names given
  // with a leading '@'), then floods every socket of /proc/net/unix whose
  // path lies under `directory` or whose abstract name is a bell of that
  // directory (as bells were once named) for `seconds`.
  Stranger(const std::string& directory, const std::vector<std::string>& names, double seconds);
  ~Stranger();  // stops it
  Stranger(const Stranger&) = delete;
  Stranger& operator=(const Stranger&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for its end; what it managed.
  Report Wait();

 private:
  pid_t pid_ = -1;
  int report_fd_ = -1;
};

}  // namespace e2e
