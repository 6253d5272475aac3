// The real table drops calls that set what the context already holds. Model
// test: random sequences of state changes, drawn from small pools so that
// the same value comes again often, must leave the context in the state the
// calls ask for, as read back from GL, also across deletions, relinks and a
// lost context.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>

#include "GLTestContext.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"

namespace {

using qor::sal::gles::GL;

// OpenGL ES 2 guarantees at least eight combined texture units and eight vertex attributes, so
// these counts are valid on any conforming context.
constexpr int kUnits = 8;
constexpr int kAttribs = 4;

// Each uniform takes part in the result. A linker may drop an unused one, and its location would
// then be -1, which MakeObjects rejects.
const char* const kVertex = "attribute vec4 aPos;\n"
                            "uniform mat4 uMatrix;\n"
                            "uniform float uScale;\n"
                            "void main() { gl_Position = uMatrix * aPos * uScale; }\n";
const char* const kFragment = "precision mediump float;\n"
                              "uniform vec4 uColour;\n"
                              "uniform sampler2D uTex;\n"
                              "void main() { gl_FragColor = uColour * texture2D(uTex, vec2(0.5)); }\n";

// The state the calls asked for.
struct TModel {
    // The index of the active unit, without GL_TEXTURE0 added. The initial values here do not
    // matter for the comparison, since the tests start from a model filled by Read.
    GLint mUnit = 0;
    // By unit, then kind: [0] is the 2D texture and [1] the cube map. A unit holds both at once,
    // so binding one must not disturb the other.
    GLint mTextures[kUnits][2] = {};
    GLint mArrayBuffer = 0, mElementBuffer = 0;
    GLint mProgram = 0;
    std::map<GLenum, bool> mCaps;
    std::array<GLint, 4> mViewport{}, mScissor{};
    GLboolean mDepthMask = GL_TRUE;
    GLint mDepthFunc = GL_LESS;
    std::array<GLboolean, 4> mColourMask{};
    // In the order source RGB, destination RGB, source alpha, destination alpha, the order in
    // which Read fills it.
    std::array<GLint, 4> mBlend{};
    GLint mCull = GL_BACK, mFront = GL_CCW;
    std::array<GLfloat, 2> mRange{};
    struct TAttrib {
        // mBuffer is the array buffer that was bound when the pointer was set. Binding another
        // array buffer later does not change it, so it is kept apart from mArrayBuffer.
        GLint mEnabled = 0, mSize = 4, mType = GL_FLOAT, mNormalized = 0, mStride = 0, mBuffer = 0;
        // A byte offset into mBuffer, or an address in client memory when mBuffer is 0.
        void* mPointer = nullptr;
    } mAttribs[kAttribs];
    // Uniform values belong to a program, not to the context, so they stay when another program is
    // made current. Each value takes 16 floats, enough for the matrix; shorter ones are padded
    // with zeros, and the sampler's unit is stored as a float in the first place.
    std::map<std::pair<GLuint, GLint>, std::array<GLfloat, 16>> mUniforms; // program, location
};

// GL_DITHER is on in a new context while the others are off, so a table that assumed everything
// starts disabled would be caught.
const GLenum kCaps[] = {GL_BLEND,        GL_CULL_FACE,           GL_DEPTH_TEST, GL_SCISSOR_TEST,
                        GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_DITHER};

class GLStateShadowTest : public qortest::CGLTest {
protected:
    struct TProgram {
        // Zero means not created yet; Read skips such an entry.
        GLuint mName = 0;
        GLint mColour = -1, mMatrix = -1, mScale = -1, mTex = -1;
    };

