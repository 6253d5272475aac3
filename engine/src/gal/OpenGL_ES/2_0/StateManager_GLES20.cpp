/*
 * Keeps the GL ES 2.0 part of the render state: the program in use, the enabled vertex attribute
 * arrays and the fog values published as global parameters. Init registers those globals and
 * compiles a small constant-colour fragment shader before the base class sets itself up. For
 * drawing, Bind makes a program current and passes its parameters to the base, and BindStreams
 * points attribute locations at the bound geometry buffers. The program name and the attribute
 * mask mirror the context, so GL is told only of differences, and SetDefaults brings both mirrors
 * and the context back to zero.
 */
#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"

#include <bit>

#include "gal/base/Color.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "sal/gles/gl.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropType.h"

namespace qor::gal::GLES {

// Two lines of 47 characters, each ended by a line feed.
const char CStateManager_GLES20::sDefaultFragmentSource[] = "precision lowp float;                          \n"
                                                            "void main (void) { gl_FragColor = vec4(0.5); } \n";
// Init passes this size less one as the source length, so the terminator is not handed over as
// shader text.
static_assert(sizeof(CStateManager_GLES20::sDefaultFragmentSource) == 97, "96 characters and the terminator");

namespace {

// Vertex attribute format of stream slots 0 to 10 (slot 0, the index, has
// none; slot 10 is three vec3 attributes, set apart).
struct TSlotFormat {
    GLint mComponents;
    GLenum mType;
    // GL_TRUE maps an unsigned byte to 0..1, so a colour byte of 255 reaches the shader as 1.0;
    // bone bytes are not scaled, so 5 arrives as 5.0.
    GLboolean mNormalised;
};
// Indexed by slot number, which is also the bit number in a buffer's stream mask; moving a row
// would give streams the wrong format.
constexpr TSlotFormat kSlotFormats[11] = {
    {0, GL_FLOAT, GL_FALSE},        // Index
    {3, GL_FLOAT, GL_FALSE},        // Position
    {3, GL_FLOAT, GL_FALSE},        // Normal
    {3, GL_FLOAT, GL_FALSE},        // Tangent
    {3, GL_FLOAT, GL_FALSE},        // BiTangent
    {4, GL_UNSIGNED_BYTE, GL_TRUE}, // Color0
    {2, GL_FLOAT, GL_FALSE},        // TexUV0
    {2, GL_FLOAT, GL_FALSE},        // TexUV1
    {4, GL_BYTE, GL_FALSE},         // Bone: signed bytes
    {4, GL_FLOAT, GL_FALSE},        // Weight
    {3, GL_FLOAT, GL_FALSE},        // SkinRot, per attribute
};

// T fixes the declared type of the global, so it must match the mFogParams field whose address
// SetFogParams hands over.
template <class T> galGlobal AddFogGlobal(CRenderManager* manager, const char* name)
{
    if (!manager) return galGlobal();
    const CPropDef def(vyn::HashString<vyn::CHStrMgrNS>(name), PropTypeOf<T>());
    return manager->AddGlobal(def);
}

} // namespace

CStateManager_GLES20::CStateManager_GLES20() = default;

CStateManager_GLES20::~CStateManager_GLES20()
{
    if (mDefaultFragmentShader) sal::gles::GL().DeleteShader(mDefaultFragmentShader);
    mDefaultFragmentShader = 0;
}

bool CStateManager_GLES20::Init(CRenderTargetBase* target)
{
    // No GL call goes with this reset: it relies on a context whose attribute arrays are all
    // disabled, as they are in a new one.
    mEnabledAttributes = 0;

    CRenderManager* manager = target ? target->mRenderManager : nullptr;
    mFogStart = AddFogGlobal<float>(manager, "FogStart");
    mFogEnd = AddFogGlobal<float>(manager, "FogEnd");
    mFogDensity = AddFogGlobal<float>(manager, "FogDensity");
    mFogColor = AddFogGlobal<TColor>(manager, "FogColor");

    mTextures.clear();
    if (!mTextures.resize(kTextureUnits)) return false;

    const auto& gl = sal::gles::GL();
    // A repeated Init replaces the shader instead of leaking the earlier one.
    if (mDefaultFragmentShader) gl.DeleteShader(mDefaultFragmentShader);
    mDefaultFragmentShader = gl.CreateShader(GL_FRAGMENT_SHADER);
    if (mDefaultFragmentShader) {
        const GLchar* text = sDefaultFragmentSource;
        const GLint length = static_cast<GLint>(sizeof(sDefaultFragmentSource) - 1);
        gl.ShaderSource(mDefaultFragmentShader, 1, &text, &length);
        gl.CompileShader(mDefaultFragmentShader);
    }

    return CStateManager::Init(target);
}

void CStateManager_GLES20::SetDefaults()
{
    CStateManager::SetDefaults();
    const auto& gl = sal::gles::GL();
    for (std::uint32_t l = 0; l < kMaxAttributes; ++l) {
        // The mask still has to hold the old bits here, so it is zeroed only after the loop.
        if (mEnabledAttributes & (1u << l)) gl.DisableVertexAttribArray(l);
    }
    mEnabledAttributes = 0;
    mCurrentProgram = 0;
    // Called directly, because UseProgram would return early if the mirror already held 0.
    gl.UseProgram(0);
}

void CStateManager_GLES20::SetFogParams(const TFogParams& params)
{
    CStateManagerBase::SetFogParams(params);
    if (!mRenderTarget) return;
    // The globals are fed from the member, not from params, so the base call has to come first.
    mRenderTarget->SetGlobalParam(mFogStart, &mFogParams.mStart);
    mRenderTarget->SetGlobalParam(mFogEnd, &mFogParams.mEnd);
    mRenderTarget->SetGlobalParam(mFogDensity, &mFogParams.mDensity);
    mRenderTarget->SetGlobalParam(mFogColor, &mFogParams.mColor);
}

void CStateManager_GLES20::UseProgram(GLuint name)
{
    // The mirror holds only while program changes come through here; a direct glUseProgram
    // elsewhere would make this test skip a needed switch.
    if (name == mCurrentProgram) return;
    mCurrentProgram = name;
    sal::gles::GL().UseProgram(name);
}

bool CStateManager_GLES20::Bind(const CProgramBase* program, const ptable& params,
                                const dtl::typed_buffer::const_iterator& data)
{
    if (!program) return false;
    // Uniform calls act on the program in use, so the switch comes before the base class handles
    // the parameters.
    UseProgram(ProgramName(program));
    return CStateManagerBase::Bind(program, params, data);
}

bool CStateManager_GLES20::BindStreams(const TAttribute* attributes, std::uint32_t count)
{
    if (!mGeometry) return false;
    // Without attributes nothing gets marked, and the loops at the end disable every array still
    // enabled.
    if (!attributes) count = 0;

    const auto& gl = sal::gles::GL();
    std::uint32_t marked = 0;

    // The buffer bound last wins a stream: walk from the last binding back and
    // never set a location twice.
    for (std::uint32_t b = mBoundBuffers.size(); b-- > 0;) {
        const std::uint32_t mask = mBoundBuffers[b].first;
        const gal::CGeometryBuffer* buffer = mBoundBuffers[b].second;
        TVertexStreams streams;
        if (!GetVertexStreams(buffer, mask, streams)) continue;
        // glVertexAttribPointer captures the array buffer bound at the time of the call, so this
        // must precede the pointers below.
        BindArrayBuffer(streams.mBufferObject);

        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t location = attributes[i].first;
            const std::uint32_t slot = attributes[i].second;
            if (slot == 0 || slot > 10 || !(mask & (1u << slot))) continue;
            const std::uint32_t span = slot == 10 ? 3u : 1u;
            if (location + span > kMaxAttributes) continue;
            // A matrix in slot 10 at location 4 gives 7 << 4 = 0x70, locations 4 to 6. If one of
            // them is already taken, the whole matrix is skipped.
            const std::uint32_t bits = ((span == 3 ? 7u : 1u) << location);
            if (marked & bits) continue;
            const unsigned char* base = streams.mData[slot];
            // With a buffer object the base is an offset and may be zero; without one it is a
            // client address, and null cannot be read.
            if (!streams.mBufferObject && !base) continue;
            const TSlotFormat& f = kSlotFormats[slot];
            const GLsizei stride = static_cast<GLsizei>(streams.mStride[slot]);
            for (std::uint32_t k = 0; k < span; ++k) {
                // The three vec3 parts lie 0, 12 and 24 bytes into the same vertex, so they share
                // one stride.
                gl.VertexAttribPointer(location + k, f.mComponents, f.mType, f.mNormalised, stride, base + 12 * k);
            }
            marked |= bits;
        }
        ReleaseVertexStreams(buffer, streams);
    }

