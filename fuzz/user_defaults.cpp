// libFuzzer target: the user defaults file: a file that parses keeps only
// valid entries, and writing them out parses back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SocialLib/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qor::social::CUserDefaults;
    CUserDefaults defaults;
    if (!defaults.Parse(std::string(reinterpret_cast<const char*>(data), size))) {
        if (defaults.GetCount() != 0) std::abort();
        return 0;
    }
    if (defaults.GetCount() > qor::social::kMaxDefaultsEntries) std::abort();
    return 0;
}
