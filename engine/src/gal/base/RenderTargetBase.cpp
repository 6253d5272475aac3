#include "gal/base/RenderTargetBase.h"

#include <cstring>

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/stride_iterator.h"
#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/base/Hints.h"
#include "gal/base/RenderPrimitive.h"
#include "gal/base/StateManagerBase.h"
#include "gal/base/TextureBase.h"
#include "gal/base/ViewportStackBase.h"
#include "sal/display/DisplayBase.h"
#include "sal/display/IDisplay.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"
#include "vyn/stats.h"

namespace qor::gal {

bool bDelaySwap = false;
bool bRender2Texture = false;
bool bSwap = false;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

bool HintDelaySwap()
{
    static unsigned int sId = vyn::kStatInvalid;
    return ReadHint<bool>(sId, "gal_Hints", "DelaySwap", false);
}

bool HintRender2Texture()
{
    static unsigned int sId = vyn::kStatInvalid;
    return ReadHint<bool>(sId, "gal_Debug_Hints", "Render2Texture", false);
}

int HintRender2TextureScale()
{
    static unsigned int sId = vyn::kStatInvalid;
    return ReadHint<int>(sId, "gal_Debug_Hints", "Render2Texture_Scale", 1);
}

GMat4x4<float> Identity4()
{
    GMat4x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = m(3, 3) = 1.0f;
    return m;
}

GMat3x4<float> Identity3x4()
{
    GMat3x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = 1.0f;
    return m;
}

// The slot of a global of the render manager's table, added when absent.
std::int32_t AddGlobal(CRenderManager* manager, const CPropDef& def)
{
    if (!manager) return -1;
    const galGlobal global = manager->AddGlobal(def);
    return global.mSlot;
}

CPropDef MatrixGlobalDef(const char* name) { return CPropDef(HStr(name), PropPointerTypeOf<GMat4x4<float>>()); }

// The stored address of a pointer-kind global (the variable it shows).
void SetMatrixGlobal(CRenderManager* manager, std::int32_t slot, const GMat4x4<float>* matrix)
{
    if (!manager || slot < 0) return;
    ptable* table = manager->mGlobals.GetPTable();
    const auto i = static_cast<std::uint32_t>(slot);
    if (!table || i >= table->size() || !IsPropTypeOf<GMat4x4<float>>(table->mRaw.type(i))) return;
    std::memcpy(table->mRaw.slot(i), &matrix, sizeof matrix);
    table->mRaw.entry(i)->mFlags |= 1u;
}

const GMat4x4<float>* GetMatrixGlobal(CRenderManager* manager, std::int32_t slot)
{
    const ptable* table = manager ? manager->mGlobals.GetPTable() : nullptr;
    const auto i = static_cast<std::uint32_t>(slot);
    if (!table || slot < 0 || i >= table->size()) return nullptr;
    const GMat4x4<float>* matrix = nullptr;
    std::memcpy(&matrix, table->mRaw.slot(i), sizeof matrix);
    return matrix;
}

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
    geometry->Unlock(false);
    return true;
}

// The loader a blit quad keeps once its render target is gone: the same
// build without the target.
bool ReloadOrphanBlitGeometry(CResource* resource, const dtl::any&) { return BuildBlitGeometry(resource); }

} // namespace

CRenderTargetBase::CRenderTargetBase(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* states)
    : mViewportStack(stack), mRenderAPI(api), mRenderManager(api ? api->mRenderManager : nullptr),
      mStateManager(states), mWorld2Cam(Identity3x4()), mCam2View(Identity4()), mWorld2View(Identity4())
{
    mBatcher = vyn::mem::New<CGeometryBatcher>(this);

    // Shader programs read the camera matrices through these pointers, so
    // they always see the current values.
    SetMatrixGlobal(mRenderManager, AddGlobal(mRenderManager, MatrixGlobalDef("Cam2View")), &mCam2View);
    SetMatrixGlobal(mRenderManager, AddGlobal(mRenderManager, MatrixGlobalDef("World2View")), &mWorld2View);
    mFrameGlobal = AddGlobal(mRenderManager, CPropDef(HStr("Frame"), PropTypeOf<std::uint32_t>()));
    if (mFrameGlobal >= 0) {
        const std::uint32_t zero = 0;
        SetGlobalParam(galGlobal(mFrameGlobal, CPropDef()), &zero);
    }
}

