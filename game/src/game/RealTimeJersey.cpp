/*
 * Composes a jersey's RGB pixels from a diffuse texture, a slot mask and two stamped texts.
 * Prepare must succeed first: it keeps the texture and fills two copies of the mask. Compose then
 * stamps number and name into the final copy and colours the pixels from it, while the original
 * copy stays unchanged so that stamping can restore what lay beneath an earlier text.
 */
#include "game/RealTimeJersey.h"

#include <algorithm>
#include <cstring>

namespace qor {

namespace {

// The setting cut to the cache's size, as the cache keeps it.
void KeepText(const char* setting, char* cache, std::size_t size)
{
    // The zero fill and the copy of at most size - 1 characters guarantee a terminator: "123" in
    // the three-byte cache becomes "12".
    std::memset(cache, 0, size);
    if (setting) std::strncpy(cache, setting, size - 1);
}

} // namespace

bool CRealTimeJersey::Prepare(const res::CResLock& diffuse, const std::uint8_t* mask, std::size_t maskSize,
                              const char*& why)
{
    // Comes before the check, so a failed preparation leaves the object unprepared, with nothing
    // of the previous jersey.
    Release();
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (!JerseyDiffuseBytes(diffuse, bytes, size, why)) return false;
    mDiffuse = diffuse;
    mOriginalMask.assign(kJerseyMaxPixels, kJerseyNoSlot);
    // Counts the bytes really supplied; the rest of the buffer is kJerseyNoSlot filler, which
    // Compose refuses to use. A null mask counts as 0.
    mMaskLoaded = mask ? std::min<std::size_t>(maskSize, kJerseyMaxPixels) : 0;
    if (mMaskLoaded) std::memcpy(mOriginalMask.data(), mask, mMaskLoaded);
    mFinalMask = mOriginalMask;
    mResult.assign(3 * std::size_t(kJerseyMaxPixels), 0);
    return true;
}

void CRealTimeJersey::Release()
{
    mDiffuse.Reset();
    mOriginalMask = {};
    mFinalMask = {};
    mResult = {};
    mMaskLoaded = 0;
    mName = TJerseyText();
    mNumber = TJerseyText();
    std::memset(mGeneratedName, 0, sizeof mGeneratedName);
    std::memset(mGeneratedNumber, 0, sizeof mGeneratedNumber);
    mRenders = 0;
}

bool CRealTimeJersey::Compose(const TJerseyEntry& entry, const TJerseyPalette& palette, IJerseyLettering* lettering,
                              const char* name, const char* number, const std::uint8_t*& rgb, const char*& why)
{
    if (!IsPrepared()) {
        why = "the jersey was not prepared";
        return false;
    }
    const std::size_t n = entry.Pixels();
    if (n == 0 || n > kJerseyMaxPixels) {
        why = "the jersey has more pixels than the working buffers hold";
        return false;
    }
    const std::uint8_t* diffuse = nullptr;
    std::size_t diffuseSize = 0;
    if (!JerseyDiffuseBytes(mDiffuse, diffuse, diffuseSize, why)) return false;
    // Three bytes per pixel: 300 bytes are enough for 10 x 10.
    if (diffuseSize / 3 < n) {
        why = "the diffuse texture holds fewer than width x height pixels";
        return false;
    }
    if (mMaskLoaded < n) {
        why = "the mask holds fewer than width x height bytes";
        return false;
    }
    if (entry.mHasDorsal) {
        const TJerseyMask view{mFinalMask.data(), mOriginalMask.data(), entry.mWidth, entry.mHeight};
        const char* numberText = number ? number : "";
        const char* nameText = name ? name : "";
        // The caches keep 2 and 8 characters: a longer text never equals
        // its cache and is rendered every time.
        if (std::strcmp(numberText, mGeneratedNumber) != 0) {
            // Only the text is compared, so a new palette or entry with the same text reuses the
            // kept rendering. The cache is updated whatever the renderer returns.
            TJerseyText made;
            (void)RenderJerseyNumber(lettering, entry, palette, numberText, made);
            mNumber = std::move(made);
            KeepText(numberText, mGeneratedNumber, sizeof mGeneratedNumber);
            ++mRenders;
        }
        // Stamped on each call, rendered anew or not, because its position comes from the entry.
        // The name follows, so it wins where the two rectangles overlap.
        StampJerseyNumber(view, mNumber, entry.mDorsal.mNumberX, entry.mDorsal.mNumberY);
        if (std::strcmp(nameText, mGeneratedName) != 0) {
            TJerseyText made;
            (void)RenderJerseyName(lettering, entry, palette, nameText, made);
            mName = std::move(made);
            KeepText(nameText, mGeneratedName, sizeof mGeneratedName);
            ++mRenders;
        }
        StampJerseyName(view, mName, entry.mDorsal.mNameX, entry.mDorsal.mNameY);
    }
    // Must follow the stamping, as it reads the final mask; `n` was checked above against the
    // diffuse, the mask and the buffer size.
    ComposeJerseyPixels(diffuse, mFinalMask.data(), n, palette, mResult.data());
    rgb = mResult.data();
    return true;
}

} // namespace qor
