// The kept results of the glow and the blur.
#include "gui/base/TextEffectsMemo.h"

#include <cstring>
#include <new>
#include <utility>

namespace qor::gui {

// Keeps pictures before and after an effect, so that repeating the effect is a lookup and a copy.
// A caller hashes the picture, calls Find and, after a miss, runs the effect and hands both
// pictures to Keep with the same hash. Find and Keep share the entries, the byte count and the use
// clock under one lock, which neither holds while the effect runs. Kept pictures are packed, a
// caller's rows are `pitch` apart.
CTextEffectsMemo& CTextEffectsMemo::Shared()
{
    static CTextEffectsMemo memo;
    return memo;
}

bool CTextEffectsMemo::Fits(std::uint32_t width, std::uint32_t height)
{
    // Eight bytes per pixel, four before and four after. A quarter of 8 MiB is 262144 such pixels,
    // so 512 x 512 just fits.
    return std::uint64_t(width) * height * 8u <= kBudgetBytes / 4;
}

std::uint64_t CTextEffectsMemo::Hash(const std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width,
                                     std::uint32_t height)
{
    // A filter only, Find compares the pixels too: each row read two
    // pixels at a time (a load and a check each in the sanitized build, not
    // two), xored in and multiplied as FNV-1a does with whole words.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * pitch;
        std::uint32_t x = 0;
        for (; x + 2 <= width; x += 2) {
            std::uint64_t two;
            std::memcpy(&two, row + x, sizeof two);
            h = (h ^ two) * 0x100000001B3ull;
        }
        // An odd width leaves one pixel over. Padding between width and pitch is not read, so it
        // cannot change the hash.
        if (x < width) h = (h ^ row[x]) * 0x100000001B3ull;
    }
    return h;
}

bool CTextEffectsMemo::Find(EKind kind, std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width,
                            std::uint32_t height, std::uint32_t colour, std::uint64_t hash)
{
    if (!Fits(width, height)) return false;
    const std::size_t rowBytes = std::size_t(width) * 4u, cells = std::size_t(width) * height;
    // Held through the compare and the copy, since Keep on another thread may free the entry's
    // pixels.
    const std::lock_guard<std::mutex> hold(mLock);
    for (TEntry& e : mEntries) {
        if (!e.mPixels || e.mKind != kind || e.mWidth != width || e.mHeight != height || e.mColour != colour ||
            e.mHash != hash)
            continue;
        bool same = true;
        for (std::uint32_t y = 0; same && y < height; ++y)
            same =
                std::memcmp(e.mPixels.get() + std::size_t(y) * width, pixels + std::size_t(y) * pitch, rowBytes) == 0;
        if (!same) continue;
        const std::uint32_t* after = e.mPixels.get() + cells;
        for (std::uint32_t y = 0; y < height; ++y)
            std::memcpy(pixels + std::size_t(y) * pitch, after + std::size_t(y) * width, rowBytes);
        e.mLastUse = ++mClock;
        return true;
    }
    return false;
}

void CTextEffectsMemo::Keep(EKind kind, const std::uint32_t* before, const std::uint32_t* after, std::uint32_t pitch,
                            std::uint32_t width, std::uint32_t height, std::uint32_t colour, std::uint64_t hash)
{
    if (!width || !height || !Fits(width, height)) return;
    const std::size_t cells = std::size_t(width) * height;
    // Allocated and filled before the lock is taken, so that other callers wait only for the
    // bookkeeping.
    std::unique_ptr<std::uint32_t[]> copy(new (std::nothrow) std::uint32_t[2 * cells]);
    if (!copy) return;
    std::memcpy(copy.get(), before, cells * 4u);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(copy.get() + cells + std::size_t(y) * width, after + std::size_t(y) * pitch,
                    std::size_t(width) * 4u);
    const std::lock_guard<std::mutex> hold(mLock);
    // Room for it: a free slot within the budget, else the least recently
    // used entries go until there is.
    for (;;) {
        TEntry* slot = nullptr;
        TEntry* oldest = nullptr;
        for (TEntry& e : mEntries) {
            if (!e.mPixels) {
                if (!slot) slot = &e;
            } else if (!oldest || e.mLastUse < oldest->mLastUse) {
                oldest = &e;
            }
        }
        // A round without room drops one entry and looks again. Fits caps a picture at a quarter
        // of the budget, so this ends: with 7 MiB held, a 2 MiB newcomer evicts until at most 6
        // remain.
        if (slot && mBytes + cells * 8u <= kBudgetBytes) {
            slot->mKind = kind;
            slot->mWidth = width;
            slot->mHeight = height;
            slot->mColour = colour;
            slot->mHash = hash;
            slot->mLastUse = ++mClock;
            slot->mPixels = std::move(copy);
            // Counted after the move, because Bytes() is 0 for an entry without pixels.
            mBytes += slot->Bytes();
            return;
        }
        if (!oldest) return;
        // Subtracted before the reset for the same reason.
        mBytes -= oldest->Bytes();
        oldest->mPixels.reset();
    }
}

} // namespace qor::gui
