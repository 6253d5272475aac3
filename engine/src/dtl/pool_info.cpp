#include "dtl/pool.h"

namespace qor::dtl {

bool rawPoolInfo::SetSizes(std::uint32_t objectSize, std::uint32_t pageBytes, std::uint32_t trailerSize,
                           std::uint32_t trailerAlign, const char* name, std::uint32_t userWord)
{
    // A free slot holds the address of the next one.
    constexpr std::uint32_t kWord = sizeof(void*);
    const std::uint64_t rounded = (std::uint64_t(objectSize) + kWord - 1) / kWord * kWord;
    mName = name;
    mUserWord = userWord;
    mPageSize = pageBytes;
    mPageCount = 0;
    mLiveCount = 0;
    mPerPage = 0;
    mTrailerOffset = 0;
    mObjectSize = static_cast<std::uint32_t>(rounded);
    if (objectSize == 0 || rounded > 0xFFFFFFFFull || pageBytes < trailerSize) return false;
    // The trailer sits at the page's end, aligned for its pointers.
    mTrailerOffset = (pageBytes - trailerSize) / trailerAlign * trailerAlign;
    mPerPage = mTrailerOffset / mObjectSize;
    return mPerPage != 0;
}

} // namespace qor::dtl
