// door32_probe: stands in for QUORBAR behind `lordsim serve` while the door
// cannot read door32.sys yet. Started as LORD starts a door (LORD's
// directory, the node number first), it reads node<N>/door32.sys, checks the
// descriptor of line 2 with the platform's check, and reports on it:
//   "PROBE node <N> descriptor <fd> <what it is> record <line 5> alias <line 7>"
// then echoes each printable key as "[k]" until the caller types q (exit 0)
// or leaves (exit 3).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/links/descriptor_kind.h"

namespace {

void Say(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string node = argv[1];
  std::ifstream file("node" + node + "/door32.sys");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (lines.size() < 11) {
    std::printf("door32.sys has %zu lines\n", lines.size());
    return 4;
  }
  const int fd = std::atoi(lines[1].c_str());
  std::string problem = platform::CheckStreamSocket(platform::FdHandle(fd));
  std::printf("probe on node %s, descriptor %d: %s\n", node.c_str(), fd,
              problem.empty() ? "ok" : problem.c_str());
  std::fflush(stdout);
  if (!problem.empty()) return 5;
  Say(fd, "PROBE node " + node + " descriptor " + lines[1] + " " +
              platform::DescribeDescriptor(platform::FdHandle(fd)) + " record " + lines[4] +
              " alias " + lines[6] + "\r\n");
  for (;;) {
    char key;
    ssize_t n = read(fd, &key, 1);
    if (n <= 0) return 3;
    if (key == 'q') {
      Say(fd, "BYE\r\n");
      return 0;
    }
    if (key >= 32 && key < 127) Say(fd, std::string("[") + key + "]");
  }
}