    void MakeObjects()
    {
        // Needs a current context. The ASSERTs here end only this method, not the test that calls
        // it. Run again after a context is made anew, it replaces the names of the old one.
        const auto& gl = GL();
        gl.GenTextures(4, mTex2D.data());
        gl.GenTextures(2, mTexCube.data());
        gl.GenBuffers(3, mBuffers.data());
        // A texture takes its kind when first bound.
        for (GLuint t : mTex2D) gl.BindTexture(GL_TEXTURE_2D, t);
        for (GLuint t : mTexCube) gl.BindTexture(GL_TEXTURE_CUBE_MAP, t);
        // Both kinds are unbound again, so the objects exist but no texture is left bound on the
        // active unit.
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
        for (TProgram& p : mPrograms) {
            p.mName = gl.CreateProgram();
            for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
                const GLuint s = gl.CreateShader(kind);
                gl.ShaderSource(s, 1, &text, nullptr);
                gl.CompileShader(s);
                gl.AttachShader(p.mName, s);
                // A shader that is attached is only marked for deletion and lives on with its
                // program. That is what lets the tests link the same program again later without
                // compiling anything.
                gl.DeleteShader(s);
            }
            gl.LinkProgram(p.mName);
            GLint linked = 0;
            gl.GetProgramiv(p.mName, GL_LINK_STATUS, &linked);
            ASSERT_EQ(GL_TRUE, linked);
            // The locations are looked up once; the tests go on using them after linking the same
            // shaders again.
            p.mColour = gl.GetUniformLocation(p.mName, "uColour");
            p.mMatrix = gl.GetUniformLocation(p.mName, "uMatrix");
            p.mScale = gl.GetUniformLocation(p.mName, "uScale");
            p.mTex = gl.GetUniformLocation(p.mName, "uTex");
            ASSERT_GE(p.mColour, 0);
            ASSERT_GE(p.mMatrix, 0);
            ASSERT_GE(p.mScale, 0);
            ASSERT_GE(p.mTex, 0);
        }
    }

