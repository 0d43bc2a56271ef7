// The wire format: what one link encodes the other decodes to the same
// message, and what a stranger may send is refused with its reason or comes
// out filtered and cut.
#include <gtest/gtest.h>

#include "barlink/wire_format.h"

namespace {

// The base message that tests copy and alter. It sets no target, epoch, seq or sentMs, so a test
// that needs one of them fills it in first.
barlink::LineMessage Chat() {
  barlink::LineMessage line;
  line.id = "dragon-0123456789abcdef-1";
  line.board = "dragon";
  line.boardName = "Dragon's Lair";
  line.kind = barlink::LineKind::kChat;
  line.time = 1767000000;
  line.name = "Mara";
  // The t is no hex digit and so ends the first escape; a letter from a to f in its place would be
  // read as part of the number.
  line.text = "`2hi \x82t\x82";  // code page 437: e-acute
  return line;
}

// Wraps raw JSON members in an envelope the decoder accepts, so a refusal comes from the fields
// under test. The caller supplies kind, name and text; the fields carry no comma at either end,
// and an empty string would leave a stray comma before the brace.
std::string Json(const std::string& fields) {
  return "{\"v\":1,\"id\":\"x-1\",\"board\":\"x\",\"board_name\":\"Ex\",\"time\":1767000000," +
         fields + "}";
}

TEST(WireFormat, LinesAndRostersComeBackAsSent) {
  for (const barlink::LineKind kind :
       {barlink::LineKind::kChat, barlink::LineKind::kAction, barlink::LineKind::kWhisper}) {
    barlink::LineMessage sent = Chat();
    sent.kind = kind;
    if (kind == barlink::LineKind::kWhisper) {
      sent.target = "Bob";
      // An empty whisper goes as a local one does.
      barlink::LineMessage empty = sent;
      empty.text.clear();
      EXPECT_TRUE(barlink::DecodeLine(barlink::EncodeLine(empty)).message);
    }
    const std::string payload = barlink::EncodeLine(sent);
    // Looks at the bytes themselves: the round trip alone would also pass if both ends left the
    // code page bytes unconverted.
    EXPECT_NE(payload.find("\xC3\xA9t\xC3\xA9"), std::string::npos)
        << payload;  // UTF-8 on the wire
    const barlink::Decoded<barlink::LineMessage> got = barlink::DecodeLine(payload);
    ASSERT_TRUE(got.message) << got.why;
    EXPECT_EQ(got.message->id, sent.id);
    EXPECT_EQ(got.message->board, sent.board);
    EXPECT_EQ(got.message->boardName, sent.boardName);
    EXPECT_EQ(got.message->kind, kind);
    EXPECT_EQ(got.message->time, sent.time);
    EXPECT_EQ(got.message->name, sent.name);
    EXPECT_EQ(got.message->text, sent.text);
    // For chat and action both sides are empty here; the whisper is the kind that carries a
    // target.
    EXPECT_EQ(got.message->target, sent.target);
  }
  barlink::LineMessage entered = Chat();
  entered.kind = barlink::LineKind::kEntered;
  // An arrival has no words and must pass with an empty text, while a chat line with one is
  // refused in the table of the next test.
  entered.text.clear();
  const auto got = barlink::DecodeLine(barlink::EncodeLine(entered));
  ASSERT_TRUE(got.message) << got.why;
  EXPECT_EQ(got.message->kind, barlink::LineKind::kEntered);

  const barlink::RosterMessage roster{"dragon", "Dragon's Lair", {"Bob", "Mara"}};
  const auto back = barlink::DecodeRoster(barlink::EncodeRoster(roster));
  ASSERT_TRUE(back.message) << back.why;
  EXPECT_EQ(back.message->board, "dragon");
  EXPECT_EQ(back.message->boardName, "Dragon's Lair");
  EXPECT_EQ(back.message->players, roster.players);
}

TEST(WireFormat, RefusesWhatIsNoLineOfOurs) {
  struct Case {
    std::string payload;
    const char* why;
  };
  // Each row pins the first reason found, so the order of the decoder's checks matters. The board
  // id "X" is reported although id, kind and name are missing as well, and 9000 blanks are too
  // large before they are "not JSON". The row with replace() swaps the opening brace for one
  // followed by a member holding half a surrogate pair. A value of the wrong type reads as
  // missing: a text that is an array gives "no text".
  const Case kCases[] = {
      {"", "not JSON"},
      {"{\"v\":1,", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {"{\"id\":\"a\"}", "no version"},
      {"{\"v\":\"1\"}", "no version"},
      {"{\"v\":2}", "version 2 is not known"},
      {Json("\"kind\":\"chat\",\"name\":\"A\"").replace(0, 1, "{\"x\":\"\\ud800\","), "not JSON"},
      {"{\"v\":1,\"board\":\"X\",\"board_name\":\"a\"}", "a board id that is not one"},
      {"{\"v\":1,\"board\":\"x\",\"board_name\":\"`% \"}", "an empty board name"},
      {"{\"v\":1,\"board\":\"x\",\"board_name\":7}", "no board_name"},
      {Json("\"kind\":\"shout\",\"name\":\"A\",\"text\":\"t\""), "an unknown kind"},
      {Json("\"kind\":\"chat\",\"text\":\"t\""), "no name"},
      {Json("\"kind\":\"chat\",\"name\":\"``\",\"text\":\"t\""), "an empty name"},
      {Json("\"kind\":\"chat\",\"name\":\"A\""), "no text"},
      {Json("\"kind\":\"chat\",\"name\":\"A\",\"text\":\"\""), "an empty text"},
      {Json("\"kind\":\"whisper\",\"name\":\"A\",\"text\":\"t\""), "no target"},
      {Json("\"kind\":\"chat\",\"name\":\"A\",\"text\":[\"t\"]"), "no text"},
      {"{\"v\":1,\"id\":\"x-1\",\"board\":\"x\",\"board_name\":\"Ex\",\"kind\":\"chat\",\"name\":"
       "\"A\",\"text\":\"t\","
       "\"time\":1.5}",
       "no time"},
      {"{\"v\":1,\"id\":\"with "
       "space\",\"board\":\"x\",\"board_name\":\"Ex\",\"kind\":\"chat\",\"time\":1,"
       "\"name\":\"A\",\"text\":\"t\"}",
       "an id that is not one"},
      {std::string(9000, ' '), "larger than 8192 bytes"},
  };
  for (const Case& c : kCases) {
    const auto got = barlink::DecodeLine(c.payload);
    EXPECT_FALSE(got.message) << c.payload;
    EXPECT_EQ(got.why, c.why) << c.payload;
  }
  EXPECT_EQ(
      barlink::DecodeRoster("{\"v\":1,\"board\":\"x\",\"board_name\":\"Ex\",\"players\":{}}").why,
      "no players");
  EXPECT_EQ(
      barlink::DecodeRoster("{\"v\":1,\"board\":\"x\",\"board_name\":\"Ex\",\"players\":[1]}").why,
      "a player that is not a name");
  // One name here and 150 from the loop make 151, one over the limit. They are all the same name,
  // so the count is taken with duplicates in it.
  std::string many = "{\"v\":1,\"board\":\"x\",\"board_name\":\"Ex\",\"players\":[\"a\"";
  for (int i = 0; i < 150; ++i) many += ",\"a\"";
  EXPECT_EQ(barlink::DecodeRoster(many + "]}").why, "more than 150 players");
}

TEST(WireFormat, WhatComesInIsFilteredAndCut) {
  const std::string long_text(400, 'x');
  // The control characters travel as JSON escapes, so they exist only once the payload is parsed;
  // filtering the raw payload would miss them.
  const auto got = barlink::DecodeLine(
      Json("\"kind\":\"whisper\",\"name\":\"  `0Ma\\u001b[2Jra\\u0007 " + std::string(40, 'n') +
           "\",\"target\":\"B\\tob\",\"text\":\"hi\\u001b]0;owned\\u0007 `4red \\u00a0\\u2603 " +
           long_text + "\""));
  ASSERT_TRUE(got.message) << got.why;
  const barlink::LineMessage& line = *got.message;
  // The leading blanks and the colour code go, then the cut is made: "Ma.[2Jra. " is 10
  // characters, which leaves room for 20 of the 40 n's.
  EXPECT_EQ(line.name, ("Ma.[2Jra. " + std::string(40, 'n')).substr(0, 30));
  EXPECT_EQ(line.target, "B.ob");
  // Control characters become '.', the code page's own 255 and what it
  // lacks too ('?' from the decoder), colour codes stay, 255 characters.
  EXPECT_EQ(line.text.substr(0, 26), "hi.]0;owned. `4red .? xxxx");
  // The filtered text is 22 characters and 400 x's, 422 in all, before the cut.
  EXPECT_EQ(line.text.size(), 255u);
  for (const char ch : line.name + line.text + line.target) {
    // Where char is signed, a byte from 128 up is negative and would fail the comparison with 32.
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_TRUE(byte >= 32 && byte != 127 && byte != 255) << int(byte);
  }
  // A player whose name is empty or blank is left out and the rest of the roster stands, unlike a
  // player that is no string, which refuses the whole message.
  const auto roster = barlink::DecodeRoster(
      "{\"v\":1,\"board\":\"x\",\"board_name\":\"`%E\\u001bvil\",\"players\":[\"Bob\\r\\n\",\"\","
      "\" \"]}");
  ASSERT_TRUE(roster.message) << roster.why;
  EXPECT_EQ(roster.message->boardName, "E.vil");
  EXPECT_EQ(roster.message->players, std::vector<std::string>{"Bob.."});
}

// A line's numbering and send time come back as sent, are optional (a link
// of an older build sends none), and are refused when they are no numbers.
TEST(WireFormat, NumberingAndSendTimeAreOptionalAndChecked) {
  barlink::LineMessage line = Chat();
  line.epoch = "00ff00ff00ff00ff";
  line.seq = 42;
  line.sentMs = 1767000000123;
  const auto back = barlink::DecodeLine(barlink::EncodeLine(line));
  ASSERT_TRUE(back.message) << back.why;
  EXPECT_EQ(back.message->epoch, line.epoch);
  EXPECT_EQ(back.message->seq, 42);
  EXPECT_EQ(back.message->sentMs, 1767000000123);
  const auto plain = barlink::DecodeLine(Json(R"("kind":"chat","name":"A","text":"t")"));
  ASSERT_TRUE(plain.message) << plain.why;
  // Zero is what a message without the field decodes to, so it can't also be a number sent: the
  // table below refuses a seq or sent of 0.
  EXPECT_EQ(plain.message->seq, 0);
  EXPECT_EQ(plain.message->sentMs, 0);

  struct Case {
    const char* fields;
    const char* why;
  };
  // The rows with a bad seq carry a good epoch, so seq alone is at fault. 18446744073709551615 is
  // the largest unsigned 64-bit number and would turn into -1 in a signed one. The last epoch has
  // 33 characters; the one accepted above has 16.
  constexpr Case kCases[] = {
      {R"("seq":0,"epoch":"e")", "a seq that is not one"},
      {R"("seq":-3,"epoch":"e")", "a seq that is not one"},
      {R"("seq":"7","epoch":"e")", "a seq that is not one"},
      {R"("seq":1.5,"epoch":"e")", "a seq that is not one"},
      {R"("seq":18446744073709551615,"epoch":"e")", "a seq that is not one"},
      {R"("seq":7)", "a sequence without its epoch"},
      {R"("seq":7,"epoch":"")", "a sequence without its epoch"},
      {R"("seq":7,"epoch":"a b")", "a sequence without its epoch"},
      {R"("seq":7,"epoch":"0123456789abcdef0123456789abcdef0")", "a sequence without its epoch"},
      {R"("sent":true)", "a sent that is not one"},
      {R"("sent":0)", "a sent that is not one"},
  };
  for (const Case& c : kCases) {
    const auto decoded = barlink::DecodeLine(
        Json(std::string(R"("kind":"chat","name":"A","text":"t",)") + c.fields));
    EXPECT_FALSE(decoded.message) << c.fields;
    EXPECT_EQ(decoded.why, c.why) << c.fields;
  }
}

}  // namespace