CRenderTargetBase::~CRenderTargetBase()
{
    if (mBatcher) vyn::mem::Delete(mBatcher);
    mBatcher = nullptr;

    // Instances the blit drew keep the quad as their "Geometry" after this
    // target is gone, and its loader runs again at the next context loss:
    // leave it a loader that does not call into this object.
    if (mBlitGeometry && mBlitGeometry->GetLoader() == TResourceLoader(this, &CRenderTargetBase::_CreateBlitGeo)) {
        mBlitGeometry->SetLoader(
            dtl::static_delegate<bool(CResource*, const dtl::any&), &ReloadOrphanBlitGeometry>(), dtl::any());
    }
    mBlitInstance.reset();
    mBlitGeometry.reset();
    mBlitTextureSlot = -1;
    mBlitPass = galPass();

    // The globals point into this object: leave none dangling for a shader
    // drawn after it.
    if (mRenderManager) {
        for (const char* name : {"Cam2View", "World2View"}) {
            const std::int32_t slot = mRenderManager->FindGlobal(MatrixGlobalDef(name)).mSlot;
            const GMat4x4<float>* shown = GetMatrixGlobal(mRenderManager, slot);
            if (shown == &mCam2View || shown == &mWorld2View) SetMatrixGlobal(mRenderManager, slot, nullptr);
        }
    }

    mStateManager = nullptr;
    mRenderAPI = nullptr;
    mRenderManager = nullptr;
    mPass = galPass();
}

bool CRenderTargetBase::BeginRender()
{
    static const unsigned int sFrameGroup = vyn::Stats_GetGroupId(vyn::TStatName("gal_Frame"));
    vyn::Stats_ResetStats(sFrameGroup);

    if (bSwap) _SwapBuffers();

    bDelaySwap = HintDelaySwap();
    bRender2Texture = HintRender2Texture();

    sal::IDisplay* display = mRenderAPI ? mRenderAPI->mDisplay : nullptr;
    if (display) display->BeginRender();

    if (mViewportStack) mViewportStack->InvalidateTargets();

    if (mRenderManager && mFrameGlobal >= 0) {
        // The non-const access marks the entry modified.
        const auto slot = static_cast<std::uint32_t>(mFrameGlobal);
        if (auto* frame = static_cast<std::uint32_t*>(mRenderManager->mGlobals.GetValuePtr(slot))) ++*frame;
    }

    if (mStateManager) mStateManager->SetDefaults();

    bool ok = Validate();

    if (bRender2Texture && mRenderManager && mViewportStack) {
        int scale = HintRender2TextureScale();
        if (scale <= 0) scale = 1; // a scale the desktop set to 0 must not divide by 0
        int x, y;
        unsigned int w, h;
        float n, f;
        GetViewport(x, y, w, h, n, f);
        const float inv = 1.0f / static_cast<float>(scale);
        const auto tw = static_cast<unsigned int>(static_cast<float>(w) * inv);
        const auto th = static_cast<unsigned int>(static_cast<float>(h) * inv);
        CTextureBase* texture =
            mRenderManager->GetTarget(tw, th, HStr("R8G8B8A8"), EFilterType::Linear, EFilterType::Linear,
                                      EWrapType::Clamp, EWrapType::Clamp);
        if (texture && PushViewport()) {
            mFrameTexture = texture;
            SetColorTarget(texture);
            SetDepthTarget(nullptr);
            ok = Validate() && ok;
        } else if (texture) {
            mRenderManager->ReleaseTarget(texture);
        }
    }

    bSwap = true;
    return ok;
}

void CRenderTargetBase::EndRender(TDump* dump)
{
    if (dump && dump->mPixels) DumpColorBuffer(*dump);
    bDelaySwap = HintDelaySwap();
    if (!bDelaySwap) _SwapBuffers();
}

void CRenderTargetBase::_SwapBuffers()
{
    if (!bSwap) return;
    if (bRender2Texture && mFrameTexture && mViewportStack) {
        const CTextureBase* texture = mFrameTexture;
        mFrameTexture = nullptr;
        // The pool keeps the texture alive while the level lets it go.
        PopViewport();
        if (!mViewportStack->AreTargetsBound()) mViewportStack->Validate();
        // Without the blit the screen keeps its last picture; the frame is
        // still given back and presented, and the next one tries again.
        (void)Blit(texture);
        if (mRenderManager) mRenderManager->ReleaseTarget(texture);
    }
    sal::IDisplay* display = mRenderAPI ? mRenderAPI->mDisplay : nullptr;
    if (display) display->EndRender();
    bSwap = false;
}

