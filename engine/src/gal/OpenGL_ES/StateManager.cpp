/*
 * Sends render state to OpenGL ES and keeps a mirror of much of it, so that a request matching the
 * mirror costs no GL call. SetDefaults sends a full starting state and records it; after that the
 * pixel mode, texture, buffer and depth range setters compare with the mirror, send the difference
 * and update it. This holds only while changes to mirrored state pass through the manager. Live
 * managers are linked in a list, so that a texture name can be dropped from all their mirrors at
 * once.
 */
#include "gal/OpenGL_ES/StateManager.h"

#include "gal/RenderManager.h"
#include "gal/base/Hints.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "sal/gles/gl.h"
#include "vyn/stats.h"

namespace qor::gal::GLES {

// Indexed by the depth function of a pixel mode and also by the stencil function. The order is not
// that of the GL constants, which place GL_NOTEQUAL after GL_GREATER, so a GL value cannot be
// computed as GL_NEVER plus the index.
const GLenum CStateManager::sDepthFuncs[8] = {GL_NEVER,  GL_LESS,    GL_EQUAL,  GL_NOTEQUAL,
                                              GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_ALWAYS};

const GLenum CStateManager::sStencilOps[8] = {GL_KEEP,      GL_ZERO, GL_REPLACE,   GL_INCR,
                                              GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};

CStateManager* CStateManager::sLive = nullptr;

namespace {

// Table lookups by an enumeration read from a resource: a value outside the
// table sends nothing rather than reading past it.
bool InTable(std::uint32_t value) { return value < 8; }

bool DepthUntested(const TPixelMode& mode) { return mode.mDepthFunc == TPixelMode::Always && !mode.mDepthWrite; }

bool Force1x1Textures()
{
    static unsigned int sHint = vyn::kStatInvalid;
    return ReadHint<bool>(sHint, "gal_Debug_Hints", "Force1x1Textures", false);
}

// All four indices are checked before the first call, so a bad one never leaves new operations
// paired with an old function.
void SendStencilBoth(const TPixelMode::TStencilMode& s)
{
    if (!InTable(s.mStencilFail) || !InTable(s.mDepthFail) || !InTable(s.mDepthPass) || !InTable(s.mFunc)) return;
    const auto& gl = sal::gles::GL();
    gl.StencilOp(CStateManager::sStencilOps[s.mStencilFail], CStateManager::sStencilOps[s.mDepthFail],
                 CStateManager::sStencilOps[s.mDepthPass]);
    gl.StencilFunc(CStateManager::sDepthFuncs[s.mFunc], static_cast<GLint>(s.mValue), s.mMask);
}

void SendStencilFace(GLenum face, const TPixelMode::TStencilMode& s)
{
    if (!InTable(s.mStencilFail) || !InTable(s.mDepthFail) || !InTable(s.mDepthPass) || !InTable(s.mFunc)) return;
    const auto& gl = sal::gles::GL();
    gl.StencilOpSeparate(face, CStateManager::sStencilOps[s.mStencilFail], CStateManager::sStencilOps[s.mDepthFail],
                         CStateManager::sStencilOps[s.mDepthPass]);
    gl.StencilFuncSeparate(face, CStateManager::sDepthFuncs[s.mFunc], static_cast<GLint>(s.mValue), s.mMask);
}

} // namespace

CStateManager::CStateManager()
{
    // The new manager becomes the head of the list; the old head, if there is one, gets its back
    // link.
    mNextLive = sLive;
    if (sLive) sLive->mPrevLive = this;
    sLive = this;
}

// Unlinks in constant time. A manager without a predecessor is the head, so sLive moves on to its
// successor; otherwise ForgetTextureNameEverywhere would walk into a destroyed object.
CStateManager::~CStateManager()
{
    if (mPrevLive)
        mPrevLive->mNextLive = mNextLive;
    else
        sLive = mNextLive;
    if (mNextLive) mNextLive->mPrevLive = mPrevLive;
}

bool CStateManager::Init(CRenderTargetBase* target)
{
    if (!CStateManagerBase::Init(target)) return false;
    SetDefaults();
    return true;
}

GLuint CStateManager::GetWhiteTextureName() const
{
    CRenderManager* manager = mRenderTarget ? mRenderTarget->mRenderManager : nullptr;
    return manager ? TextureName(manager->GetWhiteTexture()) : 0;
}

GLuint CStateManager::GetErrorTextureName() const
{
    CRenderManager* manager = mRenderTarget ? mRenderTarget->mRenderManager : nullptr;
    return manager ? TextureName(manager->GetErrorTexture()) : 0;
}

// Sends without comparing, because the mirror says nothing reliable about the device until both
// have been set here.
void CStateManager::SetDefaults()
{
    const auto& gl = sal::gles::GL();

    // Units start with the error texture, the same one SetTexture substitutes for null. The name
    // is 0 when no render manager can be reached.
    const GLuint error = GetErrorTextureName();
    for (std::uint32_t i = 0; i < mTextures.size(); ++i) {
        mTextures[i] = TActiveTexture();
        gl.ActiveTexture(GL_TEXTURE0 + i);
        mTextures[i].mName = error;
        gl.BindTexture(GL_TEXTURE_2D, error);
    }
    // The loop leaves the last unit selected, so unit 0 is selected again to agree with
    // mActiveTexture.
    gl.ActiveTexture(GL_TEXTURE0);
    mActiveTexture = 0;

    Clear();

    // What is cached is what is sent: the default mode's depth function is
    // Less, so GL_LESS goes to the device. A mode asking for Less later is
    // then rightly not sent again.
    mPixelMode = TPixelMode();
    // From here to the stencil switch the calls spell out a default TPixelMode by hand.
    // _SetPixelMode sends only differences from that mode, so a default changed in one place alone
    // would leave device and mirror apart.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(sDepthFuncs[mPixelMode.mDepthFunc]);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.Disable(GL_STENCIL_TEST);

    SetFogParams(mFogParams);

    mDepthNear = 0.0f;
    mDepthFar = 1.0f;
    gl.DepthRangef(0.0f, 1.0f);

    // Written directly, since BindArrayBuffer and BindElementBuffer would skip the GL call if the
    // mirror already held 0.
    mElementArrayBuffer = 0;
    mArrayBuffer = 0;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    gl.FrontFace(GL_CCW);
}

// Not mirrored: each call reaches GL. Order 0 means clockwise front faces, any other value
// counter-clockwise.
void CStateManager::SetWindingOrder(unsigned int order) { sal::gles::GL().FrontFace(order == 0 ? GL_CW : GL_CCW); }

void CStateManager::SetColorWrites(bool on)
{
    const GLboolean b = on ? GL_TRUE : GL_FALSE;
    sal::gles::GL().ColorMask(b, b, b, b);
}

void CStateManager::_SetPixelMode(const TPixelMode& mode)
{
    const auto& gl = sal::gles::GL();
    // A reference, not a copy: the comparisons below need the old mode, so mPixelMode may be
    // assigned only at the very end.
    const TPixelMode& cached = mPixelMode;

    if (mode.mDepthWrite != cached.mDepthWrite) gl.DepthMask(mode.mDepthWrite ? GL_TRUE : GL_FALSE);
    if (mode.mDepthFunc != cached.mDepthFunc && InTable(mode.mDepthFunc)) gl.DepthFunc(sDepthFuncs[mode.mDepthFunc]);
    // A test that always passes and writes nothing leaves every pixel as
    // without a test (stencil included: the depth test counts as passed),
    // but a device that tests still reads the depth buffer for every pixel:
    // such a mode draws with the test off.
    const bool untested = DepthUntested(mode);
    // Always with depth writes on keeps the test enabled, because GL writes no depth while the
    // test is disabled.
    if (untested != DepthUntested(cached)) {
        if (untested)
            gl.Disable(GL_DEPTH_TEST);
        else
            gl.Enable(GL_DEPTH_TEST);
    }

    // With source 0.8, source alpha 0.25 and destination 0.4, Modulate gives 0.2 + 0.3 = 0.5,
    // Additive 0.2 + 0.4 = 0.6, and Burn 0.32 + 0.4 = 0.72. An unknown mode sends nothing.
    if (mode.mBlendMode != cached.mBlendMode) {
        switch (mode.mBlendMode) {
        case TPixelMode::Modulate:
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case TPixelMode::Additive:
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case TPixelMode::Burn:
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_DST_COLOR, GL_ONE);
            break;
        case TPixelMode::None: gl.Disable(GL_BLEND); break;
        default: break;
        }
    }

