// The telnet decoder's state machine and option table (see telnet_protocol.h).
#include "door/telnet/telnet_protocol.h"

#include <array>

namespace qb {
namespace {

using namespace telnet;

// What the door does with one option. Local is the door's side (the client
// asks DO, the door answers WILL); remote is the client's side.
struct OptionPolicy {
  std::uint8_t option;
  bool local_allowed;
  bool remote_allowed;
  bool offer_local;  // WILL at the start
  bool ask_remote;   // DO at the start
};

constexpr std::array<OptionPolicy, 4> kOptions{{
    {kBinary, true, true, false, false},
    {kEcho, true, false, true, false},
    {kSuppressGoAhead, true, true, true, false},
    {kNaws, false, true, false, true},
}};

const OptionPolicy* Policy(std::uint8_t option) {
  for (const OptionPolicy& p : kOptions) {
    if (p.option == option) return &p;
  }
  return nullptr;
}

// Only NAWS is read; a longer subnegotiation is skipped without keeping it.
constexpr std::size_t kSubDataMax = 16;

void Send(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

TelnetProtocol::TelnetProtocol() {
  for (Side& s : local_) s = Side::kNo;
  for (Side& s : remote_) s = Side::kNo;
}

std::string TelnetProtocol::Start() {
  std::string out;
  for (const OptionPolicy& p : kOptions) {
    if (p.offer_local && local_[p.option] == Side::kNo) {
      local_[p.option] = Side::kWantYes;
      Send(out, kWill, p.option);
    }
    if (p.ask_remote && remote_[p.option] == Side::kNo) {
      remote_[p.option] = Side::kWantYes;
      Send(out, kDo, p.option);
    }
  }
  return out;
}

bool TelnetProtocol::LocalEnabled(std::uint8_t option) const {
  return local_[option] == Side::kYes;
}
bool TelnetProtocol::RemoteEnabled(std::uint8_t option) const {
  return remote_[option] == Side::kYes;
}

void TelnetProtocol::Receive(std::string_view bytes, std::string& data, std::string& replies) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else if ((after_cr_ && (byte == 0 || byte == '\n')) ||
                   (byte == 0 && !RemoteEnabled(kBinary))) {
          after_cr_ = false;  // the NUL or LF of a CR pair, or a NUL outside binary mode: dropped
        } else {
          after_cr_ = byte == '\r';
          data += c;
        }
        break;
      case State::kIac:
        state_ = State::kData;
        Command(byte, data);
        break;
      case State::kVerb:
        state_ = State::kData;
        Negotiate(verb_, byte, replies);
        break;
      case State::kSubOption:
        sub_option_ = byte;
        sub_data_.clear();
        state_ = State::kSubData;
        break;
      case State::kSubData:
        if (byte == kIac) {
          state_ = State::kSubIac;
        } else if (sub_data_.size() < kSubDataMax) {
          sub_data_ += c;
        }
        break;
      case State::kSubIac:
        if (byte == kIac) {
          if (sub_data_.size() < kSubDataMax) sub_data_ += c;
          state_ = State::kSubData;
        } else if (byte == kSe) {
          EndSubnegotiation();
          state_ = State::kData;
        } else {
          // A command inside a subnegotiation: the client gave it up.
          state_ = State::kData;
          Command(byte, data);
        }
        break;
    }
  }
}

// The byte after an IAC outside a subnegotiation.
void TelnetProtocol::Command(std::uint8_t byte, std::string& data) {
  switch (byte) {
    case kIac:
      data += static_cast<char>(kIac);
      after_cr_ = false;
      break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = State::kVerb;
      break;
    case kSb:
      state_ = State::kSubOption;
      break;
    case kEraseChar:
      data += '\b';
      after_cr_ = false;
      break;
    default:  // NOP, GA, AYT, ..., SE alone, and bytes no command is assigned
      break;
  }
}

// RFC 1143: a request is answered only when it changes the option's state,
// and an answer to the door's own offer is not answered again.
void TelnetProtocol::Negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  const OptionPolicy* policy = Policy(option);
  const bool local = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  const bool allowed =
      policy != nullptr && (local ? policy->local_allowed : policy->remote_allowed);
  Side& side = local ? local_[option] : remote_[option];
  const std::uint8_t yes = local ? kWill : kDo;
  const std::uint8_t no = local ? kWont : kDont;
  if (enable) {
    if (side == Side::kNo) {
      if (allowed) {
        side = Side::kYes;
        Send(replies, yes, option);
      } else {
        Send(replies, no, option);
      }
    } else if (side == Side::kWantYes) {
      side = Side::kYes;
    }
  } else {
    if (side == Side::kYes) {
      side = Side::kNo;
      Send(replies, no, option);
    } else if (side == Side::kWantYes) {
      side = Side::kNo;
    }
  }
}

void TelnetProtocol::EndSubnegotiation() {
  if (sub_option_ != kNaws || sub_data_.size() != 4) return;
  auto at = [&](std::size_t i) {
    return static_cast<int>(static_cast<std::uint8_t>(sub_data_[i]));
  };
  window_.columns = at(0) * 256 + at(1);
  window_.rows = at(2) * 256 + at(3);
}

void TelnetProtocol::EncodeByte(std::uint8_t byte, std::string& out) {
  out += static_cast<char>(byte);
  if (byte == kIac) out += static_cast<char>(kIac);
}

void TelnetProtocol::Encode(std::string_view data, std::string& out) {
  out.reserve(out.size() + data.size());
  for (char c : data) EncodeByte(static_cast<std::uint8_t>(c), out);
}

}  // namespace qb
