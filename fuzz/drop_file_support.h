// The drop-file targets share one body: the input is the drop file a BBS
// left in the node directory, and the reader of the given type reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qb::fuzz {

// Lays the input out as file_name, reads it with the reader of
// drop_file_type on node 1 and checks what every reader promises.
int FuzzDropFile(std::uint8_t drop_file_type, std::string_view file_name, const std::uint8_t* data,
                 std::size_t size);

}  // namespace qb::fuzz
