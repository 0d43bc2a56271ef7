/*
 * Times an append and a take of one line on a single chat file, using the program's own lock and
 * text-file routines, and returns percentiles over the rounds. One process does both halves in
 * turn, so no wake-up of a receiver is in the figure.
 */
#include "file_floor.h"

#include <vector>

#include "bar/lock_file.h"
#include "bench_support.h"
#include "platform/dos_file.h"

namespace bench {

Floor MeasureFileFloor(const std::string& dir, int rounds) {
  // Node 0 posts to nobody, so the nodes around do not touch its file.
  const std::string file = "C:" + dir + "/NACT0.DAT";
  const std::string line = "`0[`2Player1`0] `%ping1000";
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    qb::LockFile(file);
    platform::TextFile out(file);
    out.Append();
    // Each round ends by erasing the file, so Append normally finds none and Rewrite creates it.
    if (platform::IoResult() != 0) out.Rewrite();
    out.WriteLine(line);
    out.Close();
    qb::UnlockFile(file);

    qb::LockFile(file);
    platform::TextFile in(file);
    in.Reset();
    std::string read;
    in.ReadLine(read);
    in.Close();
    platform::Erase(file);
    qb::UnlockFile(file);
    platform::CheckIo();
    times.push_back(MillisSince(start));
  }
  return {Percentile(times, 0.5), Percentile(times, 0.99)};
}

}  // namespace bench
