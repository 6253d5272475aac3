// libFuzzer target: an address book file as the picker reads it: bounded
// entries without line breaks.
#include <cstdint>
#include <cstdlib>

#include "ContactsLib/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qor::contacts;
    const auto entries = ReadCardEmails(reinterpret_cast<const char*>(data), size);
    if (entries.size() > kMaxEntries) std::abort();
    for (const auto& e : entries) {
        if (e.mAddress.empty() || e.mAddress.size() > kMaxValueBytes || e.mName.size() > kMaxValueBytes) std::abort();
        if (e.mAddress.find_first_of("\r\n") != std::string::npos) std::abort();
    }
    return 0;
}