    // The model taken from the context as it is now.
    static TModel Read(const std::array<TProgram, 2>& programs)
    {
        const auto& gl = GL();
        TModel m;
        GLint active = 0;
        // The texture binding queries answer for the active unit only, so the loop below has to
        // select each unit in turn. The unit found here is selected again afterwards; without
        // that, reading would itself change the state under test and the next bind would land on
        // the last unit.
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
        m.mUnit = active - GL_TEXTURE0;
        for (int u = 0; u < kUnits; ++u) {
            gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
            gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &m.mTextures[u][0]);
            gl.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &m.mTextures[u][1]);
        }
        gl.ActiveTexture(static_cast<GLenum>(active));
        gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &m.mArrayBuffer);
        gl.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &m.mElementBuffer);
        gl.GetIntegerv(GL_CURRENT_PROGRAM, &m.mProgram);
        for (GLenum cap : kCaps) m.mCaps[cap] = gl.IsEnabled(cap) == GL_TRUE;
        gl.GetIntegerv(GL_VIEWPORT, m.mViewport.data());
        gl.GetIntegerv(GL_SCISSOR_BOX, m.mScissor.data());
        gl.GetBooleanv(GL_DEPTH_WRITEMASK, &m.mDepthMask);
        gl.GetIntegerv(GL_DEPTH_FUNC, &m.mDepthFunc);
        gl.GetBooleanv(GL_COLOR_WRITEMASK, m.mColourMask.data());
        gl.GetIntegerv(GL_BLEND_SRC_RGB, &m.mBlend[0]);
        gl.GetIntegerv(GL_BLEND_DST_RGB, &m.mBlend[1]);
        gl.GetIntegerv(GL_BLEND_SRC_ALPHA, &m.mBlend[2]);
        gl.GetIntegerv(GL_BLEND_DST_ALPHA, &m.mBlend[3]);
        gl.GetIntegerv(GL_CULL_FACE_MODE, &m.mCull);
        gl.GetIntegerv(GL_FRONT_FACE, &m.mFront);
        gl.GetFloatv(GL_DEPTH_RANGE, m.mRange.data());
        for (int a = 0; a < kAttribs; ++a) {
            auto& at = m.mAttribs[a];
            const auto i = static_cast<GLuint>(a);
            // Attribute state is queried per index, including the buffer each pointer was set
            // from, which may differ from the array buffer bound now.
            gl.GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &at.mEnabled);
            gl.GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &at.mSize);
            gl.GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &at.mType);
            gl.GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &at.mNormalized);
            gl.GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &at.mStride);
            gl.GetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &at.mBuffer);
            gl.GetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &at.mPointer);
        }
        for (const TProgram& p : programs) {
            if (!p.mName) continue;
            for (GLint loc : {p.mColour, p.mMatrix, p.mScale}) {
                // The query writes only as many floats as the uniform has: 4 for the colour, 16
                // for the matrix, 1 for the scale. The zeros set here fill the rest and match the
                // padding RandomStep uses.
                std::array<GLfloat, 16> v{};
                gl.GetUniformfv(p.mName, loc, v.data());
                m.mUniforms[{p.mName, loc}] = v;
            }
            std::array<GLfloat, 16> v{};
            GLint unit = 0;
            // The sampler is read as an integer and converted, so that it fits the same map as the
            // float uniforms.
            gl.GetUniformiv(p.mName, p.mTex, &unit);
            v[0] = static_cast<GLfloat>(unit);
            m.mUniforms[{p.mName, p.mTex}] = v;
        }
        return m;
    }

    void ExpectMatches(const TModel& want, int step)
    {
        // The whole state is compared, not just what the last step touched, so a call that changed
        // something else by mistake is found at the step where it happened. The checks do not stop
        // at the first difference; the callers look at HasFailure.
        const TModel got = Read(mPrograms);
        SCOPED_TRACE(testing::Message() << "after step " << step);
        EXPECT_EQ(want.mUnit, got.mUnit);
        for (int u = 0; u < kUnits; ++u) {
            EXPECT_EQ(want.mTextures[u][0], got.mTextures[u][0]) << "2D texture of unit " << u;
            EXPECT_EQ(want.mTextures[u][1], got.mTextures[u][1]) << "cube map of unit " << u;
        }
        EXPECT_EQ(want.mArrayBuffer, got.mArrayBuffer);
        EXPECT_EQ(want.mElementBuffer, got.mElementBuffer);
        EXPECT_EQ(want.mProgram, got.mProgram);
        EXPECT_EQ(want.mCaps, got.mCaps);
        EXPECT_EQ(want.mViewport, got.mViewport);
        EXPECT_EQ(want.mScissor, got.mScissor);
        EXPECT_EQ(want.mDepthMask, got.mDepthMask);
        EXPECT_EQ(want.mDepthFunc, got.mDepthFunc);
        EXPECT_EQ(want.mColourMask, got.mColourMask);
        EXPECT_EQ(want.mBlend, got.mBlend);
        EXPECT_EQ(want.mCull, got.mCull);
        EXPECT_EQ(want.mFront, got.mFront);
        // Exact comparison works for the floats because the values used, such as 0.25 and 1, have
        // exact binary forms.
        EXPECT_EQ(want.mRange, got.mRange);
        for (int a = 0; a < kAttribs; ++a) {
            const auto& w = want.mAttribs[a];
            const auto& g = got.mAttribs[a];
            EXPECT_EQ(w.mEnabled, g.mEnabled) << "attribute " << a;
            EXPECT_EQ(w.mSize, g.mSize) << "attribute " << a;
            EXPECT_EQ(w.mType, g.mType) << "attribute " << a;
            EXPECT_EQ(w.mNormalized, g.mNormalized) << "attribute " << a;
            EXPECT_EQ(w.mStride, g.mStride) << "attribute " << a;
            EXPECT_EQ(w.mBuffer, g.mBuffer) << "attribute " << a;
            EXPECT_EQ(w.mPointer, g.mPointer) << "attribute " << a;
        }
        // Floats compare by value here, so -0.0 and 0.0 count as equal: setting one over the other
        // passes whether or not the call reached the context.
        EXPECT_EQ(want.mUniforms, got.mUniforms);
    }

    // One random change, made through the real table and noted in the model.
    void RandomStep(std::mt19937& rng, TModel& m)
    {
        const auto& gl = GL();
        // Gives 0 to n - 1. The output of mt19937 is fixed by the standard while that of the
        // library's distributions is not, so taking the remainder directly keeps a seed's sequence
        // repeatable.
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // The last entry equals 0.0f in a comparison but differs in its bits, which covers tables
        // that compare either way.
        static const GLfloat kValues[] = {0.0f, 0.25f, 1.0f, -0.0f};
        // Values 0 to 16 have their own cases and 17 falls to the default, the attribute pointer.
        switch (pick(18)) {
        case 0: {
            m.mUnit = pick(kUnits);
            gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + m.mUnit));
            break;
        }
        case 1: {
            // Zero, which unbinds, comes up one time in three; otherwise one of the four textures
            // is taken.
            const GLuint t = pick(3) == 0 ? 0 : mTex2D[static_cast<std::size_t>(pick(4))];
            gl.BindTexture(GL_TEXTURE_2D, t);
            // A bind acts on the active unit, so a wrong idea of that unit would show as a texture
            // in the wrong slot.
            m.mTextures[m.mUnit][0] = static_cast<GLint>(t);
            break;
        }
        case 2: {
            const GLuint t = pick(3) == 0 ? 0 : mTexCube[static_cast<std::size_t>(pick(2))];
            gl.BindTexture(GL_TEXTURE_CUBE_MAP, t);
            m.mTextures[m.mUnit][1] = static_cast<GLint>(t);
            break;
        }
        case 3: {
            // A texture deleted: its bindings fall back to zero. Its name is
            // used again (binding an unused name makes a new texture).
            const GLuint t = mTex2D[static_cast<std::size_t>(pick(4))];
            // The name may have been deleted before and not bound since; GL ignores such names
            // without an error, so no check is needed.
            gl.DeleteTextures(1, &t);
            // Deleting unbinds the texture from every unit, not just the active one. Only slot 0
            // can hold it, because these names are bound as 2D textures only.
            for (auto& unit : m.mTextures)
                if (unit[0] == static_cast<GLint>(t)) unit[0] = 0;
            break;
        }
        case 4: {
            const bool elements = pick(2) == 0;
            const GLuint b = pick(3) == 0 ? 0 : mBuffers[static_cast<std::size_t>(pick(3))];
            // The attributes in the model stay as they are: a bind only decides which buffer the
            // next VertexAttribPointer will take.
            gl.BindBuffer(elements ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, b);
            (elements ? m.mElementBuffer : m.mArrayBuffer) = static_cast<GLint>(b);
            break;
        }
        case 5: {
            // A buffer deleted, its name used again later, as for textures.
            const GLuint b = mBuffers[static_cast<std::size_t>(pick(3))];
            gl.DeleteBuffers(1, &b);
            const auto gone = static_cast<GLint>(b);
            if (m.mArrayBuffer == gone) m.mArrayBuffer = 0;
            if (m.mElementBuffer == gone) m.mElementBuffer = 0;
            // An attribute loses its buffer too, but keeps its size, type, stride and pointer, so
            // only mBuffer changes.
            for (auto& a : m.mAttribs)
                if (a.mBuffer == gone) a.mBuffer = 0;
            break;
        }
        case 6: {
            // Program 0 is in the pool, so the uniform step may find no program current.
            const GLuint p = pick(3) == 0 ? 0 : mPrograms[static_cast<std::size_t>(pick(2))].mName;
            gl.UseProgram(p);
            m.mProgram = static_cast<GLint>(p);
            break;
        }
        case 7: {
            // Relinking sets the program's uniforms back to zero.
            const TProgram& p = mPrograms[static_cast<std::size_t>(pick(2))];
            // A successful link leaves the program current if it was, so mProgram does not change.
            gl.LinkProgram(p.mName);
            // This covers each of the program's uniforms, the sampler's unit among them, and
            // leaves the other program's values alone.
            for (auto& [key, value] : m.mUniforms)
                if (key.first == p.mName) value.fill(0.0f);
            break;
        }
        case 8: {
            // Setting a uniform with no current program is a GL error, and the test expects none
            // at the end, so the step does nothing.
            if (m.mProgram == 0) break;
            // Locations are valid only for their own program, so they must come from the one that
            // is current.
            const TProgram& p = mPrograms[0].mName == static_cast<GLuint>(m.mProgram) ? mPrograms[0] : mPrograms[1];
            std::array<GLfloat, 16> v{};
            const int which = pick(4);
            if (which == 0) {
                for (int k = 0; k < 4; ++k) v[static_cast<std::size_t>(k)] = kValues[pick(4)];
                gl.Uniform4fv(p.mColour, 1, v.data());
                m.mUniforms[{p.mName, p.mColour}] = v;
            } else if (which == 1) {
                const GLfloat s = kValues[pick(4)];
                // Indices 0, 5, 10 and 15 are the diagonal and get 1, the rest s: s = 0 gives the
                // identity and s = 1 a matrix of ones. The matrices therefore differ off the
                // diagonal only, which a comparison of the first element alone would miss.
                for (int k = 0; k < 16; ++k) v[static_cast<std::size_t>(k)] = k % 5 == 0 ? 1.0f : s;
                gl.UniformMatrix4fv(p.mMatrix, 1, GL_FALSE, v.data());
                m.mUniforms[{p.mName, p.mMatrix}] = v;
            } else if (which == 2) {
                v[0] = kValues[pick(4)];
                gl.Uniform1f(p.mScale, v[0]);
                m.mUniforms[{p.mName, p.mScale}] = v;
            } else {
                // A sampler takes a unit index, not a GL_TEXTURE0 value, and must be set through
                // the integer call.
                const GLint unit = pick(kUnits);
                gl.Uniform1i(p.mTex, unit);
                v[0] = static_cast<GLfloat>(unit);
                m.mUniforms[{p.mName, p.mTex}] = v;
            }
            break;
        }
        case 9: {
            const GLenum cap = kCaps[pick(static_cast<int>(std::size(kCaps)))];
            const bool on = pick(2) == 0;
            if (on)
                gl.Enable(cap);
            else
                gl.Disable(cap);
            m.mCaps[cap] = on;
            break;
        }
        case 10:
        case 11: {
            // The box starts at x = 0 or 8 and is 64 or 32 wide, so there are four boxes and
            // repeats come often. Viewport and scissor draw from the same four, which would show
            // one being taken for the other.
            const std::array<GLint, 4> r{pick(2) * 8, 0, 64 - pick(2) * 32, 64};
            if (pick(2) == 0) {
                gl.Viewport(r[0], r[1], r[2], r[3]);
                m.mViewport = r;
            } else {
                gl.Scissor(r[0], r[1], r[2], r[3]);
                m.mScissor = r;
            }
            break;
        }
        case 12: {
            m.mDepthMask = static_cast<GLboolean>(pick(2));
            gl.DepthMask(m.mDepthMask);
            m.mDepthFunc = pick(2) == 0 ? GL_LESS : GL_ALWAYS;
            gl.DepthFunc(static_cast<GLenum>(m.mDepthFunc));
            break;
        }
        case 13: {
            const GLenum f[] = {GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
            const GLenum s = f[pick(4)], d = f[pick(4)];
            if (pick(2) == 0) {
                gl.BlendFunc(s, d);
                // BlendFunc sets colour and alpha factors alike, so it fills all four values.
                // BlendFunc(GL_ONE, d) and BlendFuncSeparate(GL_ONE, d, GL_ONE, d) mean the same
                // state, so the two calls must share what is remembered.
                m.mBlend = {static_cast<GLint>(s), static_cast<GLint>(d), static_cast<GLint>(s), static_cast<GLint>(d)};
            } else {
                gl.BlendFuncSeparate(s, d, GL_ONE, d);
                m.mBlend = {static_cast<GLint>(s), static_cast<GLint>(d), GL_ONE, static_cast<GLint>(d)};
            }
            break;
        }
        case 14: {
            const GLenum c[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
            m.mCull = static_cast<GLint>(c[pick(3)]);
            gl.CullFace(static_cast<GLenum>(m.mCull));
            m.mFront = pick(2) == 0 ? GL_CW : GL_CCW;
            gl.FrontFace(static_cast<GLenum>(m.mFront));
            break;
        }
        case 15: {
            // Red and blue vary while green and alpha stay on, giving four masks.
            m.mColourMask = {static_cast<GLboolean>(pick(2)), GL_TRUE, static_cast<GLboolean>(pick(2)), GL_TRUE};
            gl.ColorMask(m.mColourMask[0], m.mColourMask[1], m.mColourMask[2], m.mColourMask[3]);
            // The near value is one of 0, 0.25 and 1; picking from three leaves out the negative
            // zero.
            m.mRange = {kValues[pick(3)], 1.0f};
            gl.DepthRangef(m.mRange[0], m.mRange[1]);
            break;
        }
        case 16: {
            const int a = pick(kAttribs);
            const bool on = pick(2) == 0;
            if (on)
                gl.EnableVertexAttribArray(static_cast<GLuint>(a));
            else
                gl.DisableVertexAttribArray(static_cast<GLuint>(a));
            m.mAttribs[a].mEnabled = on;
            break;
        }
        default: {
            // From the array buffer bound now, or from memory when none is.
            const int a = pick(kAttribs);
            auto& at = m.mAttribs[a];
            // Three or four components, as floats or bytes. Only bytes are ever normalized here,
            // and the stride is 0 or 16.
            at.mSize = 3 + pick(2);
            at.mType = pick(2) == 0 ? GL_FLOAT : GL_UNSIGNED_BYTE;
            at.mNormalized = at.mType == GL_UNSIGNED_BYTE ? pick(2) : 0;
            at.mStride = 16 * pick(2);
            // The buffer is captured at this call. The same arguments after another buffer was
            // bound are therefore a different state, and such a call must not be dropped as a
            // repeat.
            at.mBuffer = m.mArrayBuffer;
            // With a buffer bound the pointer is an offset of 0 or 4 bytes, otherwise an address
            // in mClient. No test here draws, so neither is read through.
            at.mPointer = m.mArrayBuffer ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(4 * pick(2)))
                                         : static_cast<void*>(mClient + 4 * pick(2));
            gl.VertexAttribPointer(static_cast<GLuint>(a), at.mSize, static_cast<GLenum>(at.mType),
                                   static_cast<GLboolean>(at.mNormalized), at.mStride, at.mPointer);
            break;
        }
        }
    }

    std::array<GLuint, 4> mTex2D{};
    std::array<GLuint, 2> mTexCube{};
    std::array<GLuint, 3> mBuffers{};
    std::array<TProgram, 2> mPrograms{};
    // A member, so that its address stays valid for as long as an attribute of the test may hold
    // it.
    unsigned char mClient[64] = {};
};

