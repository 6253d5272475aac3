/*
 * Keeps one textured quad of a sprite batch up to date: four vertices inside the batch's shared
 * vertex array, and a private clone of the batch's shader instance for texture and modes. Setters
 * store the new values first, then recompute just the vertex data that depends on them. Shader
 * parameters pass through a small cache, where a bit in mKnown says that the matching mShown value
 * is what the instance holds, and _Commit then updates the instance once for several writes. Init
 * must run before vertices or parameters can be written.
 */
#include "gfx/gui/CGuiSprite.h"

#include "vyn/mem/memory.h"

#include "gal/Geometry.h"
#include "gal/base/TextureBase.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "vyn/ptable/CPropDef.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;
constexpr std::int32_t kNoSlot = static_cast<std::int32_t>(CPropTableConst::INVALID_PROPERTY);

// The type is part of the look-up, so T must be the type under which the shader declares the
// parameter.
template <class T> std::int32_t FindSlot(const gal::CShaderInstance& instance, const HStr& name)
{
    // Building the definition registers the name and the type when new.
    return static_cast<std::int32_t>(instance.Find(CPropDef(name, PropTypeOf<T>())));
}

// Textures are equal when they are the same object; their contents are not compared.
bool SameValue(const TTexRef& a, const TTexRef& b) { return a.get() == b.get(); }
bool SameValue(bool a, bool b) { return a == b; }
bool SameValue(unsigned int a, unsigned int b) { return a == b; }

} // namespace

// Parameter slots shared by all sprites, filled in by Init.
std::int32_t CGuiSprite::mTexture_c = kNoSlot;
std::int32_t CGuiSprite::mBlend_c = kNoSlot;
std::int32_t CGuiSprite::mModulate_c = kNoSlot;
std::int32_t CGuiSprite::mFastPath_c = kNoSlot;
std::int32_t CGuiSprite::mFilter_c = kNoSlot;

CGuiSprite::CGuiSprite()
    : mPosition(0.0f, 0.0f), mSize(0.0f, 0.0f), mCenter(0.0f, 0.0f), mColor(0.0f, 0.0f, 0.0f, 0.0f),
      mSizeFactor(0.0f, 0.0f)
{}

CGuiSprite::~CGuiSprite() { mShader.reset(); }

void CGuiSprite::DeleteMe()
{
    // A sprite with a batch goes back to that batch's free list for reuse. One with neither a
    // batch nor the orphan mark is left alone.
    if (mBatch)
        mBatch->FreeSprite(this);
    else if (mOrphan)
        vyn::mem::Delete(this); // made by a batch that is gone
}

void CGuiSprite::Orphan()
{
    // Called by the batch's destructor for sprites still held elsewhere. Without a batch, _Quad
    // gives null, so later setters only change fields.
    mBatch = nullptr;
    mShader.reset();
    mKnown = 0;
    mOrphan = true;
}

bool CGuiSprite::Init(CGuiSpriteBatchObj* batch, const dtl::CRefPtr<gal::CGeometry>& geometry,
                      const dtl::CRefPtrConst<gal::CShaderInstance>& shader, unsigned int firstVertex)
{
    mBatch = batch;
    mFirstVertex = firstVertex;
    mShader.reset();
    // The cached values described the previous instance; keeping the bits would suppress needed
    // writes to the new clone.
    mKnown = 0;
    if (shader) {
        // The clone is this sprite's own (on no shader's shared list), so it
        // may be written.
        const dtl::CRefPtrConst<gal::CShaderInstance> clone = shader->Clone();
        mShader = const_cast<gal::CShaderInstance*>(clone.get());
    }
    if (!mShader) return false;
    (void)mShader->SetParam<TGeoRef>(0, TGeoRef(geometry.get()));

    // Looked up once and then used for every sprite, so all their shader instances must share one
    // parameter layout. The texture slot is assigned last because it is the one tested here.
    if (mTexture_c == kNoSlot) {
        mBlend_c = FindSlot<unsigned int>(*mShader, HStr(gid_BlendMode));
        mModulate_c = FindSlot<bool>(*mShader, HStr(gid_Modulate));
        mFastPath_c = FindSlot<bool>(*mShader, HStr(gid_FastPath));
        mFilter_c = FindSlot<bool>(*mShader, HStr(gid_Filter));
        mTexture_c = FindSlot<TTexRef>(*mShader, HStr(gid_Texture));
    }
    _Commit();
    return true;
}

