// Numbered fonts, the meta font's pages and the page-font cache.
#include "gui/base/CFontManager.h"

#include <algorithm>

#include "gui/guiGID.h"
#include "res/CQDFFactory.h"
#include "res/CResFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "sal/DebugLog.h"
#include "sal/libc/stringOps.h"

namespace qor::gui {

namespace {

// A null manager gives an empty lock, so LoadFont and LoadMetaFont need no test of their own. The
// manager pointer is null once Done has run.
res::CResLock LoadRoot(res::CResManager* manager, const resFileId& file)
{
    if (!manager) return res::CResLock();
    res::CResIdQDF<res::CBinRes> loader(manager, file);
    return res::CResLock(static_cast<const res::CRes*>(loader.Load()));
}

} // namespace

// The font object comes back even when Init fails, so a non-null pointer does not mean a usable
// font: callers have to look at ok. The pointer is null only when the allocation fails, and ok is
// false then too.
dtl::CRefPtr<CFont> CFontManager::LoadFont(const resFileId& file, bool& ok) const
{
    ok = false;
    dtl::CRefPtr<CFont> font(dtl::NewRefCounted<CFont>());
    if (!font) return font;
    const res::CResLock root = LoadRoot(mResManager, file);
    const char* reason = nullptr;
    ok = font->Init(root, &reason);
    if (!ok) {
        char line[1200];
        sal::SPrintf(line, sizeof line, "font %s: %s", file.GetFullText(), reason ? reason : "it is damaged");
        QOR_LOG(eLibGui, eLogWarning, "%s", line);
    }
    return font;
}

CFontManager::TFontPair* CFontManager::Find(std::uint32_t number) const
{
    for (TFontPair& pair : mFonts)
        if (pair.fontId == number) return &pair;
    return nullptr;
}

// A number that is already in the table passes even when the table is full, because its slot is
// reused and no new one is needed.
bool CFontManager::HasRoomFor(std::uint32_t number) const
{
    if (mFonts.size() < kMaxFonts || Find(number)) return true;
    QOR_LOG(eLibGui, eLogWarning, "%s", "font manager: all 14 font slots are taken");
    return false;
}

CFontManager::TFontPair* CFontManager::SlotFor(std::uint32_t number)
{
    if (TFontPair* pair = Find(number)) return pair;
    if (!HasRoomFor(number)) return nullptr;
    TFontPair pair;
    pair.fontId = number;
    return mFonts.push_back(pair);
}

bool CFontManager::AddFont(std::uint32_t number, const resFileId& file)
{
    // A full table refuses before the file is read.
    if (!HasRoomFor(number)) return false;
    bool ok = false;
    dtl::CRefPtr<CFont> font = LoadFont(file, ok);
    if (!ok) return false;
    // The slot is taken only after the load has worked, so a bad file leaves the number's old font
    // in place and adds no empty slot.
    TFontPair* slot = SlotFor(number);
    if (!slot) return false;
    slot->font = font;
    // A file left by AddFontOnFirstUse is dropped here; otherwise the next FindFontPair would load
    // it over the font just set.
    slot->pendingFile = resFileId();
    slot->pending = false;
    return true;
}

// No file is read here, so true only means that the number has a slot. A font already in the slot
// stays until FindFontPair loads the pending file.
bool CFontManager::AddFontOnFirstUse(std::uint32_t number, const resFileId& file)
{
    TFontPair* slot = SlotFor(number);
    if (!slot) return false;
    slot->pendingFile = file;
    slot->pending = true;
    return true;
}

dtl::CRefPtr<CFont> CFontManager::GetFont(std::uint32_t number) const
{
    const TFontPair* pair = FindFontPair(number);
    return pair ? pair->font : dtl::CRefPtr<CFont>();
}

const CFontManager::TFontPair* CFontManager::FindFontPair(std::uint32_t number) const
{
    TFontPair* pair = Find(number);
    if (!pair) return nullptr;
    if (pair->pending) {
        bool ok = false;
        dtl::CRefPtr<CFont> font = LoadFont(pair->pendingFile, ok);
        // The pending state goes whether or not the load worked, so a bad file is tried once and
        // not again at each lookup.
        pair->pendingFile = resFileId();
        pair->pending = false;
        // When the file does not load (LoadFont logged why), the slot keeps
        // its old font; an empty slot stays where it is, so that no slot a
        // caller holds moves.
        if (ok) pair->font = font;
    }
    return pair->font ? pair : nullptr;
}

void CFontManager::LoadMetaFont(const resFileId& file)
{
    const res::CResLock root = LoadRoot(mResManager, file);
    const res::CResLock list = root(gid_metafont);
    mPageFiles.clear();
    const std::uint32_t count = list.GetType() == res::eArray && list.GetSize() == 0 ? list.GetCount() : 0u;
    if (count) (void)mPageFiles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = list.ArrayVal(i);
        const res::CResLock fileNode = element(gid_file);
        const res::CResLock page = element(gid_codepage);
        if (fileNode.GetType() != res::eFileId || (page.GetType() != res::eInt && page.GetType() != res::eUnsigned))
            continue;
        TPageFile entry;
        entry.codepage = page.AsUnsigned(0);
        entry.file = fileNode.AsFile(resFileId());
        if (!mPageFiles.push_back(entry)) break;
    }
    // GetCharFont finds its page by binary search, which needs this order.
    std::sort(mPageFiles.begin(), mPageFiles.end(),
              [](const TPageFile& a, const TPageFile& b) { return a.codepage < b.codepage; });
    // Cached fonts came from the previous page list and would otherwise still be handed out for
    // the new one.
    mPageFonts.clear();
}

