// libFuzzer target: a news-trigger file read exactly as long as it is (the
// fuzzer's buffer ends where the file does, so a read past it is caught).
#include <cstdint>
#include <cstdlib>

#include "SocialLib/NewsTriggers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto n = qor::social::ReadNewsTriggers(reinterpret_cast<const char*>(data), size);
    if (n.mMajor < -9999 || n.mMajor > 9999 || n.mMinor < -9999 || n.mMinor > 9999) std::abort();
    return 0;
}
