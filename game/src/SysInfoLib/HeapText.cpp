/*
 * Turns a text view, which need not end in a zero, into a zero-terminated heap copy.
 */
#include "SysInfoLib/HeapText.h"

#include <cstdlib>
#include <cstring>

namespace qor::platformlibs {

char* CopyText(std::string_view text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) std::abort();
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

} // namespace qor::platformlibs
