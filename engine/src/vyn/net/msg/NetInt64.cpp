// Text forms of the 64-bit net id.
#include "vyn/net/msg/NetInt64.h"

#include "sal/libc/stringOps.h"

namespace qor {

// Writes a net id as text: the whole value in hex, then both halves as signed decimals.
char* vynNetInt64::ToStr(char* buffer, int size) const
{
    if (!buffer || size <= 0) return buffer;
    sal::SPrintf(buffer, static_cast<unsigned int>(size), "0x%llx : High:%d ; Low:%d",
                 static_cast<unsigned long long>(Get()), static_cast<int>(mHigh), static_cast<int>(mLow));
    return buffer;
}

const char* vynNetInt64::ToStr() const
{
    // One buffer serves all calls, so a returned text lasts only until the next one; to keep two,
    // pass separate buffers.
    static char sText[64];
    return ToStr(sText, sizeof sText);
}

char* dtl::TToStr<vynNetInt64>::ToStr(char* buffer, int size, const void* value)
{
    if (!buffer || size <= 0 || !value) return buffer;
    char work[128];
    static_cast<const vynNetInt64*>(value)->ToStr(work, sizeof work);
    sal::SPrintf(buffer, static_cast<unsigned int>(size), "%s", work);
    return buffer;
}

} // namespace qor