bool CRenderTargetBase::SetVideoMode(unsigned int mode)
{
    int width = 0;
    int height = 0;
    sal::IDisplay* display = mRenderAPI ? mRenderAPI->mDisplay : nullptr;
    sal::IDisplay::EPixelFormat format = sal::IDisplay::ePixelFormatUnknown;
    if (display && display->GetVideoModeInfo(static_cast<int>(mode), width, height, format)) {
        if (mViewportStack) {
            mViewportStack->ResetStack(width > 0 ? static_cast<unsigned int>(width) : 0u,
                                       height > 0 ? static_cast<unsigned int>(height) : 0u);
        }
    }
    Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, 0xffff);
    return true;
}

std::uint32_t CRenderTargetBase::GetFrame() const
{
    if (!mRenderManager || mFrameGlobal < 0) return 0;
    const CPropTableConst& table = mRenderManager->mGlobals;
    const auto* frame = static_cast<const std::uint32_t*>(table.GetValuePtr(static_cast<std::uint32_t>(mFrameGlobal)));
    return frame ? *frame : 0;
}

bool CRenderTargetBase::BeginBlock(const galPass& pass)
{
    if (pass.mIndex == -1 || !mViewportStack) return false;
    if (!PushViewport()) return false;
    mPass = pass;
    if (mViewportStack->AreTargetsBound()) return true;
    if (mViewportStack->Validate() && mViewportStack->AreTargetsBound()) return true;
    PopViewport();
    mPass = galPass();
    return false;
}

void CRenderTargetBase::EndBlock()
{
    if (mPass.mIndex == -1) return;
    if (mBatcher) mBatcher->Commit();
    const TPixelMode defaults;
    if (mStateManager && mStateManager->mPixelMode.mID != defaults.mID) mStateManager->_SetPixelMode(defaults);
    PopViewport();
    mPass = galPass();
}

void CRenderTargetBase::Commit(const CRenderPrimitive& primitive, const GVec2<unsigned int>& range)
{
    if (mPass.mIndex == -1 || !mStateManager) return;
    // Unbound, the draw would use the previous draw's program and values.
    if (!primitive.Bind(mStateManager)) return;
    // A refused draw has recorded its reason in the render API's error.
    (void)primitive.Draw(static_cast<int>(range.x), static_cast<int>(range.y), this);
}

void CRenderTargetBase::Commit(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order)
{
    if (mPass.mIndex == -1 || !mBatcher) return;
    mBatcher->Add(primitive, id, order);
}

void CRenderTargetBase::Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range,
                               const GMat3x4<float>* object)
{
    if (mPass.mIndex < 0 || !mStateManager) return;
    const CShader* shader = instance.GetShader();
    const auto pass = static_cast<std::uint32_t>(mPass.mIndex);
    const std::int32_t variation = instance.GetPassVariation(pass);
    // An instance that is not drawn in this pass has nothing to draw with.
    if (!shader || variation < 0 || static_cast<std::uint32_t>(variation) >= shader->GetVariationCount()) return;
    dtl::typed_buffer::const_iterator data;
    if (!instance.GetPassCache(pass, data)) return;
    const CRenderPrimitive primitive(instance.GetParams(), data,
                                     shader->GetVariationAt(static_cast<std::uint32_t>(variation)), object,
                                     &mWorld2Cam, &mCam2View, NoSkin(), 0, nullptr);
    Commit(primitive, range);
}

void CRenderTargetBase::Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* object,
                               const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view,
                               const dtl::TBaseStrideIterator& skin, const char* data, unsigned int order)
{
    if (mPass.mIndex < 0 || !mBatcher) return;
    const CShader* shader = instance.GetShader();
    const auto pass = static_cast<std::uint32_t>(mPass.mIndex);
    const std::int32_t variation = instance.GetPassVariation(pass);
    if (!shader || variation < 0 || static_cast<std::uint32_t>(variation) >= shader->GetVariationCount()) return;
    dtl::typed_buffer::const_iterator cache;
    if (!instance.GetPassCache(pass, cache)) return;
    const CRenderPrimitive primitive(instance.GetParams(), cache,
                                     shader->GetVariationAt(static_cast<std::uint32_t>(variation)), object, world2cam,
                                     cam2view, skin, subset, data);
    const CShaderInstance::TPassIDs& ids = instance.GetPassIDs(pass);
    TBatchID id;
    id.mWord[0] = ids.first;
    id.mWord[1] = ids.second;
    mBatcher->Add(primitive, id, order);
}

