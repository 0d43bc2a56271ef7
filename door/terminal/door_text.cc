// DoorText: the text device through which ordinary formatted writes reach
// the caller. Characters collect in a 128-character buffer; when it is full
// and at the end of every write statement (std::flush) each buffered
// character goes to DoorWrite as a text of its own, so a line end written
// here reaches the caller as CR and LF, each with its own carrier check.
#include <array>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "door/terminal/door_output.h"

namespace qb {

namespace {

class DoorTextBuffer : public std::streambuf {
 public:
  DoorTextBuffer() { Empty(); }

  // Drops whatever an earlier session left unflushed.
  void Open() { Empty(); }

 protected:
  int_type overflow(int_type ch) override {
    HandOver();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override {
    HandOver();
    return 0;
  }

 private:
  void Empty() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  void HandOver() {
    // Taken out first: DoorWrite may end the session, and nothing may be
    // sent twice should anything write here on the way out.
    const std::array<char, 128> pending = buffer_;
    const auto count = static_cast<std::size_t>(pptr() - pbase());
    Empty();
    for (std::size_t i = 0; i < count; ++i) DoorWrite(std::string_view(&pending[i], 1));
  }

  std::array<char, 128> buffer_{};
};

DoorTextBuffer& Buffer() {
  static DoorTextBuffer buffer;
  return buffer;
}

std::ostream& Stream() {
  static std::ostream stream(&Buffer());
  return stream;
}

}  // namespace

void OpenDoorText() {
  Buffer().Open();
  Stream().clear();
}

std::ostream& DoorText() { return Stream(); }

}  // namespace qb