TEST_F(GLStateShadowTest, RandomStateChangesReachTheContext)
{
    MakeObjects();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        // The context keeps the state the previous seed left, so the model is read again instead
        // of being reset to defaults.
        TModel model = Read(mPrograms);
        for (int step = 0; step < 400; ++step) {
            RandomStep(rng, model);
            ExpectMatches(model, step);
            // Once model and context differ, later steps would mostly repeat the same difference,
            // so the test stops at the first one.
            if (HasFailure()) return;
        }
        // The random steps are meant to be valid calls; an error here would mean that one of them
        // was refused.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GL().GetError());
    }
}

// The same calls again after what they set was undone behind them: a deleted
// texture or buffer (their bindings fall back to zero, the name is bound
// again) and a relinked program (its uniforms fall back to zero).
TEST_F(GLStateShadowTest, CallsRepeatedAfterADeletionOrRelinkReachTheContext)
{
    MakeObjects();
    const auto& gl = GL();
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[0]);
    gl.DeleteTextures(1, &mTex2D[0]);
    // The deletion left unit 2 without a texture. If this bind were dropped as a repeat of the
    // first, the query below would give 0.
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[0]);

    gl.BindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[1]);
    gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    // Deletes the first two buffers, which clears both bindings and the buffer of attribute 1.
    gl.DeleteBuffers(2, mBuffers.data());
    gl.BindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[1]);
    // It has the same arguments as before the deletion, but must go through: attribute 1 has no
    // buffer now. The array buffer has to be bound again first, since the call takes it from
    // there.
    gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16, nullptr);

    const TProgram& p = mPrograms[0];
    const GLfloat colour[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    gl.UseProgram(p.mName);
    gl.Uniform4fv(p.mColour, 1, colour);
    gl.LinkProgram(p.mName);
    // The link put the colour back to zero, so dropping this repeat would leave (0, 0, 0, 0).
    gl.Uniform4fv(p.mColour, 1, colour);

    GLint texture = 0, array = 0, elements = 0, attrib = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
    gl.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    gl.GetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attrib);
    EXPECT_EQ(static_cast<GLint>(mTex2D[0]), texture);
    EXPECT_EQ(static_cast<GLint>(mBuffers[0]), array);
    EXPECT_EQ(static_cast<GLint>(mBuffers[1]), elements);
    EXPECT_EQ(static_cast<GLint>(mBuffers[0]), attrib);
    GLfloat got[4] = {};
    gl.GetUniformfv(p.mName, p.mColour, got);
    // The bytes can be compared because the four values are exact in a float.
    EXPECT_EQ(0, std::memcmp(colour, got, sizeof(got)));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl.GetError());
}