bool CRenderTargetBase::Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target,
                             bool clear, const GMat3x4<float>& world2cam)
{
    if (!PushViewport()) return false;
    if (target) SetColorTarget(target);
    if (!BeginBlock(pass)) {
        PopViewport();
        return false;
    }
    if (target && clear) Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, 0xffffffffu);

    if (!mBlitGeometry && mRenderManager) {
        mBlitGeometry = mRenderManager->CreateGeometry(HStr("CRenderTargetBase::Blit"),
                                                       TResourceLoader(this, &CRenderTargetBase::_CreateBlitGeo),
                                                       dtl::any(), true);
    }
    if (!mBlitGeometry) {
        EndBlock();
        PopViewport();
        return false;
    }

    mWorld2Cam = world2cam;
    _eWrld2View();
    // Into a texture the quad is drawn as it is; on the screen it turns with
    // the display.
    mCam2View = _HasTextureTarget() ? Identity4() : _GetRotation();
    _eWrld2View();

    // The blit owns the instance while it draws: it is given the quad.
    auto& drawn = const_cast<CShaderInstance&>(instance);
    if (!drawn.SetParam<TGeometryRef>(0, TGeometryRef(mBlitGeometry))) {
        EndBlock();
        PopViewport();
        return false;
    }
    if (drawn.mDirty) drawn._Update(false, true);

    Commit(instance, GVec2<unsigned int>(0, 2), nullptr);
    EndBlock();
    PopViewport();
    return true;
}

bool CRenderTargetBase::Blit(const CTextureBase* texture)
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
    return Blit(*mBlitInstance, mBlitPass, nullptr, true, Identity3x4());
}

bool CRenderTargetBase::_CreateBlitGeo(CResource* resource, const dtl::any& /*argument*/)
{
    return BuildBlitGeometry(resource);
}

void CRenderTargetBase::_eWrld2View() { mWorld2View = Multiply(mCam2View, mWorld2Cam); }

void CRenderTargetBase::SetWorld2Cam(const GMat3x4<float>& world2cam)
{
    mWorld2Cam = world2cam;
    _eWrld2View();
}

bool CRenderTargetBase::_HasTextureTarget() const
{
    if (!mViewportStack) return false;
    const CViewportStackBase::TViewport& level = mViewportStack->Top();
    return level.mColorTarget || level.mDepthTarget;
}

GMat4x4<float> CRenderTargetBase::_GetRotation() const
{
    sal::IDisplay* display = mRenderAPI ? mRenderAPI->mDisplay : nullptr;
    // Only displays built on the display base know a rotation.
    const auto* base = dynamic_cast<const sal::CDisplayBase*>(display);
    return base ? base->GetRotationMatrix() : Identity4();
}

void CRenderTargetBase::SetCam2View(const GMat4x4<float>& cam2view)
{
    // Drawings to the screen turn with the device.
    mCam2View = _HasTextureTarget() ? cam2view : Multiply(_GetRotation(), cam2view);
    _eWrld2View();
}

void CRenderTargetBase::SetGlobalParam(const galGlobal& global, const void* value)
{
    if (global.mSlot < 0 || !mRenderManager || !value) return;
    CPropTable& table = mRenderManager->mGlobals;
    if (table.IsEmpty() && !table.MakeImp()) return;
    const auto slot = static_cast<std::uint32_t>(global.mSlot);
    const CPropType* type = table.GetType(slot);
    void* dst = table.GetValuePtr(slot); // marks the entry modified
    if (!type || !dst) return;           // a slot the table does not hold
    type->Copy(dst, value);
}

void CRenderTargetBase::SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth,
                                    float maxDepth)
{
    if (mViewportStack) mViewportStack->SetViewport(x, y, width, height, minDepth, maxDepth);
}

void CRenderTargetBase::GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& minDepth,
                                    float& maxDepth) const
{
    if (mViewportStack) {
        mViewportStack->GetViewport(x, y, width, height, minDepth, maxDepth);
    } else {
        x = y = 0;
        width = height = 0;
        minDepth = maxDepth = 0.0f;
    }
}

bool CRenderTargetBase::PushViewport() { return mViewportStack && mViewportStack->PushViewport(); }

bool CRenderTargetBase::PopViewport() { return mViewportStack && mViewportStack->PopViewport(); }

void CRenderTargetBase::ResetViewport(bool resetStack)
{
    if (mViewportStack) mViewportStack->ResetViewport(resetStack);
}

void CRenderTargetBase::SetColorTarget(const CTextureBase* texture)
{
    if (mViewportStack) mViewportStack->SetColorTarget(texture);
}

void CRenderTargetBase::SetDepthTarget(const CTextureBase* texture)
{
    if (mViewportStack) mViewportStack->SetDepthTarget(texture);
}

bool CRenderTargetBase::Validate()
{
    if (!mViewportStack) return false;
    if (mViewportStack->AreTargetsBound()) return true;
    mViewportStack->Validate();
    return mViewportStack->AreTargetsBound();
}

} // namespace qor::gal