    if (mode.mCullFace != cached.mCullFace) {
        switch (mode.mCullFace) {
        case TPixelMode::Back:
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_BACK);
            break;
        case TPixelMode::Front:
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_FRONT);
            break;
        case TPixelMode::FrontAndBack:
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_FRONT_AND_BACK);
            break;
        case TPixelMode::CullNone:
            gl.Disable(GL_CULL_FACE);
            gl.CullFace(GL_BACK);
            break;
        default: break;
        }
    }

    if (mode.mStencilEnabled != cached.mStencilEnabled) {
        if (mode.mStencilEnabled)
            gl.Enable(GL_STENCIL_TEST);
        else
            gl.Disable(GL_STENCIL_TEST);
    }

    // Stencil settings are sent only while the test is on, yet the mirror records them even when
    // it is off. Equal settings therefore prove nothing unless the test was already on, hence
    // wasOn.
    if (mode.mStencilEnabled) {
        const bool wasOn = cached.mStencilEnabled;
        const bool frontSame = mode.mFrontStencil == cached.mFrontStencil;
        const bool backSame = mode.mBackStencil == cached.mBackStencil;
        // Both faces are compared: a change confined to the back face must
        // reach the device too.
        if (!(wasOn && frontSame && backSame)) {
            // The calls without a face argument set front and back together, which saves two GL
            // calls when both agree.
            if (mode.mFrontStencil == mode.mBackStencil) {
                SendStencilBoth(mode.mFrontStencil);
            } else {
                SendStencilFace(GL_FRONT, mode.mFrontStencil);
                SendStencilFace(GL_BACK, mode.mBackStencil);
            }
        }
    }

    mPixelMode = mode;
}

