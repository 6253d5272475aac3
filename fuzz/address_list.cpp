// libFuzzer target: a host list text as settings or callers give it, cut
// into names: never a name over 255 characters, never more names than the
// text has characters plus one, and the names' characters all come from the
// text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sal/net/socket/CAddressSpliter.h"
#include "vyn/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = qor::vyn::CHStrMgr::mHolder.Init();
    if (!ready || size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size); // cut at the first 0 like a C text
    qor::sal::CAddressSpliter names;
    if (!names.Init(text.c_str(), false)) std::abort();
    const std::size_t length = std::strlen(text.c_str());
    if (names.size() > length + 1) std::abort();
    std::size_t total = 0;
    for (const auto& name : names) {
        if (name.GetLength() > qor::sal::CAddressSpliter::kMaxNameLength) std::abort();
        if (std::strchr(name.c_str(), ';')) std::abort();
        total += name.GetLength();
    }
    if (total > length) std::abort();
    return 0;
}