// After the context is lost and made again, nothing remembered of the old one
// may hold back a call: the same changes made before the loss must reach the
// new context.
TEST_F(GLStateShadowTest, ALostContextIsSetAgainInFull)
{
    MakeObjects();
    std::mt19937 rng(7);
    TModel model = Read(mPrograms);
    // These steps are checked once at the end, since their purpose is to fill whatever the table
    // remembers before the context goes.
    for (int step = 0; step < 200; ++step) RandomStep(rng, model);
    ExpectMatches(model, 200);

    mContext.End();
    ASSERT_TRUE(mContext.InitHeadless(kSize, kSize)) << mContext.LastError();
    // The old programs went with their context; their names must not be used in the new one.
    mPrograms = {};
    MakeObjects();
    const auto& gl = GL();
    // The new context's names come back the same, so the same calls again
    // would look redundant to anything that kept the old context's state.
    model = Read(mPrograms);
    // The same seed makes the same picks as before the loss.
    std::mt19937 again(7);
    for (int step = 0; step < 200; ++step) {
        RandomStep(again, model);
        ExpectMatches(model, step);
        if (HasFailure()) return;
    }
    // A state set just before the loss, set again after it.
    gl.Enable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[1]);
    gl.Viewport(1, 2, 30, 40);
    mContext.End();
    ASSERT_TRUE(mContext.InitHeadless(kSize, kSize)) << mContext.LastError();
    mPrograms = {};
    MakeObjects();
    // The calls made just before the loss, repeated with the same arguments. In the new context
    // blending is off and unit 0 is active at first, so a dropped call would show in the queries
    // below.
    gl.Enable(GL_BLEND);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[1]);
    gl.Viewport(1, 2, 30, 40);
    EXPECT_EQ(GL_TRUE, gl.IsEnabled(GL_BLEND));
    GLint v[4] = {}, bound = 0, unit = 0;
    gl.GetIntegerv(GL_VIEWPORT, v);
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(30, v[2]);
    EXPECT_EQ(GL_TEXTURE3, unit);
    EXPECT_EQ(static_cast<GLint>(mTex2D[1]), bound);
}