bool CGuiSprite::Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, GVec4<float> color,
                     const GVec2<float>& size, float angle)
{
    // Refused before any field changes, so the sprite keeps its former look.
    if (desc.mTexture.IsEmpty()) return false;
    mSize = GVec2<float>(desc.mWidth, desc.mHeight);
    mCenter = GVec2<float>(desc.mCenterX, desc.mCenterY);
    mUV[0] = desc.mU0;
    mUV[1] = desc.mV0;
    mUV[2] = desc.mU1;
    mUV[3] = desc.mV1;
    mPosition = position;
    mColor = color;
    mAngle = angle;
    mSizeFactor = size;
    // Sprites are reused from the free list, so flips left by the previous use must go.
    mFlipVertical = false;
    mFlipHorizontal = false;
    // Written before __UpdateShaderInstance, whose commit then covers the texture as well.
    _SetTexture(desc.mTexture.Get());
    __UpdateVertexPositions();
    __UpdateVertexColors();
    __UpdateVertexUVs();
    __UpdateShaderInstance();
    return true;
}

bool CGuiSprite::Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, GVec4<float> color,
                     const GVec2<float>& size, const GVec4<float>& clip)
{
    if (desc.mTexture.IsEmpty()) return false;
    const TGuiQuadShape shape{position, GVec2<float>(desc.mWidth, desc.mHeight),
                              GVec2<float>(desc.mCenterX, desc.mCenterY), size, 0.0f};
    const TGuiQuadUV uv{desc.mU0, desc.mV0, desc.mU1, desc.mV1};
    GVec2<float> topLeft(0.0f, 0.0f);
    GVec2<float> shown(0.0f, 0.0f);
    TGuiQuadUV cut{};
    // Nothing of the sprite has changed yet when the clip leaves nothing to show.
    if (!GuiClipQuad(shape, uv, clip, topLeft, shown, cut)) return false;
    gfxGuiSpriteDesc clipped;
    clipped.mTexture = desc.mTexture;
    clipped.mWidth = shown.x;
    clipped.mHeight = shown.y;
    clipped.mU0 = cut.mU0;
    clipped.mV0 = cut.mV0;
    clipped.mU1 = cut.mU1;
    clipped.mV1 = cut.mV1;
    // The clipped quad is a plain unrotated one placed at topLeft, where the original centre is
    // already accounted for. The size factor is applied here, so shown has to be a size before
    // scaling.
    return Set(topLeft, clipped, color, size, 0.0f);
}

void CGuiSprite::SetSpriteDesc(const gfxGuiSpriteDesc& desc)
{
    // Swaps the picture only: position, colour, size factor, angle and flips stay.
    mSize = GVec2<float>(desc.mWidth, desc.mHeight);
    mCenter = GVec2<float>(desc.mCenterX, desc.mCenterY);
    mUV[0] = desc.mU0;
    mUV[1] = desc.mV0;
    mUV[2] = desc.mU1;
    mUV[3] = desc.mV1;
    _SetTexture(desc.mTexture.Get());
    __UpdateVertexPositions();
    __UpdateVertexUVs();
    __UpdateShaderInstance();
}

void CGuiSprite::SetMode(unsigned int blend, bool modulate, bool filter)
{
    constexpr std::uint8_t kBoth = kKnownBlend | kKnownFilter;
    // The usual exit when a batch redraws the same content: the cached values answer without
    // reading the shader instance. Where a bit is missing, the test below compares the instance's
    // own parameters.
    if ((mKnown & kBoth) == kBoth && mShownBlend == blend && mModulate == modulate && mShownFilter == filter) return;
    const unsigned int* currentBlend = _GetParam<unsigned int>(mBlend_c);
    const bool* currentFilter = _GetParam<bool>(mFilter_c);
    if (currentBlend && *currentBlend == blend && mModulate == modulate && currentFilter && *currentFilter == filter)
        return;
    mModulate = modulate;
    (void)_SetKnownParam(mBlend_c, kKnownBlend, mShownBlend, blend, blend);
    (void)_SetKnownParam(mFilter_c, kKnownFilter, mShownFilter, filter, filter);
    (void)_SetKnownParam(mModulate_c, kKnownModulate, mShownModulate, mModulate, mModulate);
    // Depends on the size factor and angle, not on the modes set here, and is brought up to date
    // before the same commit.
    const bool fastPath = _FastPath();
    (void)_SetKnownParam(mFastPath_c, kKnownFastPath, mShownFastPath, fastPath, fastPath);
    _Commit();
}

void CGuiSprite::SetPosition(const GVec2<float>& position)
{
    if (position == mPosition) return;
    mPosition = position;
    __UpdateVertexPositions();
}

void CGuiSprite::SetCenter(const GVec2<float>& center)
{
    if (center == mCenter) return;
    mCenter = center;
    __UpdateVertexPositions();
}

void CGuiSprite::SetSize(const GVec2<float>& factor)
{
    if (factor == mSizeFactor) return;
    mSizeFactor = factor;
    __UpdateVertexPositions();
}

