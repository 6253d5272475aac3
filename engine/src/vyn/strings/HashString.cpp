// Handles' out-of-line parts: static hash strings and formatted names.
#include "vyn/strings/HashString.h"

#include <cstdarg>

#include "sal/libc/stringOps.h"
#include "vyn/strings/crc32.h"

namespace qor::vyn {

template <class Tag>
StaticHashString<Tag>::StaticHashString(const char* literal)
    : HashString<Tag>(), mEmbedded{}, mLiteral(literal ? literal : ""), mNextStatic(sHead)
{
    // The null item's reference taken above is not given back: the null
    // items are permanent.
    sHead = this;
    if (CHStrMgr::mHolder.IsStarted()) CHStrMgr::mHolder.ResolveStatic(mEmbedded, mLiteral, this->mItem);
}

template <class Tag> StaticHashString<Tag>::~StaticHashString()
{
    // A static keeps its item for the whole run; other statics may share the
    // item and be destroyed before or after this one.
    this->mItem = nullptr;
}

template class StaticHashString<CHStrMgrNS>;

} // namespace qor::vyn

namespace qor {

vyn::HashString<vyn::CHStrMgrNS> CreateStrId(const char* format, ...)
{
    static char lMessage[4096];
    lMessage[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        sal::VSPrintf(lMessage, sizeof(lMessage), format, args);
        va_end(args);
    }
    unsigned int length = 0;
    const unsigned int key = vyn::ComputeCRC32Lower(lMessage, length);
    return vyn::HashString<vyn::CHStrMgrNS>::FromItem(
        vyn::CHStrMgr::mHolder.GetItemCommon(lMessage, false, key, length));
}

} // namespace qor
