#pragma once
// The platform libraries' way of handing a text to the game: a new heap copy
// (std::malloc, with room for the terminating zero) that the caller frees
// with std::free.
#include <cstddef>
#include <string_view>

namespace qor::platformlibs {

// Never null: a copy that cannot be allocated ends the program, as an
// allocation failure does anywhere else.
char* CopyText(std::string_view text);

} // namespace qor::platformlibs
