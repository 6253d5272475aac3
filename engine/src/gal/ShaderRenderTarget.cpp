#include "gal/ShaderRenderTarget.h"

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/stride_iterator.h"
#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/RenderPrimitive.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/base/StateManagerBase.h"
#include "gal/base/TextureBase.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"

namespace qor::gal {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TGeometryRef = dtl::CRefPtrConst<CGeometry>;

// The blit quad: corners (-1, -1) to (1, 1) at depth 0, white, texture
// coordinates 0 to 1, two triangles.
struct TBlitVertex {
    GVec3<float> mPosition;
    GVec4<unsigned char> mColor;
    GVec2<float> mTexUV;
};
const TBlitVertex kBlitVertices[4] = {
    {GVec3<float>(-1.0f, -1.0f, 0.0f), GVec4<unsigned char>(255, 255, 255, 255), GVec2<float>(0.0f, 0.0f)},
    {GVec3<float>(1.0f, -1.0f, 0.0f), GVec4<unsigned char>(255, 255, 255, 255), GVec2<float>(1.0f, 0.0f)},
    {GVec3<float>(1.0f, 1.0f, 0.0f), GVec4<unsigned char>(255, 255, 255, 255), GVec2<float>(1.0f, 1.0f)},
    {GVec3<float>(-1.0f, 1.0f, 0.0f), GVec4<unsigned char>(255, 255, 255, 255), GVec2<float>(0.0f, 1.0f)},
};
const unsigned short kBlitIndices[6] = {0, 1, 2, 0, 2, 3};
constexpr std::uint32_t kBlitVertexFormat = 0x62; // position, colour 0, texture coordinates 0

// No skin matrices: an empty view of 3x4 matrices.
dtl::TBaseStrideIterator NoSkin()
{
    return dtl::TBaseStrideIterator(dtl::TypeId<const GMat3x4<float>>(), nullptr, nullptr, sizeof(GMat3x4<float>),
                                    sizeof(GMat3x4<float>));
}

bool BuildBlitGeometry(CResource* resource)
{
    if (!resource || resource->GetKind() != eResourceGeometry) return false;
    auto* geometry = static_cast<CGeometry*>(resource);
    if (!geometry->Init(Geometry::TriangleList, kBlitVertexFormat, Buffer::Static)) return false;
    const std::uint32_t subset = geometry->AddSubSet(HStr(""), dtl::TStrideConstIterator<unsigned char>());
    if (subset == CGeometry::kNoSubSet || !geometry->ResizeSubset(subset, 4, 6)) return false;
    // A refused lock leaves a quad that draws nothing; the geometry itself
    // is sound.
    if (!geometry->Lock(Buffer::kWrite, CGeometry::kWholeRange)) return true;
    const auto* data = geometry->GetBuffer()->GetData();
    dtl::TStrideIterator<unsigned short> index(data->GetStream(Geometry::Index));
    dtl::TStrideIterator<GVec3<float>> position(data->GetStream(Geometry::Position));
    dtl::TStrideIterator<GVec4<unsigned char>> color(data->GetStream(Geometry::Color0));
    dtl::TStrideIterator<GVec2<float>> uv(data->GetStream(Geometry::TexUV0));
    // Indices in the locked view count from the start of the buffer.
    const std::uint16_t first = geometry->GetRange()->mFirstVertex;
    for (std::uint32_t i = 0; i < 6; ++i) index[i] = static_cast<unsigned short>(first + kBlitIndices[i]);
    for (std::uint32_t v = 0; v < 4; ++v) {
        position[v] = kBlitVertices[v].mPosition;
        color[v] = kBlitVertices[v].mColor;
        uv[v] = kBlitVertices[v].mTexUV;
    }
    return geometry->Unlock(false);
}

// The variation the instance draws with in `pass`, with its parameter data
// there in `data`; null when the instance is not drawn in the pass (it then
// has nothing to draw with).
const CVariation* PassVariation(const CShaderInstance& instance, std::uint32_t pass,
                                dtl::typed_buffer::const_iterator& data)
{
    const CShader* shader = instance.GetShader();
    const std::int32_t variation = instance.GetPassVariation(pass);
    if (!shader || variation < 0 || static_cast<std::uint32_t>(variation) >= shader->GetVariationCount())
        return nullptr;
    if (!instance.GetPassCache(pass, data)) return nullptr;
    return &shader->GetVariationAt(static_cast<std::uint32_t>(variation));
}

// The loader a blit quad keeps once its render target is gone: the same
// build without the target.
bool ReloadOrphanBlitGeometry(CResource* resource, const dtl::any&) { return BuildBlitGeometry(resource); }

} // namespace