    // Only the locations whose state changes, lowest first: enabled ones,
    // then disabled ones.
    for (std::uint32_t on = marked & ~mEnabledAttributes; on != 0; on &= on - 1)
        gl.EnableVertexAttribArray(static_cast<GLuint>(std::countr_zero(on)));
    // With 0b0111 enabled and 0b1101 marked, the loop above enables location 3 and this one
    // disables location 1.
    for (std::uint32_t off = mEnabledAttributes & ~marked; off != 0; off &= off - 1)
        gl.DisableVertexAttribArray(static_cast<GLuint>(std::countr_zero(off)));
    mEnabledAttributes = marked;
    return true;
}

// Links the vertex shader of an existing two-shader program with another fragment shader into
// newProgram. True means the link was requested; its status is not read here.
bool _CreateSimpleFSProgram(GLuint program, GLuint newProgram, GLuint fragmentShader)
{
    const auto& gl = sal::gles::GL();
    GLint attached = 0;
    gl.GetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    if (attached != 2) return false;
    GLuint shaders[2] = {0, 0};
    GLsizei got = 0;
    gl.GetAttachedShaders(program, 2, &got, shaders);
    GLuint vertex = 0;
    for (GLsizei i = 0; i < got && i < 2; ++i) {
        GLint type = 0;
        gl.GetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (type == GL_VERTEX_SHADER) vertex = shaders[i];
    }
    if (!vertex) return false;
    gl.AttachShader(newProgram, vertex);
    gl.AttachShader(newProgram, fragmentShader);
    gl.LinkProgram(newProgram);
    return true;
}

} // namespace qor::gal::GLES
