#pragma once
// One sprite atlas: a texture and named rectangles in it, read from an atlas
// document { "SizeX" n "SizeY" n "Elements" { <sprite name> { "X" "Y" "Width"
// "Height" } ... } }. Its texture is the atlas file's namesake with the
// extension "tex", loaded on the first lookup that finds a sprite.

#include <cstdint>

#include "dtl/vector.h"
#include "gal/api/galTexture.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor {
class gfxManager;
namespace res {
class CResLock;
class CResManager;
} // namespace res
} // namespace qor

namespace qor::gui {

class CAtlas {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    struct TSpriteInfo {
        std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
    };
    struct TEntry {
        HStrNS mName;
        TSpriteInfo mInfo;
    };

    CAtlas(res::CResManager* resManager, gfxManager* gfx, const HStrNS& name);
    // Copies everything but the texture, which the copy loads again on first use.
    CAtlas(const CAtlas& other);
    CAtlas& operator=(const CAtlas& other);

    // Reads the atlas document `id`. The document is checked whole first:
    // a root dictionary with integer "SizeX" and "SizeY", and every element
    // of "Elements" a dictionary of four integers with a non-negative size.
    // False, the atlas unchanged, when the file does not load or is damaged
    // (logged with the reason). A name listed twice keeps its first rectangle.
    [[nodiscard]] bool Load(const resFileId& id);
    // The same from a locked document, for callers that hold one.
    [[nodiscard]] bool Load(const res::CResLock& root, const resFileId& id, const char** reason = nullptr);

    bool HasSprite(const HStrNS& name) const { return Find(name) != nullptr; }
    // The sprite's descriptor (its rectangle of the atlas texture), or the
    // empty descriptor when the name is unknown or the texture cannot be had.
    gfxGuiSpriteDesc GetSprite(const HStrNS& name);

    const HStrNS& GetName() const { return mName; }
    const resFileId& GetTextureId() const { return mTextureId; }
    std::int32_t GetSizeX() const { return mSizeX; }
    std::int32_t GetSizeY() const { return mSizeY; }
    std::uint32_t GetSpriteCount() const { return mSpriteMap.size(); }
    const TSpriteInfo* Find(const HStrNS& name) const;

private:
    HStrNS mName;
    res::CResManager* mResManager = nullptr;
    gfxManager* mGfxManager = nullptr;
    resFileId mTextureId;
    galTexture mTexture;
    std::int32_t mSizeX = 0;
    std::int32_t mSizeY = 0;
    dtl::vector<TEntry> mSpriteMap; // sorted by the names' identity order
};

// The atlas name of a file id: the text of its folder before the first
// separator ('/' or '\'); empty for a folder that starts with one or has none.
CAtlas::HStrNS GetAtlasNameFromFileId(resFileId id);
// The sprite name inside its atlas: the full name without the atlas name and
// the separator after it.
CAtlas::HStrNS GetSpriteIdFromFileId(resFileId id);
// The same folder and name with the extension "tex".
resFileId GetTextureFilename(resFileId id);

} // namespace qor::gui
