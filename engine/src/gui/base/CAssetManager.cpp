// Skin, atlas and whole-texture lookups of GUI pictures.
#include "gui/base/CAssetManager.h"

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/stride_iterator.h"
#include "dtl/type_id.h"
#include "gal/base/Resource.h"
#include "gal/base/TextureBase.h"
#include "gfx/root/gfxAPI.h"
#include "gui/base/CContext.h"
#include "gui/guiGID.h"

namespace qor::gui {

// A default skin goes in first, so skins added later follow it and it takes up one of the
// kMaxSkins places.
CAssetManager::CAssetManager() { (void)mSkins.push_back(CSkin()); }

bool CAssetManager::AddAtlas(const CAtlas& atlas) { return mAtlases.push_back(atlas) != nullptr; }

bool CAssetManager::AddSkin(const CSkin& skin)
{
    // The limit is tested before the push, so a full list stays unchanged; false can also mean
    // that the push itself failed.
    return mSkins.size() < kMaxSkins && mSkins.push_back(skin) != nullptr;
}

CAtlas* CAssetManager::FindAtlas(const CAtlas::HStrNS& name)
{
    // Walks by reference because the result points into mAtlases itself: look the atlas up again
    // after AddAtlas rather than keep the pointer.
    for (CAtlas& atlas : mAtlases)
        if (atlas.GetName() == name) return &atlas;
    return nullptr;
}

gfxGuiSpriteDesc CAssetManager::GetSprite(resFileId id)
{
    gfxGuiSpriteDesc desc;
    if (id.IsEmpty()) return desc;
    // The current skin may replace the id here, before any lookup, so the atlas search and the
    // file fallback below both work with the replaced one.
    if (!mSkins.empty() && mCurrentSkin < mSkins.size()) id = mSkins[mCurrentSkin].GetSource(id);
    const CAtlas::HStrNS atlasName = GetAtlasNameFromFileId(id);
    if (!atlasName.IsEmpty())
        if (CAtlas* atlas = FindAtlas(atlasName)) {
            const CAtlas::HStrNS sprite = GetSpriteIdFromFileId(id);
            if (atlas->HasSprite(sprite)) desc = atlas->GetSprite(sprite);
        }
    // An empty texture stands for every kind of miss: no atlas name in the id, an unknown atlas, a
    // sprite the atlas lacks, or an atlas texture that could not be had. Each ends in loading the
    // id as a texture of its own.
    if (desc.mTexture.IsEmpty()) desc = LoadFromFileSystem(id);
    return desc;
}

gfxGuiSpriteDesc CAssetManager::LoadFromFileSystem(resFileId id)
{
    if (!mGfxManager) return gfxGuiSpriteDesc();
    return gfxGuiSpriteDesc(mGfxManager->GetTexture(id));
}

galTexture CAssetManager::GetPixelTexture(CContext* context)
{
    if (!mPixelTextureCreated) {
        // Marked before the attempt, so creation is tried once and a failure is not repeated on
        // every draw.
        mPixelTextureCreated = true;
        if (context)
            mPixelTexture = context->CreateTexture(
                dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &gui::_GenPixelTexture>(), dtl::any());
    }
    return mPixelTexture;
}

const gfxGuiSpriteDesc& CAssetManager::GetPixelSprite(CContext* context)
{
    // Kept only while the texture has the size it was kept with: a lost
    // context unloads it in place (0 x 0) until it is made again.
    if (mPixelSpriteKept) {
        const gal::CTextureBase* t = mPixelSprite.mTexture.Get();
        mPixelSpriteKept = t && static_cast<float>(t->GetWidth()) == mPixelSprite.mWidth &&
                           static_cast<float>(t->GetHeight()) == mPixelSprite.mHeight;
    }
    if (!mPixelSpriteKept) {
        mPixelSprite = gfxGuiSpriteDesc(GetPixelTexture(context));
        // A sprite without size is not kept, so the next call builds the descriptor again from the
        // same texture and picks up its size once it has one.
        mPixelSpriteKept = mPixelSprite.mWidth > 0.0f && mPixelSprite.mHeight > 0.0f;
    }
    return mPixelSprite;
}

bool _GenPixelTexture(gal::CResource* resource, const dtl::any&)
{
    // The kind has to be checked first, since the static_cast below is valid only for a texture.
    if (!resource || resource->GetKind() != gal::eResourceTexture) return false;
    static const unsigned char kWhite[4] = {255, 255, 255, 255};
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), kWhite, kWhite + 4, 4, 4);
    return static_cast<gal::CTextureBase*>(resource)->Init2D(1, 1, 1, gid_R8G8B8A8, gal::Linear, gal::Linear,
                                                             gal::Clamp, gal::Clamp, &data);
}

} // namespace qor::gui