void CGuiSprite::SetAngle(float angle)
{
    if (angle == mAngle) return;
    mAngle = angle;
    __UpdateVertexPositions();
}

void CGuiSprite::SetColor(GVec4<float> color)
{
    mColor = color;
    __UpdateVertexColors();
}

void CGuiSprite::SetFlippingFlags(bool flipVertical, bool flipHorizontal)
{
    if (flipVertical == mFlipVertical && flipHorizontal == mFlipHorizontal) return;
    mFlipVertical = flipVertical;
    mFlipHorizontal = flipHorizontal;
    __UpdateVertexUVs();
}

void CGuiSprite::__UpdateVertexPositions()
{
    // Without a quad the fields still keep the new values; only the vertex write is skipped.
    if (TVertex* quad = _Quad()) GuiQuadPositions(quad, TGuiQuadShape{mPosition, mSize, mCenter, mSizeFactor, mAngle});
}

void CGuiSprite::__UpdateVertexUVs()
{
    if (TVertex* quad = _Quad())
        GuiQuadUVs(quad, TGuiQuadUV{mUV[0], mUV[1], mUV[2], mUV[3]}, mFlipVertical, mFlipHorizontal);
}

void CGuiSprite::__UpdateVertexColors()
{
    if (TVertex* quad = _Quad()) GuiQuadColors(quad, mColor);
}

void CGuiSprite::__UpdateShaderInstance()
{
    (void)_SetKnownParam(mModulate_c, kKnownModulate, mShownModulate, mModulate, mModulate);
    const bool fastPath = _FastPath();
    (void)_SetKnownParam(mFastPath_c, kKnownFastPath, mShownFastPath, fastPath, fastPath);
    _Commit();
}

void CGuiSprite::_SetTexture(const gal::CTextureBase* texture)
{
    // Comparing addresses first avoids building a reference for an unchanged texture. The
    // reference stored in the instance keeps that address from being reused by another texture.
    if ((mKnown & kKnownTexture) && mShownTexture == texture) return;
    (void)_SetKnownParam(mTexture_c, kKnownTexture, mShownTexture, texture, TTexRef(texture));
}

// The pointer holds only until the batch's vertex array grows, so it is fetched for each write and
// not kept. A sprite with first vertex 4 needs at least 8 vertices.
CGuiSprite::TVertex* CGuiSprite::_Quad() const
{
    if (!mBatch) return nullptr;
    dtl::svector<TVertex>& vertices = mBatch->GetVertices();
    // 64-bit sum: a first vertex near the top of the range must not wrap.
    if (std::uint64_t(mFirstVertex) + 4u > vertices.size()) return nullptr;
    return vertices.data() + mFirstVertex;
}

// Exact comparison on purpose: a full turn draws like angle 0 but does not count as one.
bool CGuiSprite::_FastPath() const { return mSizeFactor.x == 1.0f && mSizeFactor.y == 1.0f && mAngle == 0.0f; }

template <class T> bool CGuiSprite::_SetParam(std::int32_t slot, const T& value)
{
    // An equal value is not written: an unchanged instance needs no update.
    if (const T* current = _GetParam<T>(slot); current && SameValue(*current, value)) return true;
    // False without a shader instance, with a negative slot, or when the instance refuses the
    // value.
    return mShader && slot >= 0 && mShader->SetParam<T>(static_cast<std::uint32_t>(slot), value);
}

template <class T, class TKey>
bool CGuiSprite::_SetKnownParam(std::int32_t slot, std::uint8_t bit, TKey& shown, TKey key, const T& value)
{
    if ((mKnown & bit) && shown == key) return true;
    if (!_SetParam(slot, value)) {
        // Forgetting the bit after a failure makes the next call try the write again rather than
        // trust an outdated value.
        mKnown = static_cast<std::uint8_t>(mKnown & ~bit);
        return false;
    }
    shown = key;
    mKnown = static_cast<std::uint8_t>(mKnown | bit);
    return true;
}

template <class T> const T* CGuiSprite::_GetParam(std::int32_t slot) const
{
    if (!mShader || slot < 0) return nullptr;
    const auto at = static_cast<std::uint32_t>(slot);
    const ptable& params = mShader->GetParams();
    // The stored value is untyped, so range and type must both match before the cast below; null
    // tells the caller there is nothing to compare with.
    if (at >= params.size() || !IsPropTypeOf<T>(params.mRaw.type(at))) return nullptr;
    return static_cast<const T*>(params.mRaw.value(at));
}

void CGuiSprite::_Commit()
{
    // An instance whose parameters all kept their values is not dirty and costs no update.
    if (mShader && mShader->mDirty) mShader->_Update(false, true);
}

} // namespace qor::gfx
