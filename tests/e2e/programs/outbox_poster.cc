// outbox_poster: hands chat records to the link as linked nodes do (each
// appended to the outbox under its lock, then the link's bell rung), at a
// steady rate, for the tests that need more lines a second than callers
// can type. Run in LORD's directory of a linked board:
//
//   outbox_poster NAME COUNT RATE
//
// posts COUNT chat lines of the player NAME at RATE lines a second, with
// the texts NAME-L000001, NAME-L000002, ... (padded, so that no text is part
// of another), and exits with 0 once all are handed over.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "chatfiles/board_link.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/link_outbox.h"
#include "chatfiles/mailbox.h"
#include "platform/files/io_result.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: outbox_poster NAME COUNT RATE\n");
    return 2;
  }
  const std::string name = argv[1];
  const int count = std::atoi(argv[2]);
  const double rate = std::atof(argv[3]);
  if (qb::ReadDataDirectory() != qb::DataDirectoryRead::kRead || count < 1 || rate <= 0) {
    std::fprintf(stderr, "outbox_poster: no data directory or a bad argument\n");
    return 2;
  }
  const std::string outbox = qb::LinkFileName(qb::kLinkOutboxName);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    std::this_thread::sleep_until(
        start + std::chrono::microseconds(static_cast<std::int64_t>((i - 1) * 1e6 / rate)));
    char text[32];
    std::snprintf(text, sizeof text, "-L%06d", i);
    const std::string record = qb::LinkRecordLine(
        {qb::LinkRecordKind::kChat, platform::UnixSeconds(), "1", name, {}, name + text});
    const std::int64_t deadline = platform::MonotonicMs() + 10000;
    if (!qb::AppendMessageBefore(outbox, record, deadline)) {
      std::fprintf(stderr, "outbox_poster: line %d could not be handed over (%d)\n", i,
                   platform::IoResult());
      return 1;
    }
    platform::RingDoorbell(outbox);
  }
  return 0;
}