// SetTexture works on the unit chosen here, so this comes first. A unit outside the mirror is
// refused and changes nothing.
bool CStateManager::SetActiveTexture(std::uint32_t unit)
{
    if (unit >= mTextures.size()) return false;
    if (unit != mActiveTexture) {
        mActiveTexture = unit;
        sal::gles::GL().ActiveTexture(GL_TEXTURE0 + unit);
    }
    return true;
}

void CStateManager::SetTexture(const CTextureBase* texture)
{
    // The debug hint wins over the caller's texture, even a valid one; the error texture stands in
    // only for null.
    CRenderManager* manager = mRenderTarget ? mRenderTarget->mRenderManager : nullptr;
    if (manager) {
        if (Force1x1Textures())
            texture = manager->GetWhiteTexture();
        else if (!texture)
            texture = manager->GetErrorTexture();
    }
    // A unit the mirror does not hold is never selected through it; guard
    // anyway so that no record outside the table is touched.
    if (mActiveTexture >= mTextures.size()) return;
    TActiveTexture& record = mTextures[mActiveTexture];
    const GLuint name = TextureName(texture);
    // Comparing names is enough: a GL texture object keeps the target it was first bound to.
    if (record.mName == name) return;
    record.mName = name;
    record.mTarget = TextureTarget(texture);
    sal::gles::GL().BindTexture(record.mTarget, name);
}

void CStateManager::BindArrayBuffer(GLuint name)
{
    if (name == mArrayBuffer) return;
    mArrayBuffer = name;
    sal::gles::GL().BindBuffer(GL_ARRAY_BUFFER, name);
}

void CStateManager::BindElementBuffer(GLuint name)
{
    if (name == mElementArrayBuffer) return;
    mElementArrayBuffer = name;
    sal::gles::GL().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
}

// Compares exactly and records the values as passed; GL itself clamps them to 0..1.
void CStateManager::SetDepthRange(float nearValue, float farValue)
{
    if (nearValue == mDepthNear && farValue == mDepthFar) return;
    mDepthNear = nearValue;
    mDepthFar = farValue;
    sal::gles::GL().DepthRangef(nearValue, farValue);
}

// GL may hand a deleted name out again. A record still holding it would make SetTexture take the
// new texture for bound and skip the bind.
void CStateManager::ForgetTextureName(GLuint name)
{
    if (name == 0) return;
    for (TActiveTexture& record : mTextures) {
        if (record.mName == name) record = TActiveTexture();
    }
}

void CStateManager::ForgetTextureNameEverywhere(GLuint name)
{
    for (CStateManager* m = sLive; m; m = m->mNextLive) m->ForgetTextureName(name);
}

} // namespace qor::gal::GLES
