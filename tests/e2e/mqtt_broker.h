// A real MQTT broker (mosquitto) for the end-to-end tests of the link between
// boards. It runs on free loopback ports with a configuration written into a
// directory of its own: persistence on (saved at every change, right after
// the acknowledgement, so that a broker killed outright keeps what it
// acknowledged but a moment before), no anonymous
// clients, a password file made with mosquitto_passwd, and the ACL the
// README gives sysops (each board reads every board's lines and lists and
// its own whispers, and publishes only under its own id, which is its user
// name). Optionally a TLS listener with certificates made by openssl, and a
// bridge to another broker in mosquitto's own bridge configuration.
//
// The broker can be stopped, killed and started again on the same ports with
// the same persistence. Where mosquitto cannot be started, ready() is false
// and why() says why; the tests then skip.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness/harness.h"
#include "e2e/test_certificates.h"
#include "e2e/tool_run.h"

namespace e2e {

inline constexpr const char* kMosquitto = "/usr/sbin/mosquitto";
inline constexpr const char* kMosquittoPasswd = "/usr/bin/mosquitto_passwd";
inline constexpr const char* kMosquittoPub = "/usr/bin/mosquitto_pub";
inline constexpr const char* kMosquittoSub = "/usr/bin/mosquitto_sub";

// A loopback port that nothing listens on just now.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

inline bool LoopbackPortAccepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

// The ACL of a board network named `network`, as the README gives it: user
// names are board ids.
inline std::string BoardNetworkAcl(const std::string& network) {
  return "# Every board reads all boards' lines and lists and the whispers to itself,\n"
         "# and publishes only under its own id, which is its user name.\n"
         "pattern read " +
         network +
         "/boards/+/lines\n"
         "pattern read " +
         network +
         "/boards/+/who\n"
         "pattern write " +
         network +
         "/boards/%u/lines\n"
         "pattern write " +
         network +
         "/boards/%u/who\n"
         "pattern read " +
         network +
         "/whisper/%u/+\n"
         "pattern write " +
         network + "/whisper/+/%u\n";
}

struct BrokerAccount {
  std::string user;
  std::string password;
};

// Two accounts every test broker has besides the boards': a test's own
// client, and the one a bridge from another test broker logs in with. Both
// may read and write the whole network.
inline const BrokerAccount kTesterAccount{"tester", "tester-secret"};
inline const BrokerAccount kBridgeAccount{"bridge", "bridge-secret"};

struct BrokerOptions {
  std::string network = "quorbar";        // the topic prefix the ACL is written for
  std::vector<BrokerAccount> boards;      // board ids with their passwords
  const TestCertificates* tls = nullptr;  // adds a TLS listener with its broker certificate
  bool require_client_certificate = false;
  // A bridge to the broker on this port (another test broker, as
  // kBridgeAccount): every topic of the network goes both ways.
  int bridge_to_port = 0;
  // Saves its persistence at every change (the tests' choice, so a kill
  // loses nothing acknowledged), else at the default interval as a sysop's
  // broker does (a benchmark's choice).
  bool save_every_change = true;
  // Ties each client id to its account (use_username_as_clientid, as the
  // README sets it): another account that gives a board's client id is
  // given its own user name instead and cannot take the board's session.
  bool tie_client_ids = false;
};

class MqttBroker {
 public:
  explicit MqttBroker(BrokerOptions options) : options_(std::move(options)) {
    for (const char* tool : {kMosquitto, kMosquittoPasswd}) {
      if (!Exists(tool)) {
        why_ = std::string(tool) + " is not installed (the package mosquitto)";
        return;
      }
    }
    if (options_.tls != nullptr && !options_.tls->ready()) {
      why_ = "no certificates: " + options_.tls->why();
      return;
    }
    if (!WritePasswords()) return;
    WriteFile(dir_ / "acl", Acl());
    // A port picked free may be taken by another test before the broker
    // binds it; a few tries with fresh ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreeLoopbackPort();
      tls_port_ = options_.tls != nullptr ? FreeLoopbackPort() : 0;
      WriteFile(dir_ / "mosquitto.conf", Configuration());
      if (Start()) return;
    }
  }
  ~MqttBroker() { Stop(); }
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  const BrokerOptions& options() const { return options_; }
  std::string log() const { return ReadFile(dir_ / "mosquitto.log"); }
  bool running() const { return process_ != nullptr; }
  // Waits until the broker's log holds text.
  bool WaitForLog(const std::string& text, Millis bound = 15000ms) {
    if (process_ == nullptr) return false;
    return process_->WaitUntil([&] { return log().find(text) != std::string::npos; }, bound);
  }
  // The client id this broker's bridge logs in with at the other broker;
  // the other broker's log names it with the subscription the bridge makes.
  std::string bridge_client_id() const { return "bridge-" + std::to_string(port_); }
  std::string bridge_subscription() const {
    return bridge_client_id() + " 1 " + options_.network + "/#";
  }

