#include "barlink/broker_session.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

#include "platform/links/ca_store.h"
#include "platform/waiting/clock.h"

namespace barlink {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;

// The log's words for a broker that stays silent.
std::string NoAnswerWithin(int seconds) {
  return "no answer from the broker within " + std::to_string(seconds) + " s";
}

// The library's start, once per process; its result for every session.
int InitLibraryOnce() {
  static const int rc = mosquitto_lib_init();
  return rc;
}

// The library's text for a result, without its full stop. Its own text
// for a failed system call is "Error: " and the call's reason; the reason
// alone says it.
std::string TextOf(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  // The library closes a connection that brought nothing within two
  // keep-alive periods (one, then one after its ping); its own text for
  // that is "Unknown error".
  if (rc == MOSQ_ERR_KEEPALIVE) return NoAnswerWithin(2 * kKeepAliveSeconds);
  std::string text = mosquitto_strerror(rc);
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Results of the goodbye that mean the connection had already ended:
// nothing was lost by not saying it.
bool AlreadyGone(int rc) { return rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST; }

}  // namespace

BrokerSession::BrokerSession(const LinkConfig& config, const std::string& password,
                             const std::string& will_topic, BrokerEvents& events)
    : config_(config), password_(password), willTopic_(will_topic), events_(events) {}

BrokerSession::~BrokerSession() {
  if (mosq_ != nullptr) mosquitto_destroy(mosq_);
}

bool BrokerSession::Prepare(std::string& error) {
  // Each step that fails is named, with the library's reason.
  const auto failed = [&](const std::string& what, int rc) {
    error = what + " (" + TextOf(rc) + ")";
    return false;
  };
  if (const int rc = InitLibraryOnce(); rc != MOSQ_ERR_SUCCESS) {
    return failed("cannot start the MQTT library", rc);
  }
  const std::string client_id = "barlink/" + config_.network + "/" + config_.boardId;
  mosq_ = mosquitto_new(client_id.c_str(), false, this);
  if (mosq_ == nullptr) {
    error = "cannot make an MQTT session (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  // Every packet waits for the loop's next Write instead of going out from
  // inside the library: so the acknowledgement of a line received goes out
  // only once the message callback has put it into the mailboxes (or held
  // it) and noted its id, and a link killed before that gets the line again.
  if (const int rc = mosquitto_threaded_set(mosq_, true); rc != MOSQ_ERR_SUCCESS) {
    return failed("cannot have the MQTT library queue its packets", rc);
  }
  if (const int rc = mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
      rc != MOSQ_ERR_SUCCESS) {
    return failed("cannot choose MQTT 3.1.1", rc);
  }
  // A line is a small packet that should leave at once, not wait for the
  // acknowledgement of the last one (Nagle's rule costs tens of ms a hop).
  if (const int rc = mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1); rc != MOSQ_ERR_SUCCESS) {
    return failed("cannot have lines sent without delay", rc);
  }
  mosquitto_connect_callback_set(mosq_, ConnectCallback);
  mosquitto_disconnect_callback_set(mosq_, DisconnectCallback);
  mosquitto_message_callback_set(mosq_, MessageCallback);
  mosquitto_publish_callback_set(mosq_, PublishCallback);
  mosquitto_subscribe_callback_set(mosq_, SubscribeCallback);
  mosquitto_log_callback_set(mosq_, LogCallback);
  if (!config_.username.empty()) {
    const int rc = mosquitto_username_pw_set(mosq_, config_.username.c_str(), password_.c_str());
    if (rc != MOSQ_ERR_SUCCESS) return failed("cannot set the user name", rc);
  }
  if (TlsOn(config_)) {
    const char* ca_file = config_.caFile.empty() ? nullptr : config_.caFile.c_str();
    // Without a ca_file of its own, the system's trusted certificates.
    const std::string ca_dir = platform::SystemCaDirectory();
    const char* ca_path = config_.caFile.empty() ? ca_dir.c_str() : nullptr;
    const char* cert = config_.certFile.empty() ? nullptr : config_.certFile.c_str();
    const char* key = config_.keyFile.empty() ? nullptr : config_.keyFile.c_str();
    if (mosquitto_tls_set(mosq_, ca_file, ca_path, cert, key, nullptr) != MOSQ_ERR_SUCCESS) {
      error = "cannot use the TLS files (ca_file " +
              (config_.caFile.empty() ? ca_dir : config_.caFile) +
              (cert != nullptr ? ", cert_file " + config_.certFile + ", key_file " + config_.keyFile
                               : std::string()) +
              ")";
      return false;
    }
    // The broker's certificate and its name are always checked.
    if (const int rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr); rc != MOSQ_ERR_SUCCESS) {
      return failed("cannot have the broker's certificate verified", rc);
    }
    if (const int rc = mosquitto_tls_insecure_set(mosq_, false); rc != MOSQ_ERR_SUCCESS) {
      return failed("cannot have the broker's name verified", rc);
    }
  }
  // The will empties the retained roster: a board whose link dies lists
  // nobody on the other boards.
  if (const int rc = mosquitto_will_set(mosq_, willTopic_.c_str(), 0, nullptr, kQos, true);
      rc != MOSQ_ERR_SUCCESS) {
    return failed("cannot set the last will", rc);
  }
  return true;
}

bool BrokerSession::Connect(std::string& reason) {
  lastError_.clear();
  const int rc =
      mosquitto_connect(mosq_, config_.brokerHost.c_str(), BrokerPort(config_), kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    reason = ReasonOf(rc);
    return false;
  }
  open_ = true;
  answered_ = false;
  connectedAtMs_ = platform::MonotonicMs();
  return true;
}