dtl::CRefPtr<CFont> CFontManager::GetCharFont(std::uint32_t code)
{
    // Bits 8 to 15 pick the page: 0x2019 is on page 0x20 and 0x30FB on page 0x30.
    const std::uint32_t page = (code >> 8) & 0xFFu;
    TPageFont* cached = std::lower_bound(mPageFonts.begin(), mPageFonts.end(), page,
                                         [](const TPageFont& a, std::uint32_t p) { return a.page < p; });
    if (cached != mPageFonts.end() && cached->page == page) {
        cached->lastUse = ++mUseStamp;
        return cached->font;
    }
    const TPageFile* file = std::lower_bound(mPageFiles.begin(), mPageFiles.end(), page,
                                             [](const TPageFile& a, std::uint32_t p) { return a.codepage < p; });
    if (file == mPageFiles.end() || file->codepage != page) {
        // Two characters fall back to one on page 0 when their own page is not listed. The second
        // call cannot fall back again, so the recursion ends after one level.
        if (code == 0x2019) return GetCharFont(0x27);
        if (code == 0x30FB) return GetCharFont(0xB7);
        return dtl::CRefPtr<CFont>();
    }
    bool ok = false;
    TPageFont entry;
    entry.page = page;
    entry.font = LoadFont(file->file, ok);
    entry.lastUse = ++mUseStamp;
    if (!entry.font) return entry.font;
    // Loading does not touch the cache, so the position found by the first search still holds, and
    // inserting there keeps the pages sorted.
    const std::uint32_t at = static_cast<std::uint32_t>(cached - mPageFonts.begin());
    TPageFont* placed = mPageFonts.insert(mPageFonts.begin() + at, entry);
    if (placed) placed->lastUse = entry.lastUse;
    return entry.font;
}

void CFontManager::ClearCache()
{
    if (mResManager)
        while (mResManager->Garbage(-1) != 0) {}
    while (mPageFonts.size() > kCachedPages) {
        std::uint32_t oldest = 0;
        // The signed difference keeps the order right when the use counter wraps: stamp 3 minus
        // stamp 0xFFFFFFFE is 5, so 3 counts as the newer one.
        for (std::uint32_t i = 1; i < mPageFonts.size(); ++i)
            if (static_cast<std::int32_t>(mPageFonts[i].lastUse - mPageFonts[oldest].lastUse) < 0) oldest = i;
        mPageFonts.erase(mPageFonts.begin() + oldest);
    }
}

void CFontManager::Done()
{
    mPageFonts.clear();
    mPageFiles.clear();
    mFonts.clear();
    mResManager = nullptr;
}

} // namespace qor::gui