  // Starts the broker (again) on its ports with its persistence, and waits
  // until every listener accepts.
  bool Start() {
    why_.clear();
    RunOptions run;
    run.argv = {kMosquitto, "-c", dir_ / "mosquitto.conf"};
    run.console_on_pty = false;
    process_ = std::make_unique<Process>(run);
    const bool up = process_->WaitUntil(
        [&] {
          return LoopbackPortAccepts(port_) && (tls_port_ == 0 || LoopbackPortAccepts(tls_port_));
        },
        10000ms);
    if (up) return true;
    process_->Signal(SIGKILL);
    process_->WaitForExit();
    why_ = "mosquitto did not start: " + process_->StderrBytes() + log();
    process_.reset();
    return false;
  }

  // The boards' accounts anew, as a sysop's mosquitto_passwd leaves them. A
  // running broker is told to reload its files (SIGHUP); true once it has
  // begun to (it reloads the password file right after that log line).
  bool SetBoards(std::vector<BrokerAccount> boards) {
    options_.boards = std::move(boards);
    if (!WritePasswords()) return false;
    if (process_ == nullptr) return true;
    const std::size_t before = log().size();
    process_->Signal(SIGHUP);
    return process_->WaitUntil(
        [&] { return log().find("Reloading config", before) != std::string::npos; });
  }

  // Ends it as a service manager does (SIGTERM: it saves and closes).
  void Stop() { End(SIGTERM); }
  // Ends it outright, as a crash does.
  void Kill() { End(SIGKILL); }
  // Stops it where it is (SIGSTOP) and lets it go on (SIGCONT): a broker
  // that answers nothing while its connections stay open, as a hung one.
  void Freeze() {
    if (process_ != nullptr) process_->Signal(SIGSTOP);
  }
  void Thaw() {
    if (process_ != nullptr) process_->Signal(SIGCONT);
  }

  // The arguments of mosquitto_pub and mosquitto_sub for this broker's
  // plain listener as the account.
  std::vector<std::string> ClientArguments(const char* tool, const BrokerAccount& account) const {
    return {tool,         "-h", "127.0.0.1",     "-p", std::to_string(port_), "-u",
            account.user, "-P", account.password};
  }
  // The same for the TLS listener, trusting the CA in ca_file.
  std::vector<std::string> TlsClientArguments(const char* tool, const BrokerAccount& account,
                                              const std::string& ca_file) const {
    return {tool,    "-h", "localhost",  "-p", std::to_string(tls_port_), "--cafile",
            ca_file, "-u", account.user, "-P", account.password};
  }

  // mosquitto_pub at QoS 1; the payload from a file as it is, so any byte can
  // be sent.
  ToolResult Publish(const BrokerAccount& account, const std::string& topic,
                     const std::string& payload, bool retain = false) const {
    const std::string file = dir_ / "payload";
    WriteFile(file, payload);
    std::vector<std::string> argv = ClientArguments(kMosquittoPub, account);
    argv.insert(argv.end(), {"-q", "1", "-t", topic, "-f", file});
    if (retain) argv.push_back("-r");
    return RunTool(argv);
  }
  // Each payload (one line each, no line end in any) as a message of its
  // own, as fast as one connection sends them (mosquitto_pub -l).
  ToolResult PublishEach(const BrokerAccount& account, const std::string& topic,
                         const std::vector<std::string>& payloads) const {
    RunOptions run;
    run.argv = ClientArguments(kMosquittoPub, account);
    run.argv.insert(run.argv.end(), {"-q", "1", "-t", topic, "-l"});
    run.console_on_pty = false;
    for (const std::string& payload : payloads) run.stdin_bytes += payload + "\n";
    Process tool(run);
    ToolResult result;
    result.code = tool.WaitForExit(30000ms);
    result.output = tool.ConsoleBytes() + tool.StderrBytes();
    return result;
  }

 private:
  void End(int signal_number) {
    if (process_ == nullptr) return;
    process_->Signal(signal_number);
    Thaw();  // a frozen broker would not act on the signal
    process_->WaitForExit(15000ms);
    process_.reset();
  }