bool BrokerSession::Disconnect(std::string& reason) {
  if (!open_) return true;
  open_ = false;  // an end on purpose is no loss to report
  subscribing_.clear();
  int rc = mosquitto_disconnect(mosq_);
  // The DISCONNECT goes out before the socket closes.
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_write(mosq_, 1);
  if (rc == MOSQ_ERR_SUCCESS || AlreadyGone(rc)) return true;
  reason = TextOf(rc);
  return false;
}

int BrokerSession::Publish(const std::string& topic, std::string_view payload, bool retain,
                           std::string& reason) {
  int mid = 0;
  const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                   payload.data(), kQos, retain);
  if (rc == MOSQ_ERR_SUCCESS) return mid;
  reason = TextOf(rc);
  return -1;
}

bool BrokerSession::Subscribe(const std::string& pattern, std::string& reason) {
  int mid = 0;
  const int rc = mosquitto_subscribe(mosq_, &mid, pattern.c_str(), kQos);
  if (rc != MOSQ_ERR_SUCCESS) {
    reason = TextOf(rc);
    return false;
  }
  subscribing_[mid] = pattern;
  return true;
}

platform::Handle BrokerSession::Socket() const {
  return open_ ? platform::Handle::FromHost(mosquitto_socket(mosq_)) : platform::Handle();
}
bool BrokerSession::WantWrite() const { return open_ && mosquitto_want_write(mosq_); }

bool BrokerSession::Read() {
  if (!open_) return false;
  const int rc = mosquitto_loop_read(mosq_, 1);
  // A refusal is told once the library is out of its callback, where the
  // session may be closed.
  if (!refusal_.empty()) {
    const std::string reason = std::move(refusal_);
    refusal_.clear();
    // The broker ends the connection after a refusal: a goodbye that cannot
    // be sent loses nothing.
    std::string unsent;
    static_cast<void>(Disconnect(unsent));
    events_.OnRefused(reason);
    return false;
  }
  return !Ended(rc);
}
bool BrokerSession::Write() { return open_ && !Ended(mosquitto_loop_write(mosq_, 1)); }
bool BrokerSession::Tick() {
  if (!open_) return false;
  if (!answered_ &&
      platform::MonotonicMs() - connectedAtMs_ >= std::int64_t{kAnswerWaitSeconds} * 1000) {
    // A goodbye that a silent broker does not take loses nothing.
    std::string unsent;
    static_cast<void>(Disconnect(unsent));
    events_.OnLost(NoAnswerWithin(kAnswerWaitSeconds));
    return false;
  }
  return !Ended(mosquitto_loop_misc(mosq_));
}

// A failed step of the loop ends the connection; the disconnect callback
// may have told already.
bool BrokerSession::Ended(int rc) {
  if (rc == MOSQ_ERR_SUCCESS) return false;
  if (open_) {
    open_ = false;
    subscribing_.clear();
    events_.OnLost(ReasonOf(rc));
  }
  return true;
}

// A connection's end or failure, with the library's last error line (what
// TLS said, for one).
std::string BrokerSession::ReasonOf(int rc) {
  std::string reason = TextOf(rc);
  if (!lastError_.empty()) reason += ": " + lastError_;
  return reason;
}

void BrokerSession::ConnectCallback(mosquitto*, void* self, int rc) {
  auto& session = *static_cast<BrokerSession*>(self);
  session.answered_ = true;
  if (rc == 0) {
    session.events_.OnConnected();
    return;
  }
  std::string reason = mosquitto_connack_string(rc);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  session.refusal_ = reason.empty() ? std::string("refused") : reason;
}

void BrokerSession::DisconnectCallback(mosquitto*, void* self, int rc) {
  auto& session = *static_cast<BrokerSession*>(self);
  if (!session.open_ || !session.refusal_.empty()) return;  // a refusal is told by Read
  session.open_ = false;
  session.subscribing_.clear();
  session.events_.OnLost(rc == 0 ? std::string("disconnected") : session.ReasonOf(rc));
}

void BrokerSession::MessageCallback(mosquitto*, void* self, const mosquitto_message* message) {
  auto& session = *static_cast<BrokerSession*>(self);
  const std::string_view payload(
      static_cast<const char*>(message->payload),
      message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0);
  session.events_.OnMessage(message->topic, payload);
}

void BrokerSession::PublishCallback(mosquitto*, void* self, int mid) {
  static_cast<BrokerSession*>(self)->events_.OnPublished(mid);
}

// A granted QoS of 0x80 is the broker's refusal of that subscription.
void BrokerSession::SubscribeCallback(mosquitto*, void* self, int mid, int count,
                                      const int* granted) {
  constexpr int kRefused = 0x80;
  auto& session = *static_cast<BrokerSession*>(self);
  const auto it = session.subscribing_.find(mid);
  if (it == session.subscribing_.end()) return;
  const std::string pattern = std::move(it->second);
  session.subscribing_.erase(it);
  for (int i = 0; i < count; ++i) {
    if (granted[i] == kRefused) session.events_.OnSubscriptionRefused(pattern);
  }
}

void BrokerSession::LogCallback(mosquitto*, void* self, int level, const char* text) {
  if (level == MOSQ_LOG_ERR && text != nullptr)
    static_cast<BrokerSession*>(self)->lastError_ = text;
}

}  // namespace barlink