// Calls the context refuses leave its state as it was; nothing remembered may
// take them as done.
GLuint UnlinkedProgram()
{
    // Compiles and attaches both shaders but does not link, which is the condition for UseProgram
    // to refuse the program. The caller links it, deletes it, or both.
    const auto& gl = GL();
    const GLuint p = gl.CreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
        const GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &text, nullptr);
        gl.CompileShader(s);
        gl.AttachShader(p, s);
        gl.DeleteShader(s);
    }
    return p;
}

TEST_F(GLStateShadowTest, RefusedCallsAreNotTakenAsDone)
{
    MakeObjects();
    const auto& gl = GL();
    const TProgram& q = mPrograms[0];

    // A program not linked yet cannot be made current: q stays current, and
    // once the other is linked, making it current must reach the context.
    const GLuint p = UnlinkedProgram();
    gl.UseProgram(q.mName);
    {
        // The refusal is intended, so it must not be reported as a failure; the error itself can
        // still be read inside the scope.
        qor::sal::gles::CExpectGLErrors expected;
        gl.UseProgram(p);
        EXPECT_EQ(static_cast<GLenum>(GL_INVALID_OPERATION), gl.GetError());
    }
    gl.LinkProgram(p);
    // The same call as the refused one. If the refusal had been noted as done, this would be
    // dropped and q would still be current.
    gl.UseProgram(p);
    GLint current = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLint>(p), current);

    // After such a refusal, a uniform reaches the program still current and
    // is remembered as that program's.
    const GLuint other = UnlinkedProgram();
    gl.UseProgram(q.mName);
    gl.Uniform1f(q.mScale, 1.0f);
    {
        qor::sal::gles::CExpectGLErrors expected;
        gl.UseProgram(other);
        EXPECT_EQ(static_cast<GLenum>(GL_INVALID_OPERATION), gl.GetError());
    }
    // Goes to q, which is still current. If it were noted under the refused program, q would still
    // be remembered as 1, the last Uniform1f would be dropped as a repeat, and the query would
    // read 2.
    gl.Uniform1f(q.mScale, 2.0f);
    gl.UseProgram(q.mName);
    gl.Uniform1f(q.mScale, 1.0f);
    GLfloat scale = 0;
    gl.GetUniformfv(q.mName, q.mScale, &scale);
    EXPECT_EQ(1.0f, scale);
    // A program that is current is only marked for deletion, so none is left current before the
    // two are deleted.
    gl.UseProgram(0);
    gl.DeleteProgram(p);
    gl.DeleteProgram(other);

    // A texture unit past the context's units cannot be selected: the unit
    // active before takes the next bind.
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[0]);
    GLint units = 0;
    gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    {
        qor::sal::gles::CExpectGLErrors expected;
        // Valid units run from 0 to units - 1, so this is the first one past the end.
        gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + units));
        EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), gl.GetError());
    }
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[1]); // lands on unit 3
    gl.ActiveTexture(GL_TEXTURE3);
    // Had the refused unit been taken as active, the bind of the second texture would have been
    // noted there, and unit 3 would still be remembered as holding the first. This bind would then
    // be dropped and the second texture would stay bound.
    gl.BindTexture(GL_TEXTURE_2D, mTex2D[0]);
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(mTex2D[0]), bound);
}

