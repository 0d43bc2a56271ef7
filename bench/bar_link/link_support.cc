/*
 * Builds boards for the benchmarks and drives their callers. A linked Board writes its link's
 * configuration, starts the link and waits for the broker's log to show its subscription, then
 * starts its nodes and waits until each player is in the bar. Posts go through TypeText and
 * OnePost, which search the bytes a caller has received from a mark taken beforehand. Waits pump
 * the nodes, and one that runs out mostly ends the run through Fail.
 */
#include "bar_link/link_support.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace bar_link {
namespace {

std::vector<int> links_running;

}  // namespace

void Fail(const std::string& why) {
  std::fprintf(stderr, "bar_link_bench: %s\n", why.c_str());
  for (int pid : links_running) ::kill(pid, SIGTERM);
  std::exit(1);
}

Board::Board(e2e::MqttBroker* broker, const std::string& id, const std::string& name, int nodes,
             const std::vector<std::string>& settings)
    : lord_(nodes), id_(id), name_(name) {
  if (broker != nullptr) StartLink(*broker, settings);
  // All at once, as a busy board's callers come in; then each through its
  // entry display.
  for (int node = 1; node <= nodes; ++node) {
    nodes_.push_back(lord_.Start(node));
    // These plain pointers stay good while nodes_ grows, since only the owning pointers move, not
    // the processes.
    all_.push_back(nodes_.back().get());
  }
  for (int node = 1; node <= nodes; ++node) {
    // Searched from 0, because a later node may enter while an earlier one is still waited for.
    if (!WaitFor(node, bench::LordDirectory::Name(node) + " has entered the bar.", 0, 60s)) {
      Fail("node " + std::to_string(node) + " of " + name + " did not enter");
    }
  }
}

Board::~Board() {
  if (link_ == nullptr) return;
  // Done before any member is destroyed, so the link gets up to 15 s to end while its directory
  // and nodes still exist.
  link_->Signal(SIGTERM);
  link_->WaitForExit(15000ms);
}

bool Board::WaitFor(int node, const std::string& text, std::size_t from,
                    std::chrono::milliseconds limit) {
  e2e::Process& p = Node(node);
  const auto deadline = bench::Clock::now() + limit;
  while (p.CallerBytes().find(text, from) == std::string::npos) {
    if (bench::Clock::now() > deadline) return false;
    // The short wait hands control back every 2 ms at most, so the other nodes are pumped too.
    p.WaitUntil([&] { return p.CallerBytes().find(text, from) != std::string::npos; }, 2ms);
    bench::PumpAll(all_);
  }
  return true;
}

void Board::StartLink(e2e::MqttBroker& broker, const std::vector<std::string>& settings) {
  // Must match the password Accounts gives the same id: "draina" has "draina-secret" in both.
  e2e::WriteFile(lord_.path() + "/barlink.pass", id_ + "-secret\n");
  ::chmod((lord_.path() + "/barlink.pass").c_str(), 0600);
  std::string conf = "broker_host = 127.0.0.1\nbroker_port = " + std::to_string(broker.port()) +
                     "\nusername = " + id_ +
                     "\npassword_file = barlink.pass\nnetwork = " + broker.options().network +
                     "\nboard_id = " + id_ + "\nboard_name = " + name_ + "\n";
  for (const std::string& setting : settings) conf += setting + "\n";
  e2e::WriteFile(lord_.path() + "/barlink.conf", conf);
  e2e::RunOptions run;
  run.argv = {BARLINK_BINARY};
  run.cwd = lord_.path();
  run.console_on_pty = false;
  link_ = std::make_unique<e2e::Process>(run);
  // Recorded before the wait below, so that a failure there ends this link as well.
  links_running.push_back(link_->pid());
  // The broker's log names the link by its client id, which is the
  // account's where the broker ties the two.
  const std::string& net = broker.options().network;
  const std::string client = broker.options().tie_client_ids ? id_ : "barlink/" + net + "/" + id_;
  // For id "draina" with tied ids on network N this is "draina 1 N/whisper/draina/+".
  const std::string subscribed = client + " 1 " + net + "/whisper/" + id_ + "/+";
  if (!link_->WaitUntil([&] { return broker.log().find(subscribed) != std::string::npos; },
                        15000ms)) {
    Fail("the link of " + name_ + " did not subscribe: " + link_->StderrBytes());
  }
}

std::vector<e2e::BrokerAccount> Accounts(const std::vector<std::string>& ids) {
  std::vector<e2e::BrokerAccount> accounts;
  accounts.reserve(ids.size());
  for (const std::string& id : ids) accounts.push_back({id, id + "-secret"});
  return accounts;
}

void PumpBoards(const std::vector<Board*>& boards) {
  for (Board* board : boards) bench::PumpAll(board->all());
}

void TypeText(Board& board, int node, const std::string& text) {
  const std::size_t from = board.Node(node).CallerBytes().size();
  board.Node(node).TypeRemote(text);
  if (!board.WaitFor(node, text, from, 10s)) Fail("no echo of " + text);
}

double OnePost(Board& from, Board& to, int at, const std::string& text,
               const std::vector<Board*>& everyone) {
  TypeText(from, 1, text);
  e2e::Process& target = to.Node(at);
  const std::size_t mark = target.CallerBytes().size();
  const auto enter = bench::Clock::now();
  from.Node(1).TypeRemote("\r");
  // Only the target is polled here, without sleep or pumping, to keep other work out of the
  // measured time. The line end tells the posted line from a mere echo.
  while (target.CallerBytes().find(text + "\r\n", mark) == std::string::npos) {
    if (bench::MillisSince(enter) > 10000) Fail("line " + text + " did not arrive");
  }
  const double ms = bench::MillisSince(enter);
  // Searched from 0, so each post of a run needs a text of its own; an earlier equal line would
  // end the wait at once.
  for (Board* board : {&from, &to})
    for (int node = 1; node <= board->size(); ++node)
      if (!board->WaitFor(node, text + "\r\n", 0, 10s)) Fail("a node lacks " + text);
  PumpBoards(everyone);
  return ms;
}

std::string Verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace bar_link
