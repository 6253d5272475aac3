#pragma once
// The OpenGL ES state cache: mirrors the device state that changes between
// draws (pixel mode, texture per unit, active unit, buffer bindings, depth
// range) and sends a change only when it differs from the mirrored value.
//
// Everything goes through the GL dispatch table. Main thread only, with the
// graphics context current.

#include <cstdint>

#include <GLES2/gl2.h>

#include "dtl/vector.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "gal/base/StateManagerBase.h"

namespace qor::gal {
class CTextureBase;
}

namespace qor::gal::GLES {

class CStateManager : public CStateManagerBase {
public:
    // The mirror of one texture unit.
    struct TActiveTexture {
        GLuint mName = 0;
        GLenum mTarget = GL_TEXTURE_2D;
    };

    // Compare functions by TPixelMode::EFunction (depth and stencil alike).
    static const GLenum sDepthFuncs[8];
    // Stencil operations by TPixelMode::EOperation.
    static const GLenum sStencilOps[8];
    // Texture units mirrored (and usable).
    static constexpr std::uint32_t kTextureUnits = 8;

    CStateManager();
    ~CStateManager() override;

    // The base's Init, then SetDefaults (the virtual one); true.
    bool Init(CRenderTargetBase* target) override;
    // Puts the device and the mirror into the default state: every unit bound
    // to the error texture, unit 0 active, no buffers, the default pixel mode
    // sent as cached (depth function GL_LESS), fog parameters published, depth
    // range 0 to 1, no buffer objects bound, counter-clockwise front faces.
    void SetDefaults() override;
    // glFrontFace(GL_CW) for 0, GL_CCW otherwise; not cached.
    void SetWindingOrder(unsigned int order) override;
    // glColorMask with all four channels on or off; the GL entry points
    // drop a mask that is already set.
    void SetColorWrites(bool on) override;
    // Sends the fields that differ from the cached mode (depth write and
    // function, blending, culling, stencil of both faces), then caches it.
    void _SetPixelMode(const TPixelMode& mode) override;

    // Binds the texture on the active unit unless the unit has it already.
    // Null binds the error texture; with the hint "Force1x1Textures" every
    // texture binds as the white texture.
    void SetTexture(const CTextureBase* texture);
    // Selects a texture unit (glActiveTexture only when it changes). False,
    // nothing sent, for a unit beyond kTextureUnits.
    [[nodiscard]] bool SetActiveTexture(std::uint32_t unit);
    // Cached glBindBuffer of the two buffer targets.
    void BindArrayBuffer(GLuint name);
    void BindElementBuffer(GLuint name);
    // Cached glDepthRangef.
    void SetDepthRange(float nearValue, float farValue);

    // A texture name was deleted: every unit mirroring it forgets it, so a
    // texture that later gets the same name is bound again.
    void ForgetTextureName(GLuint name);

    // GL names of the render manager's white and error textures; 0 without a
    // render manager or texture.
    GLuint GetWhiteTextureName() const;
    GLuint GetErrorTextureName() const;

    dtl::vector<TActiveTexture> mTextures;
    float mDepthNear = 0.0f;
    float mDepthFar = 1.0f;
    GLuint mElementArrayBuffer = 0;
    GLuint mArrayBuffer = 0;

    // Every live state manager, for ForgetTextureName from texture code that
    // does not know its render target.
    static void ForgetTextureNameEverywhere(GLuint name);

private:
    CStateManager* mNextLive = nullptr;
    CStateManager* mPrevLive = nullptr;
    static CStateManager* sLive;
};

} // namespace qor::gal::GLES