// Two live contexts made current in turn: what one was told says nothing of
// the other.
TEST(GLStateShadowContexts, TwoContextsMadeCurrentInTurn)
{
    qor::sal::egl::CEGLContext a, b;
    // Without a headless context the test cannot run and is skipped. Once the first succeeds, a
    // failure of the second is a test failure.
    if (!a.InitHeadless(16, 16)) GTEST_SKIP() << a.LastError();
    ASSERT_TRUE(b.InitHeadless(16, 16)) << b.LastError();
    const auto& gl = GL();
    ASSERT_TRUE(a.MakeCurrent());
    gl.Enable(GL_BLEND);
    gl.Viewport(1, 2, 3, 4);
    ASSERT_TRUE(b.MakeCurrent());
    // Blending is on in a but still off in b, so this call must reach b although it repeats the
    // last one made. The same holds for the viewport.
    gl.Enable(GL_BLEND);
    gl.Viewport(1, 2, 3, 4);
    EXPECT_EQ(GL_TRUE, gl.IsEnabled(GL_BLEND));
    GLint v[4] = {};
    gl.GetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(3, v[2]);
    ASSERT_TRUE(a.MakeCurrent());
    gl.Disable(GL_BLEND);
    ASSERT_TRUE(b.MakeCurrent());
    // Both contexts have blending on by now. Turning it off in a must not make this call look
    // redundant for b.
    gl.Disable(GL_BLEND);
    EXPECT_EQ(GL_FALSE, gl.IsEnabled(GL_BLEND));
    a.End();
    b.End();
}

} // namespace
