// A board whose bar is linked through a test broker, for the end-to-end
// tests of the link between boards: a LORD directory laid out with lordsim,
// the link's configuration and password file written as a sysop writes them,
// the real barlink run in LORD's directory, and nodes started the way LORD
// starts them with their callers on COM1 ptys.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"
#include "e2e/mqtt_broker.h"
#include "e2e/socket_caller.h"

namespace e2e {

// Counts a text in the broker's log, to wait for the next time it shows.
inline int LogCount(const MqttBroker& broker, const std::string& text) {
  return Count(broker.log(), text);
}

class LinkedBoard {
 public:
  // A board of `nodes` nodes with the id (its broker account too) and the
  // name its players are shown with on other boards.
  LinkedBoard(MqttBroker& broker, std::string id, std::string name, int nodes = 2)
      : broker_(&broker), id_(std::move(id)), name_(std::move(name)) {
    EXPECT_TRUE(Lordsim({"init", lord_.path(), "--nodes", std::to_string(nodes)}));
    WriteFile(lord_ / "barlink.pass", Password(id_) + "\n");
    ::chmod((lord_ / "barlink.pass").c_str(), 0600);
    Configure({});
  }
  ~LinkedBoard() { StopLink(); }
  LinkedBoard(const LinkedBoard&) = delete;
  LinkedBoard& operator=(const LinkedBoard&) = delete;

  // The password of a board's broker account.
  static std::string Password(const std::string& id) { return id + "-secret"; }
  BrokerAccount account() const { return {id_, Password(id_)}; }

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const TempDir& lord() const { return lord_; }
  std::string File(const std::string& name) const { return lord_ / name; }

  // barlink.conf for the broker's plain listener; `settings` ("key = value")
  // replace those of the same key or are added.
  void Configure(const std::vector<std::string>& settings) {
    std::vector<std::string> lines = {
        "broker_host = 127.0.0.1",
        "broker_port = " + std::to_string(broker_->port()),
        "username = " + id_,
        "password_file = barlink.pass",
        "network = " + broker_->options().network,
        "board_id = " + id_,
        "board_name = " + name_,
    };
    const auto key = [](const std::string& line) { return line.substr(0, line.find(' ')); };
    for (const std::string& setting : settings) {
      bool replaced = false;
      for (std::string& line : lines) {
        if (key(line) == key(setting)) line = setting, replaced = true;
      }
      if (!replaced) lines.push_back(setting);
    }
    std::string conf = "# The link of " + name_ + "\n";
    for (const std::string& line : lines) conf += line + "\n";
    WriteFile(lord_ / "barlink.conf", conf);
  }

  // The broker's log line of the link's last subscription, which it makes at
  // every connection after the others.
  std::string subscription() const {
    const std::string& net = broker_->options().network;
    return client_id() + " 1 " + net + "/whisper/" + id_ + "/+";
  }
  // The link's client id as the broker names it: the account's where the
  // broker ties client ids to accounts.
  std::string client_id() const {
    if (broker_->options().tie_client_ids) return id_;
    return "barlink/" + broker_->options().network + "/" + id_;
  }

  // Starts the link and waits until the broker has its subscriptions, so a
  // line another board posts from now on reaches it.
  bool StartLink() {
    const int before = LogCount(*broker_, subscription());
    StartLinkProcess();
    return link_->WaitUntil([&] { return LogCount(*broker_, subscription()) > before; }, 15000ms);
  }
  // Starts it without waiting for anything.
  void StartLinkProcess() {
    RunOptions run;
    run.argv = {BARLINK_BINARY};
    run.cwd = lord_.path();
    run.console_on_pty = false;
    link_ = std::make_unique<Process>(run);
  }
  Process& link() { return *link_; }
  std::string LinkLog() { return link_ != nullptr ? link_->StderrBytes() : std::string(); }
  bool WaitForLinkLog(const std::string& text, int times = 1, Millis bound = 15000ms) {
    return link_->WaitUntil([&] { return Count(link_->StderrBytes(), text) >= times; }, bound);
  }
  // Ends the link as a service manager does; its exit code.
  int StopLink() {
    if (link_ == nullptr) return -1;
    link_->Signal(SIGTERM);
    const int code = link_->WaitForExit(15000ms);
    link_.reset();
    return code;
  }
  // Ends it outright, as a crash does.
  void KillLink() {
    if (link_ == nullptr) return;
    link_->Signal(SIGKILL);
    link_->WaitForExit();
    link_.reset();
  }

  // A player online on the node and in the bar, with a remote caller whose
  // drop file lies in a directory of its own.
  void Visit(int node, int record, const std::string& player) {
    const std::string drop = lord_ / ("drop" + std::to_string(node));
    EXPECT_TRUE(Lordsim({"visit", lord_.path(), "--node", std::to_string(node), "--record",
                         std::to_string(record), "--name", player}));
    ASSERT_TRUE(::mkdir(drop.c_str(), 0755) == 0 || errno == EEXIST) << drop;
    EXPECT_TRUE(Lordsim({"dropfile", drop, "--name", "Caller " + std::to_string(node)}));
    EXPECT_TRUE(Lordsim({"remote", lord_.path(), "--node", std::to_string(node), "--drop", drop}));
  }
  // The node started as LORD starts it, through its entry display.
  std::unique_ptr<Process> Enter(int node, const std::string& player) {
    RunOptions run;
    run.argv = {LORDSIM_BINARY,       "run",       lord_.path(),  "--node",
                std::to_string(node), "--quorbar", QUORBAR_BINARY};
    run.com1_on_pty = true;
    auto process = std::make_unique<Process>(run);
    EXPECT_TRUE(process->WaitForCaller(player + " has entered the bar.", 20000ms))
        << process->Caller().Text();
    return process;
  }
  // Visit and Enter at once.
  std::unique_ptr<Process> Seat(int node, int record, const std::string& player) {
    Visit(node, record, player);
    return Enter(node, player);
  }

 private:
  MqttBroker* broker_;
  std::string id_;
  std::string name_;
  TempDir lord_;
  std::unique_ptr<Process> link_;
};

// What a caller's terminal showed, as text: the bytes without their escape
// sequences (CSI sequences and two-byte escapes), so a line can be found
// whatever colours it was drawn in.
inline std::string PlainText(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
    } else {
      ++i;
    }
  }
  return text;
}

// Types a line as a caller does after reading the screen: the node drops
// keys typed while it is still busy with the last command, so the first key
// is typed until its echo shows, then the rest and Enter.
inline void TypeLine(Process& node, const std::string& line) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::size_t from = node.CallerBytes().size();
    node.TypeRemote(line.substr(0, 1));
    if (node.WaitUntil([&] { return node.CallerBytes().find(line[0], from) != std::string::npos; },
                       1000ms)) {
      break;
    }
  }
  node.TypeRemote(line.substr(1) + "\r");
}

}  // namespace e2e
