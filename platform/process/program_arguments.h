// The program's arguments, kept once at start as the runtime's ParamCount and
// ParamStr give them: argument 0 is the program, 1 the first argument.
#pragma once

#include <string_view>

namespace platform {

void SetProgramArguments(int argc, char** argv);
int ParamCount();
std::string_view ParamStr(int index);  // 1-based; empty past the end

}  // namespace platform
