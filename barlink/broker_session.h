// The MQTT session with the broker, through libmosquitto: part of the link's
// seam to the host. One persistent session per board (clean_session off, a
// client id made of the network and the board id), QoS 1 both ways, a last
// will that empties the board's retained roster, TLS with the broker's
// certificate always verified. The caller runs the loop: it waits on
// Socket() and calls Read, Write and Tick; the session's events come back
// through BrokerEvents from inside those calls. Nothing goes to the broker
// but from Write (and Disconnect): a message's acknowledgement is sent after
// OnMessage has returned.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "barlink/link_config.h"
#include "platform/files/handle.h"

struct mosquitto;
struct mosquitto_message;

namespace barlink {

class BrokerEvents {
 public:
  virtual ~BrokerEvents() = default;
  // The broker accepted the session.
  virtual void OnConnected() = 0;
  // The broker refused it (the session is closed), or the connection ended
  // (reason for the log).
  virtual void OnRefused(const std::string& reason) = 0;
  virtual void OnLost(const std::string& reason) = 0;
  virtual void OnMessage(std::string_view topic, std::string_view payload) = 0;
  // The broker has the message of that id (its PUBACK came).
  virtual void OnPublished(int mid) = 0;
  // The broker answered a subscription with a refusal (its ACL).
  virtual void OnSubscriptionRefused(const std::string& pattern) = 0;
};

class BrokerSession {
 public:
  BrokerSession(const LinkConfig& config, const std::string& password,
                const std::string& will_topic, BrokerEvents& events);
  ~BrokerSession();
  BrokerSession(const BrokerSession&) = delete;
  BrokerSession& operator=(const BrokerSession&) = delete;

  // Sets the options, TLS and the will; false with what failed (a CA or
  // certificate file that cannot be used is a configuration error).
  [[nodiscard]] bool Prepare(std::string& error);
  // One attempt to reach the broker (the TCP connection and, with TLS, the
  // handshake begun); the CONNACK comes later as OnConnected or OnRefused.
  [[nodiscard]] bool Connect(std::string& reason);
  // Ends the session on purpose: the will is not sent. False with the
  // reason when the goodbye could not be sent; the session is closed
  // either way.
  [[nodiscard]] bool Disconnect(std::string& reason);
  bool open() const { return open_; }

  // The message's id, or -1 with the reason when it could not be queued.
  [[nodiscard]] int Publish(const std::string& topic, std::string_view payload, bool retain,
                            std::string& reason);
  // False with the reason when the subscription could not be queued; the
  // broker's refusal of one comes later as OnSubscriptionRefused.
  [[nodiscard]] bool Subscribe(const std::string& pattern, std::string& reason);

  // The connection's socket for the wait; no handle while there is none.
  platform::Handle Socket() const;
  bool WantWrite() const;
  // Each false when the connection has ended; OnLost has told it then, so
  // the loop may drop the result.
  bool Read();
  bool Write();
  // Also ends a connection whose CONNACK has not come within
  // kAnswerWaitSeconds: a broker that took the TCP connection and answers
  // nothing is told as such ("no answer from the broker within 10 s").
  bool Tick();
  // Far longer than a broker on a working line takes to answer, TLS
  // handshake included; short enough that a hung broker is named soon.
  static constexpr int kAnswerWaitSeconds = 10;

 private:
  static void ConnectCallback(mosquitto*, void* self, int rc);
  static void DisconnectCallback(mosquitto*, void* self, int rc);
  static void MessageCallback(mosquitto*, void* self, const mosquitto_message* message);
  static void PublishCallback(mosquitto*, void* self, int mid);
  static void SubscribeCallback(mosquitto*, void* self, int mid, int count, const int* granted);
  static void LogCallback(mosquitto*, void* self, int level, const char* text);
  bool Ended(int rc);
  std::string ReasonOf(int rc);

  const LinkConfig& config_;
  std::string password_;
  std::string willTopic_;
  BrokerEvents& events_;
  mosquitto* mosq_ = nullptr;
  bool open_ = false;
  bool answered_ = false;           // the CONNACK of this connection came
  std::int64_t connectedAtMs_ = 0;  // when the TCP connection was made
  std::string lastError_;           // the library's last error line (TLS failures)
  std::string refusal_;             // the broker's CONNACK refused the session
  // The subscriptions the broker has not answered yet, by message id: a
  // few per connection, forgotten when it ends.
  std::map<int, std::string> subscribing_;
};

}  // namespace barlink
