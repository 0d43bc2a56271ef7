// What the benchmarks of bar_link_bench share: a board of real QUORBAR
// nodes in a LORD directory of its own, linked through its real barlink to
// a mosquitto on loopback or not linked at all; typing a line as a caller
// types it; one post from node 1 timed to its arrival at another node; and
// the exit of a failed run, which ends the links it started.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "e2e/linked_board.h"
#include "e2e/mqtt_broker.h"

namespace bar_link {

// Ends the run with the reason, after the links started so far: its exit
// runs no destructor, and a link would go on where the nodes end with their
// ptys.
[[noreturn]] void Fail(const std::string& why);

// A board of `nodes` players in the bar (node n seats Player<n>), every
// node started at once and through its entry display. With a broker, the
// board is linked as a sysop sets it up (board id `id`, which is its broker
// account too, shown as `name`), `settings` ("key = value") added to the
// link's configuration, and the link has subscribed before the nodes start.
class Board {
 public:
  Board(e2e::MqttBroker* broker, const std::string& id, const std::string& name, int nodes,
        const std::vector<std::string>& settings = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  e2e::Process& Node(int node) { return *all_[static_cast<std::size_t>(node - 1)]; }
  const std::vector<e2e::Process*>& all() const { return all_; }
  int size() const { return static_cast<int>(all_.size()); }
  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  e2e::Process& link() { return *link_; }
  // The link's standard error so far: its log.
  const std::string& LinkLog() { return link_->StderrBytes(); }
  // The link's outbox: it exists while a line waits for the broker.
  std::string OutboxPath() const { return lord_.path() + "/BARLINK.DAT"; }

  // Waits for a text in the node's caller bytes from `from` on, pumping
  // every node of the board meanwhile.
  bool WaitFor(int node, const std::string& text, std::size_t from,
               std::chrono::milliseconds limit);

 private:
  void StartLink(e2e::MqttBroker& broker, const std::vector<std::string>& settings);

  bench::LordDirectory lord_;
  std::string id_, name_;
  std::unique_ptr<e2e::Process> link_;
  std::vector<std::unique_ptr<e2e::Process>> nodes_;
  std::vector<e2e::Process*> all_;
};

// The broker accounts of boards whose ids are these.
std::vector<e2e::BrokerAccount> Accounts(const std::vector<std::string>& ids);

// Pumps every node of every board once, so that none blocks on a full pty.
void PumpBoards(const std::vector<Board*>& boards);

// Types the text at the node's caller and waits for its echo; Enter follows
// separately so that the time from Enter can be taken.
void TypeText(Board& board, int node, const std::string& text);

// Enter at node 1 of `from` to the whole line at `to`'s node `at`, in ms.
// Every node of both boards has the line before it returns, so no two posts
// overlap; the boards of `everyone` are pumped meanwhile.
double OnePost(Board& from, Board& to, int at, const std::string& text,
               const std::vector<Board*>& everyone);

std::string Verdict(bool met);

}  // namespace bar_link