CShaderRenderTarget::CShaderRenderTarget(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* states)
    : CRenderTargetBase(api, api ? api->mRenderManager : nullptr, stack, states)
{
    _PublishGlobals();
    mBatcher = vyn::mem::New<CGeometryBatcher>(this);
}

CShaderRenderTarget::~CShaderRenderTarget()
{
    if (mBatcher) vyn::mem::Delete(mBatcher);
    mBatcher = nullptr;

    // Instances the blit drew keep the quad as their "Geometry" after this
    // target is gone, and its loader runs again at the next context loss:
    // leave it a loader that does not call into this object.
    if (mBlitGeometry && mBlitGeometry->GetLoader() == TResourceLoader(this, &CShaderRenderTarget::_CreateBlitGeo)) {
        mBlitGeometry->SetLoader(dtl::static_delegate<bool(CResource*, const dtl::any&), &ReloadOrphanBlitGeometry>(),
                                 dtl::any());
    }
    mBlitInstance.reset();
    mBlitGeometry.reset();
    mBlitTextureSlot = -1;
    mBlitPass = galPass();
    _WithdrawGlobals();
}

void CShaderRenderTarget::_DrawQueued()
{
    if (mBatcher) mBatcher->Commit();
}

void CShaderRenderTarget::Commit(const CRenderPrimitive& primitive, const GVec2<unsigned int>& range)
{
    if (mPass.mIndex == -1 || !mStateManager) return;
    // Unbound, the draw would use the previous draw's program and values.
    if (!primitive.Bind(mStateManager)) return;
    // A refused draw has recorded its reason in the render API's error.
    (void)primitive.Draw(static_cast<int>(range.x), static_cast<int>(range.y), this);
}

void CShaderRenderTarget::Commit(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order)
{
    if (mPass.mIndex == -1 || !mBatcher) return;
    mBatcher->Add(primitive, id, order);
}

void CShaderRenderTarget::Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range,
                                 const GMat3x4<float>* object)
{
    if (mPass.mIndex < 0 || !mStateManager) return;
    dtl::typed_buffer::const_iterator data;
    const CVariation* variation = PassVariation(instance, static_cast<std::uint32_t>(mPass.mIndex), data);
    if (!variation) return;
    const CRenderPrimitive primitive(instance.GetParams(), data, *variation, object, &mWorld2Cam, &mCam2View, NoSkin(),
                                     0, nullptr);
    Commit(primitive, range);
}

void CShaderRenderTarget::Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* object,
                                 const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view,
                                 const dtl::TBaseStrideIterator& skin, const char* data, unsigned int order)
{
    if (mPass.mIndex < 0 || !mBatcher) return;
    const auto pass = static_cast<std::uint32_t>(mPass.mIndex);
    dtl::typed_buffer::const_iterator cache;
    const CVariation* variation = PassVariation(instance, pass, cache);
    if (!variation) return;
    const CShaderInstance::TPassIDs& ids = instance.GetPassIDs(pass);
    // Everything the primitive takes from the instance, the subset and the
    // camera is read again and compared: an instance changed between two
    // draws of one block gets a template of its own.
    const ptable& params = instance.GetParams();
    const CGeometry* geometry = CRenderPrimitive::GeometryOf(params);
    const TTemplateKey& last = mLastTemplateKey;
    const bool same = last.mGeneration == mBatcher->GetGeneration() && last.mParams == &params &&
                      last.mSubset == subset && last.mWorld2Cam == world2cam && last.mCam2View == cam2view &&
                      last.mVariation == variation && last.mData == cache && last.mVariationID == ids.first &&
                      last.mParamsID == ids.second && last.mGeometry == geometry && last.mSkin == skin;
    if (!same) {
        const std::uint32_t index = mBatcher->AddTemplate(
            TBatchID{{ids.first, ids.second}},
            CRenderPrimitive(params, cache, *variation, object, world2cam, cam2view, skin, subset, data));
        // Without memory for the template the draw is dropped.
        if (index == CGeometryBatcher::kNoTemplate) return;
        TTemplateKey key;
        key.mParams = &params;
        key.mData = cache;
        key.mVariation = variation;
        key.mVariationID = ids.first;
        key.mParamsID = ids.second;
        key.mSubset = subset;
        key.mWorld2Cam = world2cam;
        key.mCam2View = cam2view;
        key.mSkin = skin;
        key.mGeometry = geometry;
        key.mGeneration = mBatcher->GetGeneration();
        mLastTemplateKey = key;
        mLastTemplate = index;
    }
    mBatcher->AddDraw(mLastTemplate, object, data, order);
}

