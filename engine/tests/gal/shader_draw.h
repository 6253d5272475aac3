#pragma once
// Drawing one triangle with a shader instance, for the pixel tests of the
// built-in shaders and of shader resources.
//
// Geometry buffers are not on the device yet, so the draw takes the least
// path there is: the variation of the pass gives the pixel mode (sent through
// the render target's state manager) and the program (GetProgram, as a
// render primitive asks for it); the test then feeds the program's
// attributes from client memory, its matrices as identities and its
// texture from the instance's "Texture" parameter, and draws three vertices.

#include <array>
#include <cstdint>

#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "sal/gles/gl.h"
#include "shader_fixture.h"

namespace shadertest {

// One vertex: position (x, y, z in clip space), texture coordinates, colour.
struct TVertex {
    float mPos[3];
    float mUV[2];
    float mColor[4];
};

class CDrawFixture : public CShaderFixture {
public:
    static constexpr int kSize = 32;

protected:
    void SetUp() override
    {
        CShaderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const auto& gl = qor::sal::gles::GL();
        gl.GenFramebuffers(1, &mFbo);
        gl.GenRenderbuffers(2, mRbo);
        gl.BindRenderbuffer(GL_RENDERBUFFER, mRbo[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
        gl.BindRenderbuffer(GL_RENDERBUFFER, mRbo[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mRbo[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mRbo[1]);
        ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.CheckFramebufferStatus(GL_FRAMEBUFFER));
    }
    void TearDown() override
    {
        if (mFbo) {
            const auto& gl = qor::sal::gles::GL();
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(1, &mFbo);
            gl.DeleteRenderbuffers(2, mRbo);
            mFbo = 0;
        }
        CShaderFixture::TearDown();
    }

    // Binds the test's framebuffer and clears colour and depth.
    void Clear(float r, float g, float b, float a)
    {
        const auto& gl = qor::sal::gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.Viewport(0, 0, kSize, kSize);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.DepthMask(GL_TRUE);
        gl.ClearColor(r, g, b, a);
        gl.ClearDepthf(1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // A 1 x 1 texture of the given bytes (R lowest).
    TTextureRef MakeTexture(std::uint32_t rgba)
    {
        return TTextureRef(
            mManager->CreateTexture(Name("Texel"),
                                    qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&),
                                                              &qor::gal::CRenderManager::LoadColoredTexture>(),
                                    qor::dtl::any(rgba), true));
    }

    // Draws the triangle with the variation the instance has in `pass`;
    // false when the instance is not in the pass or nothing could be drawn.
    bool Draw(const CShaderInstance& instance, std::uint32_t pass, const std::array<TVertex, 3>& vertices)
    {
        const CShader* shader = instance.GetShader();
        const std::int32_t d = instance.GetPassVariation(pass);
        if (!shader || d < 0) return false;
        const CVariation& variation = shader->GetVariationAt(static_cast<std::uint32_t>(d));
        qor::dtl::typed_buffer::const_iterator segment;
        if (!instance.GetPassCache(pass, segment)) return false;
        qor::gal::CStateManagerBase* states = mApi->GetRenderTarget()->mStateManager;
        const qor::gal::CProgramBase* base = nullptr;
        qor::dtl::typed_buffer::const_iterator data;
        if (!variation.GetProgram(instance.GetParams(), segment, qor::dtl::TBaseStrideIterator(),
                                  qor::dtl::TStrideConstIterator<unsigned char>(), states, base, data))
            return false;
        states->_SetPixelMode(variation.GetPixelMode());

        const auto& gl = qor::sal::gles::GL();
        const GLuint program = static_cast<const qor::gal::CProgram*>(base)->GetProgramName();
        gl.UseProgram(program);
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (const char* matrix : {"g_mWorld2View", "g_mObj2World"}) {
            const GLint at = gl.GetUniformLocation(program, matrix);
            if (at >= 0) gl.UniformMatrix4fv(at, 1, GL_FALSE, kIdentity);
        }
        const GLint sampler = gl.GetUniformLocation(program, "g_sTexture");
        if (sampler >= 0) {
            const int slot = instance.Find(qor::CPropDef(Name("Texture"), qor::PropTypeOf<TTextureRef>()));
            const TTextureRef* texture =
                slot >= 0
                    ? static_cast<const TTextureRef*>(instance.GetParams().mRaw.value(static_cast<std::uint32_t>(slot)))
                    : nullptr;
            gl.ActiveTexture(GL_TEXTURE0);
            states->mActiveTexture = 0;
            const auto* glTexture =
                texture && *texture ? static_cast<const qor::gal::CTexture*>(texture->get()) : nullptr;
            gl.BindTexture(GL_TEXTURE_2D, glTexture ? glTexture->GetGLName() : 0);
            gl.Uniform1i(sampler, 0);
        }
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        const struct {
            const char* mName;
            GLint mSize;
            const float* mData;
        } attributes[] = {
            {"g_vPosData", 3, vertices[0].mPos},
            {"g_vTexUV0Data", 2, vertices[0].mUV},
            {"g_vColor0Data", 4, vertices[0].mColor},
        };
        GLint used[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i) {
            used[i] = gl.GetAttribLocation(program, attributes[i].mName);
            if (used[i] < 0) continue;
            gl.EnableVertexAttribArray(static_cast<GLuint>(used[i]));
            gl.VertexAttribPointer(static_cast<GLuint>(used[i]), attributes[i].mSize, GL_FLOAT, GL_FALSE,
                                   sizeof(TVertex), attributes[i].mData);
        }
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        for (GLint at : used)
            if (at >= 0) gl.DisableVertexAttribArray(static_cast<GLuint>(at));
        // The state cache mirrors these; put the device back as it expects.
        gl.UseProgram(0);
        return gl.GetError() == GL_NO_ERROR;
    }

    static std::array<std::uint8_t, 4> Pixel(int x, int y)
    {
        std::array<std::uint8_t, 4> px{};
        qor::sal::gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // A triangle covering the whole target at depth z, in one colour and
    // with texture coordinates in the middle of the texel.
    static std::array<TVertex, 3> Triangle(float z, float r, float g, float b, float a)
    {
        return {TVertex{{-1.0f, -1.0f, z}, {0.5f, 0.5f}, {r, g, b, a}},
                TVertex{{3.0f, -1.0f, z}, {0.5f, 0.5f}, {r, g, b, a}},
                TVertex{{-1.0f, 3.0f, z}, {0.5f, 0.5f}, {r, g, b, a}}};
    }

    GLuint mFbo = 0;
    GLuint mRbo[2] = {0, 0};
};

} // namespace shadertest
