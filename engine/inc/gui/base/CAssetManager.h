#pragma once
// Sprite descriptors for the GUI by asset file id: the current skin may
// redirect the id, an atlas named after the id's first folder may hold the
// picture as a rectangle of a shared texture, and otherwise the whole
// texture of the file is used. Also owns the 1 x 1 white texture the
// canvases fill rectangles with.

#include <cstdint>

#include "dtl/vector.h"
#include "gal/api/galTexture.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CAtlas.h"
#include "gui/base/CSkin.h"
#include "res/resFileId.h"

namespace qor {
class gfxManager;
namespace gal {
class CResource;
}
} // namespace qor

namespace qor::dtl {
class any;
}

namespace qor::gui {

class CContext;

class CAssetManager {
public:
    static constexpr std::uint32_t kMaxSkins = 4;

    // One empty skin at index 0, no atlases, no graphics manager.
    CAssetManager();
    CAssetManager(const CAssetManager&) = delete;
    CAssetManager& operator=(const CAssetManager&) = delete;

    // The graphics resource manager through which textures load; not owned.
    void SetGfxManager(gfxManager* gfx) { mGfxManager = gfx; }
    // The same, for the atlases added to it.
    gfxManager* GetGfxManager() const { return mGfxManager; }

    // False when no memory.
    [[nodiscard]] bool AddAtlas(const CAtlas& atlas);
    // False when the 4 skins are taken.
    [[nodiscard]] bool AddSkin(const CSkin& skin);
    CAtlas* FindAtlas(const CAtlas::HStrNS& name);

    // The picture of `id` (see above); the empty descriptor for an empty id,
    // and a descriptor without texture (size 0 x 0) when no texture loads.
    gfxGuiSpriteDesc GetSprite(resFileId id);
    // The whole texture of the file.
    gfxGuiSpriteDesc LoadFromFileSystem(resFileId id);
    // The 1 x 1 opaque white texture, made through the context on the first
    // call only (a failed first try is not repeated).
    galTexture GetPixelTexture(CContext* context);
    // gfxGuiSpriteDesc(GetPixelTexture(context)), which every rectangle is
    // filled with: kept while the texture has the size it was kept with
    // (1 x 1 from its loader; made again on a call that finds it without
    // size, as after a lost context unloads it).
    const gfxGuiSpriteDesc& GetPixelSprite(CContext* context);

    std::uint32_t GetSkinCount() const { return mSkins.size(); }
    std::uint32_t GetAtlasCount() const { return mAtlases.size(); }

private:
    dtl::fvector<CSkin, kMaxSkins> mSkins;
    std::uint32_t mCurrentSkin = 0;
    dtl::svector<CAtlas> mAtlases;
    gfxManager* mGfxManager = nullptr;
    galTexture mPixelTexture;
    bool mPixelTextureCreated = false;
    gfxGuiSpriteDesc mPixelSprite;
    bool mPixelSpriteKept = false;
};

// The pixel texture's loader: 1 x 1 "R8G8B8A8" opaque white, linear, clamped.
bool _GenPixelTexture(gal::CResource* resource, const dtl::any& argument);

} // namespace qor::gui
