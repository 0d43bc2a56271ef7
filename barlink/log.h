// The link's log: one line on standard error per event a sysop should know
// about, each beginning "barlink: ".
#pragma once

#include <string_view>

namespace barlink {

void Log(std::string_view event);

}  // namespace barlink
