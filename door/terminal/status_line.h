// The sysop's status row (row 25 of the local console) and function keys.
#pragma once

#include <string>

namespace qb {

void RefreshStatusLine();
// n = 1..10 for F1..F10; returns the key for the waiting reader (0, or 3
// after a sysop chat).
char SysopKey(int n);
void ToggleHelpLine();
void SysopChat();
void SysopEject();

// Pure pieces for tests: T = title + " - Node " + node, and the clock text.
std::string StatusTitleText(std::string_view title, int node);
int StatusTitleColumn(std::string_view title_text);
std::string StatusClockText(int minutes, int seconds_shown);

}  // namespace qb
