// The plain types of the caller's link: which driver carries it, how a
// descriptor link opens, the serial ports' table and what a driver tells of
// its buffers. The dispatcher (link.h) and its drivers (link_drivers.h)
// both speak in them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qb {

enum class LinkDriver { kFossil, kInternal, kDigi, kSocket, kStdio };

// A descriptor link and how it opens: the socket the BBS handed over (its
// descriptor number), a connection to HOST:PORT, or standard input and
// output. Telnet: whether the telnet protocol is spoken on it.
struct DescriptorLink {
  enum class Source : std::uint8_t { kInherited, kConnect, kStandardStreams };
  Source source = Source::kInherited;
  int descriptor = -1;
  std::string hostPort;
  bool telnet = false;
};

struct PortTable {
  std::array<std::uint16_t, 4> base{};
  std::array<std::uint8_t, 4> irq{};
};

struct LinkInformation {
  int receive_size = 0, receive_free = 0, transmit_size = 0, transmit_free = 0;
  std::string ident;
};

}  // namespace qb
