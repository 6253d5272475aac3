#pragma once
// Results of the costly text effects (the glow, the blur) kept for pictures
// seen again. Each effect is a pure function of the picture's width,
// height, pixels and the outline colour, so a picture equal to a kept one in
// all of these, pixel for pixel (not merely by hash), gets the kept result.
// A HUD or a screen made again renders the same words into the same
// pictures, and its digits are often rendered twice with the same settings.
//
// Shared by every caller, and guarded by a lock, as the effects themselves
// may be called from any thread. Bounded in entries and bytes; the least recently
// used entry goes first. Storage comes from the system allocator, outside
// the runtime allocator's categories.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qor::gui {

class CTextEffectsMemo {
public:
    enum EKind : std::uint32_t { eKindBlur = 1, eKindGlow = 2 };
    static constexpr std::size_t kBudgetBytes = std::size_t(8) << 20;
    static constexpr std::uint32_t kMaxEntries = 128;

    // The one all effects share.
    static CTextEffectsMemo& Shared();

    // Whether a picture of this size is kept at all (a quarter of the budget
    // at most, so one large picture cannot empty the memo).
    static bool Fits(std::uint32_t width, std::uint32_t height);
    // A hash of the picture's pixels; the lookup compares them all as well.
    static std::uint64_t Hash(const std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width,
                              std::uint32_t height);

    // True, the kept result written over `pixels` (rows `pitch` apart), when
    // a result for this picture is kept; false, nothing written, otherwise.
    [[nodiscard]] bool Find(EKind kind, std::uint32_t* pixels, std::uint32_t pitch, std::uint32_t width,
                            std::uint32_t height, std::uint32_t colour, std::uint64_t hash);
    // Keeps `after` (rows `pitch` apart) as the result for the picture
    // `before` (width x height, rows packed). Nothing is kept when the
    // picture does not fit or there is no memory for it.
    void Keep(EKind kind, const std::uint32_t* before, const std::uint32_t* after, std::uint32_t pitch,
              std::uint32_t width, std::uint32_t height, std::uint32_t colour, std::uint64_t hash);

private:
    struct TEntry {
        EKind mKind = eKindBlur;
        std::uint32_t mWidth = 0;
        std::uint32_t mHeight = 0;
        std::uint32_t mColour = 0;
        std::uint64_t mHash = 0;
        std::uint64_t mLastUse = 0;
        // The picture before (width x height), then the result (the same).
        std::unique_ptr<std::uint32_t[]> mPixels;
        std::size_t Bytes() const { return mPixels ? std::size_t(mWidth) * mHeight * 8u : 0u; }
    };

    std::mutex mLock;
    TEntry mEntries[kMaxEntries];
    std::size_t mBytes = 0;
    std::uint64_t mClock = 0;
};

} // namespace qor::gui
