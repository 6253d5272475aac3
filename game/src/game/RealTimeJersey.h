#pragma once
// The jersey of the set-up screen, composed again whenever the choice
// changes while the player watches: the diffuse texture and the mask are
// taken once when the screen is entered, the working buffers live as long
// as the screen, and the name and number are rendered again only when their
// texts changed. One object per screen visit; nothing is shared.
#include <cstdint>
#include <vector>

#include "game/JerseyComposer.h"

namespace qor {

class CRealTimeJersey {
public:
    // The preparation: keeps `diffuse` (a texture document) and the first
    // kJerseyMaxPixels bytes of `mask`, and empties the text caches so the
    // next composition renders both texts. False, nothing kept, without a
    // diffuse "Mips" level 0.
    [[nodiscard]] bool Prepare(const res::CResLock& diffuse, const std::uint8_t* mask, std::size_t maskSize,
                               const char*& why);
    // The release: lets everything go.
    void Release();
    [[nodiscard]] bool IsPrepared() const { return !mDiffuse.IsEmpty(); }

    // Composes `entry` (the prepared character's) with `palette`. With
    // "dorsal", a number or name whose text differs from the one last
    // rendered (the cache keeps 2 and 8 characters) is rendered again, and
    // both are stamped into the working mask, bytes under their rectangles
    // that the text does not cover coming back from the mask as loaded.
    // False, `why` set, unprepared, for more pixels than the buffers hold,
    // or when the diffuse bytes or the loaded mask are shorter than width x
    // height. `rgb` stays valid until the next call or the release.
    [[nodiscard]] bool Compose(const TJerseyEntry& entry, const TJerseyPalette& palette, IJerseyLettering* lettering,
                               const char* name, const char* number, const std::uint8_t*& rgb, const char*& why);

    // The mask with the texts stamped, as the last composition used it.
    [[nodiscard]] const std::vector<std::uint8_t>& GetFinalMask() const { return mFinalMask; }
    // How many texts have been rendered since the preparation.
    [[nodiscard]] std::uint32_t GetRenderCount() const { return mRenders; }

private:
    res::CResLock mDiffuse;
    std::vector<std::uint8_t> mOriginalMask;
    std::size_t mMaskLoaded = 0;
    std::vector<std::uint8_t> mFinalMask;
    std::vector<std::uint8_t> mResult;
    TJerseyText mName;
    TJerseyText mNumber;
    char mGeneratedName[9] = {};
    char mGeneratedNumber[3] = {};
    std::uint32_t mRenders = 0;
};

} // namespace qor
