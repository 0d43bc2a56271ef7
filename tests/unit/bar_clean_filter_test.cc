/*
 * Checks that the filter swaps rude words in any letter case, even inside longer words, but only
 * one occurrence of each word per call, with the result held to 255 characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "bar/clean_filter.h"

namespace {

TEST(CleanFilter, ReplacesTheFirstOccurrencePerWord) {
  struct Case {
    std::string text;
    std::string filtered;
  };
  const Case kCases[] = {
      {"hello", "Hecko"},
      {"class", "clButt"},
      {"SHELL", "SHeck"},
      {"damn damn", "Darn damn"},
      {"pissass", "PeeButt"},  // ASS runs before PISS
      {"what the FUCK, shit!", "what the Fart, Poop!"},
      {"son of a BiTcH", "son of a Brat"},
      {"nothing rude here", "nothing rude here"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(qb::CleanFilter(c.text).str(), c.filtered) << c.text;
}

TEST(CleanFilter, SecondPassTakesTheNextOccurrence) {
  // The inner call leaves "Darn damn"; Darn no longer matches, so the outer call reaches the
  // second damn.
  EXPECT_EQ(qb::CleanFilter(qb::CleanFilter("damn damn")).str(), "Darn Darn");
}

TEST(CleanFilter, LongerReplacementIsCutAt255) {
  // 3 + 252 characters make exactly 255; Butt is one longer than ass, so one x falls off the end,
  // leaving 4 + 251.
  const std::string text = "ass" + std::string(252, 'x');
  const qb::Text<> filtered = qb::CleanFilter(text);
  EXPECT_EQ(filtered.size(), 255u);
  EXPECT_EQ(filtered.str(), "Butt" + std::string(251, 'x'));
}

TEST(ReplaceWord, IgnoresCaseAndInsertsAsWritten) {
  qb::Text<> text("Oh HELL and hell");
  qb::ReplaceWord(text, "Hell", "Heck");
  EXPECT_EQ(text.str(), "Oh Heck and hell");
  qb::ReplaceWord(text, "Piss", "Pee");  // absent: unchanged
  EXPECT_EQ(text.str(), "Oh Heck and hell");
}

}  // namespace
