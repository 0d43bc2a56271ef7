// The telnet protocol of a caller's connection, apart from any descriptor:
// bytes from the caller go in, the caller's data bytes and the answers to
// send back come out, and the window size the client reported is kept.
//
// The door wants the client to send each key as it is typed and to leave the
// echo to the door, so it offers WILL ECHO and WILL SUPPRESS-GO-AHEAD (and
// asks DO NAWS for the window size) when the connection opens, agrees to
// BINARY either way when asked, and refuses every other option. Each option
// keeps its state on both sides (RFC 1143's states NO, YES and WANTYES): a
// request that changes nothing is not answered, so two ends can never answer
// each other in a loop. Subnegotiations are skipped, except that NAWS sets
// the window size.
//
// IAC IAC is the data byte 255. Enter arrives as CR NUL, CR LF or a lone CR;
// each is one CR. A CR is handed on at once, and a NUL or LF that follows it
// is dropped even when it comes in a later read, so an Enter never waits for
// the next key. A lone NUL (the network terminal's no-op) is dropped unless
// the client sends binary, IAC EC is Backspace (8), and every other command,
// assigned or not, is skipped whole. Every sequence may be split anywhere
// across reads: the decoder keeps its state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

namespace telnet {
inline constexpr std::uint8_t kSe = 240, kNop = 241, kEraseChar = 247, kSb = 250, kWill = 251,
                              kWont = 252, kDo = 253, kDont = 254, kIac = 255;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                              kNaws = 31, kLinemode = 34;
}  // namespace telnet

struct WindowSize {
  int columns = 0;
  int rows = 0;  // both 0 until the client reported them
};

class TelnetProtocol {
 public:
  TelnetProtocol();

  // The offers to send when the connection opens (once).
  std::string Start();

  // Decodes bytes from the caller: data bytes are appended to data, the
  // answers to send (at once, before more data) to replies.
  void Receive(std::string_view bytes, std::string& data, std::string& replies);

  // Data bytes for the caller as telnet: each 255 doubled.
  static void Encode(std::string_view data, std::string& out);
  static void EncodeByte(std::uint8_t byte, std::string& out);

  WindowSize window() const { return window_; }
  // Whether the option is in force on the door's side (we WILL) or on the
  // client's (it WILL). Without our ECHO the client echoes its own keys.
  bool LocalEnabled(std::uint8_t option) const;
  bool RemoteEnabled(std::uint8_t option) const;

  // RFC 1143's states of one side of an option. The door never asks to turn
  // an option off, so it has no WANTNO.
  enum class Side : std::uint8_t { kNo, kYes, kWantYes };
  // kWantYes after Start() while the client has not answered (a client that
  // does not speak telnet never does); kNo once it refused.
  Side LocalSide(std::uint8_t option) const { return local_[option]; }

 private:
  enum class State : std::uint8_t { kData, kIac, kVerb, kSubOption, kSubData, kSubIac };

  void Command(std::uint8_t byte, std::string& data);
  void Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void EndSubnegotiation();

  State state_ = State::kData;
  bool after_cr_ = false;  // a NUL or LF now is the rest of an Enter
  std::uint8_t verb_ = 0;
  std::uint8_t sub_option_ = 0;
  std::string sub_data_;  // bounded: only NAWS is read
  Side local_[256];
  Side remote_[256];
  WindowSize window_;
};

}  // namespace qb