bool CShaderRenderTarget::Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target,
                               bool clear, const GMat3x4<float>& world2cam)
{
    if (!PushViewport()) return false;
    if (target) SetColorTarget(target);
    // Every pop below undoes the blit's own push (see EndBlock).
    if (!BeginBlock(pass)) {
        (void)PopViewport();
        return false;
    }
    if (target && clear) Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, 0xffffffffu);

    if (!mBlitGeometry && mRenderManager) {
        mBlitGeometry = mRenderManager->CreateGeometry(HStr("CRenderTargetBase::Blit"),
                                                       TResourceLoader(this, &CShaderRenderTarget::_CreateBlitGeo),
                                                       dtl::any(), true);
    }
    if (!mBlitGeometry) {
        EndBlock();
        (void)PopViewport();
        return false;
    }

    mWorld2Cam = world2cam;
    _eWrld2View();
    // Into a texture the quad is drawn as it is; on the screen it turns with
    // the display.
    mCam2View = _HasTextureTarget() ? _Identity4() : _GetRotation();
    _eWrld2View();

    // The blit owns the instance while it draws: it is given the quad.
    auto& drawn = const_cast<CShaderInstance&>(instance);
    if (!drawn.SetParam<TGeometryRef>(0, TGeometryRef(mBlitGeometry))) {
        EndBlock();
        (void)PopViewport();
        return false;
    }
    if (drawn.mDirty) drawn._Update(false, true);

    Commit(instance, GVec2<unsigned int>(0, 2), nullptr);
    EndBlock();
    (void)PopViewport();
    return true;
}

bool CShaderRenderTarget::Blit(const CTextureBase* texture)
{
    if (!texture || !mRenderManager) return false;
    if (!mBlitInstance) {
        const dtl::CRefPtrConst<CShader>& shader = mRenderManager->GetShader(HStr("Simple"));
        // GetShader falls back to another shader for an unknown name.
        if (!shader || !(shader->GetName() == HStr("Simple"))) return false;
        const dtl::CRefPtrConst<CShaderInstance> shared = shader->GetInstance(CPropTable());
        if (!shared) return false;
        mBlitInstance = shared->Clone();
        if (!mBlitInstance) return false;
        mBlitTextureSlot = mBlitInstance->Find(CPropDef(HStr("Texture"), PropTypeOf<TTextureRef>()));
        mBlitPass = mRenderManager->AddPass(HStr("DiffuseOpaque"));
    }
    if (mBlitTextureSlot < 0) return false;
    auto* instance = const_cast<CShaderInstance*>(mBlitInstance.get());
    if (!instance->SetParam<TTextureRef>(static_cast<std::uint32_t>(mBlitTextureSlot), TTextureRef(texture)))
        return false;
    // "Simple" tests and writes depth, and the quad lies at mid depth: left
    // to what the depth buffer holds, a copy would hide behind whatever was
    // drawn nearer, and a frame shown from its texture would hide behind the
    // previous one. A copy shows, so the depth is cleared first (colour and
    // stencil stay).
    if (Validate()) Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, 2);
    return Blit(*mBlitInstance, mBlitPass, nullptr, true, _Identity3x4());
}

bool CShaderRenderTarget::_CreateBlitGeo(CResource* resource, const dtl::any& /*argument*/)
{
    return BuildBlitGeometry(resource);
}

} // namespace qor::gal
