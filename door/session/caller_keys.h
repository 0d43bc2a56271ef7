// The caller's keys as the door reads them: the bytes a remote terminal sends
// turned into the keys of a PC keyboard. DEL is Backspace; the cursor and
// function keys' escape sequences (ESC [ A, ESC O P, ESC [ 15 ~,
// ESC [ 1 ; 5 C ...) are taken whole and dropped, the door reading no
// extended keys from the caller; a zero byte is dropped, and the NUL or LF
// that follows a CR is part of that Enter (telnet clients and raw bridges
// send CR NUL and CR LF); a lone LF is Enter. An ESC is held until the next
// byte shows whether a sequence follows; when none comes within
// kEscapeWaitMs it is the Escape key. The sequences are those of the local
// key decoder, whose table this reuses. Pure: time comes from the caller.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/key_decoder.h"

namespace qb {

class CallerKeys {
 public:
  static constexpr std::int64_t kEscapeWaitMs = 50;

  // One byte from the link, received at now_ms (any monotonic clock).
  void Feed(char byte, std::int64_t now_ms);
  // Lets a held ESC become the Escape key once kEscapeWaitMs have passed
  // without another byte; an unfinished sequence is dropped then.
  void Poll(std::int64_t now_ms);
  bool Ready() const { return !keys_.empty(); }
  // True while an ESC waits for what follows.
  bool Holding() const { return decoder_.Holding(); }
  // The next key (Ready() first).
  char Take();
  void Reset() { *this = CallerKeys{}; }

 private:
  void Decoded(const std::string& out);

  platform::KeyDecoder decoder_;
  std::string keys_;
  std::int64_t last_byte_ms_ = 0;
  bool after_cr_ = false;
};

}  // namespace qb
