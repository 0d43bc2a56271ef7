// The descriptor links: the caller on a socket (handed over by the BBS, or a
// connection the door makes to the BBS) or on standard input and output. The
// platform's StreamPort moves the bytes (non-blocking, bounded output, the
// carrier as the connection, a give-up on a client that stops reading);
// this driver adds the telnet protocol when the link speaks it: the offers
// when the link opens, the answers to the client's requests at once, the
// data bytes of what the client sends, and 255 doubled in what is sent.
//
// Both tables share the functions; they differ in how the link opens
// (descriptorLink.source) and in what start-up makes of them.

#include <algorithm>
#include <string>

#include "door/telnet/telnet_protocol.h"
#include "door/terminal/link_drivers.h"
#include "platform/links/stream_port.h"
#include "platform/waiting/idle_wait.h"

namespace qb {
namespace {

constexpr std::size_t kReadChunk = 512;

platform::StreamPort port;
TelnetProtocol telnet;
// Data bytes from the caller not yet received by the door.
std::string incoming;
std::size_t incomingAt = 0;
std::string encoded;  // the block being sent, as telnet

// Queues every byte, waiting (idle waits) while the port's output is full;
// gives the rest up when the carrier is lost, the port's stall rule included.
void SendAll(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t queued = port.Write(data + at, bytes.size() - at);
    at += queued;
    if (at < bytes.size() && queued == 0) {
      if (!port.Carrier()) return;
      platform::IdleWait(1);
    }
  }
}

// Refills incoming from the descriptor when it is used up: reads until data
// bytes come or nothing more waits (a read of telnet commands alone makes no
// data, only answers, which leave at once).
void Fill() {
  if (incomingAt < incoming.size()) return;
  incoming.clear();
  incomingAt = 0;
  std::uint8_t raw[kReadChunk];
  std::string replies;
  while (incoming.empty()) {
    const std::size_t got = port.Read(raw, sizeof raw);
    if (got == 0) return;
    const std::string_view bytes(reinterpret_cast<const char*>(raw), got);
    if (!descriptorLink.telnet) {
      incoming.assign(bytes);
      return;
    }
    replies.clear();
    telnet.Receive(bytes, incoming, replies);
    if (!replies.empty()) SendAll(replies);
  }
}

void StreamOpen(int) {
  linkState.openSucceeded = false;
  incoming.clear();
  incomingAt = 0;
  telnet = TelnetProtocol{};
  switch (descriptorLink.source) {
    case DescriptorLink::Source::kInherited:
      descriptorLinkFailure =
          port.OpenSocket(platform::Handle::FromHost(descriptorLink.descriptor));
      break;
    case DescriptorLink::Source::kConnect:
      descriptorLinkFailure = port.Connect(descriptorLink.hostPort);
      break;
    case DescriptorLink::Source::kStandardStreams:
      descriptorLinkFailure = port.OpenStandardStreams();
      break;
  }
  if (!descriptorLinkFailure.empty()) return;
  linkState.openSucceeded = true;
  if (descriptorLink.telnet) SendAll(telnet.Start());
}

void StreamSetBaud(std::uint32_t) {}  // a connection has no line speed

void StreamWrite(std::string_view bytes) {
  if (!descriptorLink.telnet) return SendAll(bytes);
  encoded.clear();
  TelnetProtocol::Encode(bytes, encoded);
  SendAll(encoded);
}

void StreamSend(char ch) { StreamWrite(std::string_view(&ch, 1)); }

char StreamReceive() {
  Fill();
  if (incomingAt >= incoming.size()) return '\0';
  return incoming[incomingAt++];
}

bool StreamCharReady() {
  Fill();
  return incomingAt < incoming.size();
}

bool StreamCarrier() { return port.Carrier(); }
void StreamFlush() { port.Flush(); }
void StreamClose(int) { port.Close(); }

LinkInformation StreamInfo() {
  LinkInformation info;
  info.receive_size = info.receive_free = static_cast<int>(kReadChunk);
  info.transmit_size = static_cast<int>(port.OutputCapacity());
  info.transmit_free = static_cast<int>(port.OutputFree());
  return info;
}

}  // namespace

const LinkOperations kSocketLink{
    StreamOpen,    StreamSetBaud,   StreamSend,  StreamWrite, StreamReceive,
    StreamCarrier, StreamCharReady, StreamFlush, StreamClose, StreamInfo,
};

const LinkOperations kStdioLink{
    StreamOpen,    StreamSetBaud,   StreamSend,  StreamWrite, StreamReceive,
    StreamCarrier, StreamCharReady, StreamFlush, StreamClose, StreamInfo,
};

}  // namespace qb
