// libFuzzer target: a cached page as the overlay shows it: bounded lines of
// printable text.
#include <cstdint>
#include <cstdlib>

#include "SocialLib/PageText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qor::social;
    const auto lines = ExtractPageText(reinterpret_cast<const char*>(data), size);
    if (lines.size() > kMaxPageLines) std::abort();
    for (const auto& line : lines) {
        if (line.empty() || line.size() > kMaxLineBytes) std::abort();
        for (unsigned char c : line)
            if (c < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