  // Written in the clear, then hashed in place by mosquitto_passwd -U.
  bool WritePasswords() {
    std::string clear;
    for (const BrokerAccount& account : options_.boards)
      clear += account.user + ":" + account.password + "\n";
    for (const BrokerAccount& account : {kTesterAccount, kBridgeAccount}) {
      clear += account.user + ":" + account.password + "\n";
    }
    WriteFile(dir_ / "passwd", clear);
    ::chmod((dir_ / "passwd").c_str(), 0600);
    ToolResult hashed = RunTool({kMosquittoPasswd, "-U", dir_ / "passwd"});
    if (hashed.code == 0) return true;
    why_ = "mosquitto_passwd -U failed: " + hashed.output;
    return false;
  }

  // The README's ACL, and full access to the network for the accounts that
  // are not boards (a bridge, a test's own client).
  std::string Acl() const {
    std::string acl = BoardNetworkAcl(options_.network);
    for (const BrokerAccount& account : {kTesterAccount, kBridgeAccount}) {
      acl += "\nuser " + account.user + "\ntopic readwrite " + options_.network + "/#\n";
    }
    return acl;
  }

  std::string Configuration() const {
    // A listener's own setting: after each listener line.
    const std::string tie = options_.tie_client_ids ? "use_username_as_clientid true\n" : "";
    std::string conf =
        "per_listener_settings false\n"
        "allow_anonymous false\n"
        "password_file " +
        (dir_ / "passwd") +
        "\n"
        "acl_file " +
        (dir_ / "acl") +
        "\n"
        "persistence true\n"
        "set_tcp_nodelay true\n"
        // The README's queue for a board that is away: the backlog of
        // max_age at the network's rate from each of some 20 boards.
        "max_queued_messages 30000\n"
        "persistence_location " +
        dir_.path() + "/\n" +
        std::string(options_.save_every_change ? "autosave_on_changes true\nautosave_interval 1\n"
                                               : "") +
        "log_dest file " + (dir_ / "mosquitto.log") +
        "\n"
        "log_type error\nlog_type warning\nlog_type notice\nlog_type information\nlog_type "
        "subscribe\n"
        "connection_messages true\n"
        "user " +
        UserName() +
        "\n"
        "listener " +
        std::to_string(port_) + " 127.0.0.1\n" + tie;
    if (options_.tls != nullptr) {
      conf += "listener " + std::to_string(tls_port_) + " 127.0.0.1\n" + tie + "cafile " +
              options_.tls->ca() +
              "\n"
              "certfile " +
              options_.tls->server_cert() +
              "\n"
              "keyfile " +
              options_.tls->server_key() +
              "\n"
              "require_certificate " +
              (options_.require_client_certificate ? "true" : "false") + "\n";
    }
    if (options_.bridge_to_port != 0) {
      conf += "connection " + bridge_client_id() +
              "\n"
              "address 127.0.0.1:" +
              std::to_string(options_.bridge_to_port) +
              "\n"
              "remote_clientid " +
              bridge_client_id() +
              "\n"
              "remote_username " +
              kBridgeAccount.user +
              "\n"
              "remote_password " +
              kBridgeAccount.password +
              "\n"
              "cleansession false\n"
              "restart_timeout 1\n"
              "topic " +
              options_.network + "/# both 1\n";
    }
    return conf;
  }

  // The broker drops to this user when started as root; it is the test's own.
  static std::string UserName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_name : "root";
  }

  BrokerOptions options_;
  TempDir dir_;
  std::unique_ptr<Process> process_;
  int port_ = 0;
  int tls_port_ = 0;
  std::string why_;
};

// mosquitto_sub running beside the test: every message as a line "topic
// payload" (-v) on its terminal. The constructor returns once the
// broker has granted the subscription.
class MqttSubscriber {
 public:
  MqttSubscriber(const MqttBroker& broker, const BrokerAccount& account, const std::string& topic,
                 std::vector<std::string> extra = {}) {
    RunOptions run;
    run.argv = broker.ClientArguments(kMosquittoSub, account);
    run.argv.insert(run.argv.end(), {"-d", "-v", "-q", "1", "-t", topic});
    run.argv.insert(run.argv.end(), extra.begin(), extra.end());
    // On a pty its output is line-buffered, so each line shows when printed.
    process_ = std::make_unique<Process>(run);
    subscribed_ = process_->WaitUntil(
        [&] { return process_->ConsoleBytes().find("received SUBACK") != std::string::npos; });
  }
  bool subscribed() const { return subscribed_; }
  // Everything it printed: its debug lines and the messages.
  const std::string& output() { return process_->ConsoleBytes(); }
  bool WaitFor(const std::string& text, Millis bound = 10000ms) {
    return process_->WaitUntil([&] { return output().find(text) != std::string::npos; }, bound);
  }
  Process& process() { return *process_; }

 private:
  std::unique_ptr<Process> process_;
  bool subscribed_ = false;
};

}  // namespace e2e
