#include "gal/ShaderRenderTarget.h"

// The frame and the global shader parameters of the shader render target.

#include <cstring>

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/Hints.h"
#include "gal/base/StateManagerBase.h"
#include "gal/base/TextureBase.h"
#include "gal/base/ViewportStackBase.h"
#include "sal/display/DisplayBase.h"
#include "sal/display/IDisplay.h"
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

} // namespace

void CShaderRenderTarget::_PublishGlobals()
{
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

void CShaderRenderTarget::_WithdrawGlobals()
{
    // The globals point into this object: leave none dangling for a shader
    // drawn after it.
    if (!mRenderManager) return;
    for (const char* name : {"Cam2View", "World2View"}) {
        const std::int32_t slot = mRenderManager->FindGlobal(MatrixGlobalDef(name)).mSlot;
        const GMat4x4<float>* shown = GetMatrixGlobal(mRenderManager, slot);
        if (shown == &mCam2View || shown == &mWorld2View) SetMatrixGlobal(mRenderManager, slot, nullptr);
    }
}

bool CShaderRenderTarget::BeginRender()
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
        CTextureBase* texture = mRenderManager->GetTarget(tw, th, HStr("R8G8B8A8"), EFilterType::Linear,
                                                          EFilterType::Linear, EWrapType::Clamp, EWrapType::Clamp);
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

void CShaderRenderTarget::EndRender(TDump* dump)
{
    if (dump && dump->mPixels) DumpColorBuffer(*dump);
    bDelaySwap = HintDelaySwap();
    if (!bDelaySwap) _SwapBuffers();
}

bool CShaderRenderTarget::MaySkipDraws() const
{
    // A presentation still waiting (a delayed swap) or a frame drawn to a
    // texture first shows at a later begin: the picture then shown is this
    // frame's, so it must be drawn.
    return !bSwap && !HintDelaySwap() && !HintRender2Texture();
}

void CShaderRenderTarget::_SwapBuffers()
{
    if (!bSwap) return;
    if (bRender2Texture && mFrameTexture && mViewportStack) {
        const CTextureBase* texture = mFrameTexture;
        mFrameTexture = nullptr;
        // The pool keeps the texture alive while the level lets it go. The
        // screen's targets may refuse to bind; the blit then draws nothing,
        // which is all that can be done with a frame already drawn.
        (void)PopViewport();
        if (!mViewportStack->AreTargetsBound()) (void)mViewportStack->Validate();
        // Without the blit the screen keeps its last picture; the frame is
        // still given back and presented, and the next one tries again.
        (void)Blit(texture);
        if (mRenderManager) mRenderManager->ReleaseTarget(texture);
    }
    sal::IDisplay* display = mRenderAPI ? mRenderAPI->mDisplay : nullptr;
    if (display) display->EndRender();
    bSwap = false;
}

bool CShaderRenderTarget::SetVideoMode(unsigned int mode)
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

std::uint32_t CShaderRenderTarget::GetFrame() const
{
    if (!mRenderManager || mFrameGlobal < 0) return 0;
    const CPropTableConst& table = mRenderManager->mGlobals;
    const auto* frame = static_cast<const std::uint32_t*>(table.GetValuePtr(static_cast<std::uint32_t>(mFrameGlobal)));
    return frame ? *frame : 0;
}

GMat4x4<float> CShaderRenderTarget::_GetRotation() const
{
    sal::IDisplay* display = mRenderAPI ? mRenderAPI->mDisplay : nullptr;
    // Only displays built on the display base know a rotation.
    const auto* base = dynamic_cast<const sal::CDisplayBase*>(display);
    return base ? base->GetRotationMatrix() : _Identity4();
}

void CShaderRenderTarget::SetGlobalParam(const galGlobal& global, const void* value)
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

} // namespace qor::gal
