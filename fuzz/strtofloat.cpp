// libFuzzer target: the engine's own decimal reader and the case-blind
// compare over arbitrary bytes.
#include "sal/libc/stringOps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole input as one zero-terminated text.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const float f = qor::sal::StrToFloat(text.data());
    // Never NaN: the reader only adds non-negative finite terms (or infinity).
    if (std::isnan(f)) std::abort();

    // Split at the first 0 byte (or in the middle) into two texts for the compare.
    std::size_t cut = std::strlen(text.data());
    if (cut == size) cut = size / 2;
    std::vector<char> a(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
    a.push_back('\0');
    std::vector<char> b(text.begin() + static_cast<std::ptrdiff_t>(cut < size ? cut + 1 : cut), text.end());
    if (b.empty() || b.back() != '\0') b.push_back('\0');

    const int whole = qor::sal::StrCaseCompare(a.data(), b.data(), -1);
    const int n = size ? static_cast<int>(data[0] % 64) : 0;
    const int partial = qor::sal::StrCaseCompare(a.data(), b.data(), n);
    if (whole < -1 || whole > 1 || partial < -1 || partial > 1) std::abort();
    // A text always equals itself, whatever the length limit.
    if (qor::sal::StrCaseCompare(a.data(), a.data(), -1) != 0) std::abort();
    if (qor::sal::StrCaseCompare(b.data(), b.data(), n) != 0) std::abort();
    // Equal lengths: the compare is antisymmetric.
    if (std::strlen(a.data()) == std::strlen(b.data()) && whole != -qor::sal::StrCaseCompare(b.data(), a.data(), -1))
        std::abort();
    return 0;
}
