#include "StateShadow.h"

#include <cstdint>
#include <cstring>

namespace qor::sal::gles {

namespace {

// What the current context was last told through the calls below. A call
// that would set exactly what is already set never reaches the driver: the
// draw code re-sends whole states per draw (the units' textures, the
// viewport, every uniform of a program) and the driver would take each of
// them, compare or copy, and mark the draw state dirty.
//
// Every value is either known or not. A value becomes known only from a call
// the context accepts for every argument checked here (a unit or attribute
// every ES 2.0 context has, an enumeration the call takes), so a remembered
// value is one the context holds. Anything that may change a value behind
// these calls (a deletion, a link, another context) makes it unknown, and the
// next call for it goes through.
constexpr std::uint32_t kUnits = 8;      // texture units every ES 2.0 context has
constexpr std::uint32_t kAttribs = 8;    // vertex attributes every ES 2.0 context has
constexpr std::uint32_t kPrograms = 32;  // programs whose uniforms are kept, by name
constexpr std::uint32_t kLocations = 32; // uniform locations kept per program

enum ECap : std::uint32_t {
    kBlend,
    kCull,
    kDepth,
    kScissor,
    kStencil,
    kOffset,
    kDither,
    kAlphaCoverage,
    kCoverage,
    kCaps
};

struct TAttrib {
    bool mEnabledKnown = false;
    bool mEnabled = false;
    bool mPointerKnown = false;
    GLuint mBuffer = 0;
    GLint mSize = 0;
    GLenum mType = 0;
    GLboolean mNormalized = GL_FALSE;
    GLsizei mStride = 0;
    const void* mPointer = nullptr;
};

struct TState {
    bool mUnitKnown = false;
    std::uint32_t mUnit = 0;
    bool mTextureKnown[kUnits][2] = {};
    GLuint mTexture[kUnits][2] = {}; // 2D, cube map
    bool mBufferKnown[2] = {};
    GLuint mBuffer[2] = {}; // array, element array
    bool mProgramKnown = false;
    GLuint mProgram = 0;
    std::uint32_t mCapsKnown = 0, mCapsOn = 0;
    bool mViewportKnown = false, mScissorKnown = false;
    GLint mViewport[4] = {}, mScissor[4] = {};
    bool mDepthMaskKnown = false;
    GLboolean mDepthMask = GL_TRUE;
    bool mDepthFuncKnown = false;
    GLenum mDepthFunc = 0;
    bool mColorMaskKnown = false;
    GLboolean mColorMask[4] = {};
    bool mBlendKnown = false;
    GLenum mBlend[4] = {}; // source and destination, colour then alpha
    bool mCullKnown = false;
    GLenum mCull = 0;
    bool mFrontKnown = false;
    GLenum mFront = 0;
    bool mRangeKnown = false;
    GLfloat mRange[2] = {};
    TAttrib mAttribs[kAttribs];
};

// One uniform as last set: which entry point (0 while unknown) and its bytes.
struct TUniform {
    std::uint8_t mKind = 0;
    std::uint8_t mBytes = 0;
    alignas(4) unsigned char mValue[64] = {};
};

// The uniforms of one program, kept in a slot chosen by its name. A slot
// belongs to a program only while its generation is the current one: forgetting
// everything is a new generation, not a sweep.
struct TProgramUniforms {
    GLuint mProgram = 0;
    std::uint32_t mGeneration = 0;
    bool mLinked = false; // its last link succeeded: the context accepts it as current
    TUniform mLocations[kLocations];
};

// Set while the real table is built, which may be before this file's
// dynamic initialisation: all constant-initialised.
constinit TDispatch sNext{};
constinit TState sState{};
constinit TProgramUniforms sUniforms[kPrograms]{};
constinit std::uint32_t sGeneration = 1;

// ---- Checks of what every ES 2.0 context accepts ------------------------------

bool CapIndex(GLenum cap, std::uint32_t& index)
{
    switch (cap) {
    case GL_BLEND: index = kBlend; return true;
    case GL_CULL_FACE: index = kCull; return true;
    case GL_DEPTH_TEST: index = kDepth; return true;
    case GL_SCISSOR_TEST: index = kScissor; return true;
    case GL_STENCIL_TEST: index = kStencil; return true;
    case GL_POLYGON_OFFSET_FILL: index = kOffset; return true;
    case GL_DITHER: index = kDither; return true;
    case GL_SAMPLE_ALPHA_TO_COVERAGE: index = kAlphaCoverage; return true;
    case GL_SAMPLE_COVERAGE: index = kCoverage; return true;
    default: return false;
    }
}

bool BlendFactor(GLenum f, bool destination)
{
    switch (f) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA:
    case GL_CONSTANT_COLOR:
    case GL_ONE_MINUS_CONSTANT_COLOR:
    case GL_CONSTANT_ALPHA:
    case GL_ONE_MINUS_CONSTANT_ALPHA: return true;
    case GL_SRC_ALPHA_SATURATE: return !destination;
    default: return false;
    }
}

bool AttribType(GLenum t)
{
    switch (t) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_FIXED:
    case GL_FLOAT: return true;
    default: return false;
    }
}

int TextureTarget(GLenum target)
{
    if (target == GL_TEXTURE_2D) return 0;
    if (target == GL_TEXTURE_CUBE_MAP) return 1;
    return -1;
}

int BufferTarget(GLenum target)
{
    if (target == GL_ARRAY_BUFFER) return 0;
    if (target == GL_ELEMENT_ARRAY_BUFFER) return 1;
    return -1;
}

// ---- Uniforms -----------------------------------------------------------------

TProgramUniforms* UniformsOf(GLuint program, bool claim)
{
    TProgramUniforms& slot = sUniforms[program % kPrograms];
    if (slot.mProgram == program && slot.mGeneration == sGeneration) return &slot;
    if (!claim) return nullptr;
    slot.mProgram = program;
    slot.mGeneration = sGeneration;
    slot.mLinked = false;
    for (TUniform& u : slot.mLocations) u.mKind = 0;
    return &slot;
}

// The program itself is no longer known (made, deleted, linked again).
void ForgetUniforms(GLuint program)
{
    if (TProgramUniforms* p = UniformsOf(program, false)) p->mGeneration = 0;
}

// Only the program's uniform values are no longer known.
void ForgetUniformValues(GLuint program)
{
    if (TProgramUniforms* p = UniformsOf(program, false))
        for (TUniform& u : p->mLocations) u.mKind = 0;
}

// The record a uniform call of the current program would compare against, or
// null when the call cannot be judged (no known program, a location not kept).
TUniform* UniformRecord(GLint location)
{
    if (!sState.mProgramKnown || sState.mProgram == 0 || location < 0 ||
        static_cast<std::uint32_t>(location) >= kLocations)
        return nullptr;
    return &UniformsOf(sState.mProgram, true)->mLocations[location];
}

// True when the uniform already holds `bytes` set by the same entry point;
// otherwise remembers them and the call is to be sent. The size is known to
// each entry point, so the compare and copy are inlined.
template <std::uint32_t Size> bool SameUniform(GLint location, std::uint8_t kind, const void* bytes)
{
    static_assert(Size <= sizeof(TUniform::mValue));
    TUniform* u = UniformRecord(location);
    if (!u) return false;
    if (u->mKind == kind && u->mBytes == Size && std::memcmp(u->mValue, bytes, Size) == 0) return true;
    u->mKind = kind;
    u->mBytes = static_cast<std::uint8_t>(Size);
    std::memcpy(u->mValue, bytes, Size);
    return false;
}

// A call not kept (an array, a transposed matrix): what it touches is no
// longer known. Array elements may lie at any locations, so the whole
// program goes.
void UnknownUniforms()
{
    if (sState.mProgramKnown) ForgetUniformValues(sState.mProgram);
}

enum EUniformKind : std::uint8_t { kU1f = 1, kU2f, kU3f, kU4f, kU1i, kU2i, kU3i, kU4i, kUM2, kUM3, kUM4 };

template <std::uint8_t Kind, class T, std::uint32_t N>
bool SameUniformValues(GLint location, GLsizei count, const T* value)
{
    if (count != 1 || !value) {
        UnknownUniforms();
        return false;
    }
    return SameUniform<N * sizeof(T)>(location, Kind, value);
}

// ---- The filtering entry points ---------------------------------------------------

void GL_APIENTRY ActiveTexture(GLenum texture)
{
    const std::uint32_t unit = texture - GL_TEXTURE0;
    if (unit < kUnits) {
        if (sState.mUnitKnown && sState.mUnit == unit) return;
        sState.mUnitKnown = true;
        sState.mUnit = unit;
    } else {
        sState.mUnitKnown = false;
    }
    sNext.ActiveTexture(texture);
}

void GL_APIENTRY BindTexture(GLenum target, GLuint texture)
{
    const int kind = TextureTarget(target);
    if (kind >= 0 && sState.mUnitKnown) {
        bool& known = sState.mTextureKnown[sState.mUnit][kind];
        GLuint& name = sState.mTexture[sState.mUnit][kind];
        if (known && name == texture) return;
        known = true;
        name = texture;
    } else if (kind >= 0) {
        // The active unit is not known (one beyond those kept, or a selection
        // the context may have refused, leaving a kept unit active): the bind
        // may land on any unit.
        for (std::uint32_t u = 0; u < kUnits; ++u) sState.mTextureKnown[u][kind] = false;
    }
    sNext.BindTexture(target, texture);
}

void GL_APIENTRY DeleteTextures(GLsizei n, const GLuint* textures)
{
    // A deleted texture's bindings fall back to zero; they are left unknown.
    for (GLsizei i = 0; textures && i < n; ++i)
        for (std::uint32_t u = 0; u < kUnits; ++u)
            for (int k = 0; k < 2; ++k)
                if (sState.mTexture[u][k] == textures[i]) sState.mTextureKnown[u][k] = false;
    sNext.DeleteTextures(n, textures);
}

void GL_APIENTRY BindBuffer(GLenum target, GLuint buffer)
{
    const int kind = BufferTarget(target);
    if (kind >= 0) {
        if (sState.mBufferKnown[kind] && sState.mBuffer[kind] == buffer) return;
        sState.mBufferKnown[kind] = true;
        sState.mBuffer[kind] = buffer;
    }
    sNext.BindBuffer(target, buffer);
}

void GL_APIENTRY DeleteBuffers(GLsizei n, const GLuint* buffers)
{
    // Bindings of a deleted buffer, the attributes' included, fall back to zero.
    for (GLsizei i = 0; buffers && i < n; ++i) {
        for (int k = 0; k < 2; ++k)
            if (sState.mBuffer[k] == buffers[i]) sState.mBufferKnown[k] = false;
        for (TAttrib& a : sState.mAttribs)
            if (a.mBuffer == buffers[i]) a.mPointerKnown = false;
    }
    sNext.DeleteBuffers(n, buffers);
}

void GL_APIENTRY UseProgram(GLuint program)
{
    if (sState.mProgramKnown && sState.mProgram == program) return;
    // The context refuses a program that is not linked or not a program, and
    // keeps the current one: only a program whose link is known to have
    // succeeded is remembered as current.
    const TProgramUniforms* p = program ? UniformsOf(program, false) : nullptr;
    const bool known = program == 0 || (p && p->mLinked);
    // When refused, the program current before stays so and takes the
    // uniform calls that follow, which nothing records: its values go.
    if (!known && sState.mProgramKnown) ForgetUniformValues(sState.mProgram);
    sState.mProgramKnown = known;
    sState.mProgram = program;
    sNext.UseProgram(program);
}

void GL_APIENTRY DeleteProgram(GLuint program)
{
    ForgetUniforms(program);
    if (sState.mProgram == program) sState.mProgramKnown = false;
    sNext.DeleteProgram(program);
}

GLuint GL_APIENTRY CreateProgram()
{
    const GLuint program = sNext.CreateProgram();
    ForgetUniforms(program); // a name used before starts afresh
    return program;
}

void GL_APIENTRY LinkProgram(GLuint program)
{
    // Linking sets every uniform back to zero.
    ForgetUniforms(program);
    sNext.LinkProgram(program);
    GLint linked = GL_FALSE;
    if (sNext.GetProgramiv) sNext.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) UniformsOf(program, true)->mLinked = true;
}

void SetCap(GLenum cap, bool on)
{
    std::uint32_t index = 0;
    if (CapIndex(cap, index)) {
        const std::uint32_t bit = 1u << index;
        if ((sState.mCapsKnown & bit) && ((sState.mCapsOn & bit) != 0) == on) return;
        sState.mCapsKnown |= bit;
        if (on)
            sState.mCapsOn |= bit;
        else
            sState.mCapsOn &= ~bit;
    }
    if (on)
        sNext.Enable(cap);
    else
        sNext.Disable(cap);
}

void GL_APIENTRY Enable(GLenum cap) { SetCap(cap, true); }
void GL_APIENTRY Disable(GLenum cap) { SetCap(cap, false); }

bool SameRect(bool& known, GLint (&rect)[4], GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (width < 0 || height < 0) {
        known = false;
        return false;
    }
    if (known && rect[0] == x && rect[1] == y && rect[2] == width && rect[3] == height) return true;
    known = true;
    rect[0] = x;
    rect[1] = y;
    rect[2] = width;
    rect[3] = height;
    return false;
}

void GL_APIENTRY Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (SameRect(sState.mViewportKnown, sState.mViewport, x, y, width, height)) return;
    sNext.Viewport(x, y, width, height);
}

void GL_APIENTRY Scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (SameRect(sState.mScissorKnown, sState.mScissor, x, y, width, height)) return;
    sNext.Scissor(x, y, width, height);
}

void GL_APIENTRY DepthMask(GLboolean flag)
{
    const auto on = static_cast<GLboolean>(flag ? GL_TRUE : GL_FALSE);
    if (sState.mDepthMaskKnown && sState.mDepthMask == on) return;
    sState.mDepthMaskKnown = true;
    sState.mDepthMask = on;
    sNext.DepthMask(flag);
}

// True when `value` is what `held` records; otherwise remembers it when the
// context accepts it (`valid`) and forgets what was held when it may not.
bool SameEnum(bool valid, bool& known, GLenum& held, GLenum value)
{
    if (!valid) {
        known = false;
        return false;
    }
    if (known && held == value) return true;
    known = true;
    held = value;
    return false;
}

void GL_APIENTRY DepthFunc(GLenum func)
{
    if (SameEnum(func >= GL_NEVER && func <= GL_ALWAYS, sState.mDepthFuncKnown, sState.mDepthFunc, func)) return;
    sNext.DepthFunc(func);
}

void GL_APIENTRY ColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)
{
    const auto flag = [](GLboolean b) { return static_cast<GLboolean>(b ? GL_TRUE : GL_FALSE); };
    const GLboolean m[4] = {flag(red), flag(green), flag(blue), flag(alpha)};
    if (sState.mColorMaskKnown && std::memcmp(m, sState.mColorMask, sizeof(m)) == 0) return;
    sState.mColorMaskKnown = true;
    std::memcpy(sState.mColorMask, m, sizeof(m));
    sNext.ColorMask(red, green, blue, alpha);
}

bool SameBlend(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    if (!BlendFactor(srcRGB, false) || !BlendFactor(dstRGB, true) || !BlendFactor(srcAlpha, false) ||
        !BlendFactor(dstAlpha, true)) {
        sState.mBlendKnown = false;
        return false;
    }
    const GLenum b[4] = {srcRGB, dstRGB, srcAlpha, dstAlpha};
    if (sState.mBlendKnown && std::memcmp(b, sState.mBlend, sizeof(b)) == 0) return true;
    sState.mBlendKnown = true;
    std::memcpy(sState.mBlend, b, sizeof(b));
    return false;
}

void GL_APIENTRY BlendFunc(GLenum sfactor, GLenum dfactor)
{
    if (SameBlend(sfactor, dfactor, sfactor, dfactor)) return;
    sNext.BlendFunc(sfactor, dfactor);
}

void GL_APIENTRY BlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
{
    if (SameBlend(srcRGB, dstRGB, srcAlpha, dstAlpha)) return;
    sNext.BlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}

void GL_APIENTRY CullFace(GLenum mode)
{
    const bool valid = mode == GL_FRONT || mode == GL_BACK || mode == GL_FRONT_AND_BACK;
    if (SameEnum(valid, sState.mCullKnown, sState.mCull, mode)) return;
    sNext.CullFace(mode);
}

void GL_APIENTRY FrontFace(GLenum mode)
{
    if (SameEnum(mode == GL_CW || mode == GL_CCW, sState.mFrontKnown, sState.mFront, mode)) return;
    sNext.FrontFace(mode);
}

void GL_APIENTRY DepthRangef(GLfloat n, GLfloat f)
{
    const GLfloat r[2] = {n, f};
    if (sState.mRangeKnown && std::memcmp(r, sState.mRange, sizeof(r)) == 0) return;
    sState.mRangeKnown = true;
    std::memcpy(sState.mRange, r, sizeof(r));
    sNext.DepthRangef(n, f);
}

void SetAttribArray(GLuint index, bool on)
{
    if (index < kAttribs) {
        TAttrib& a = sState.mAttribs[index];
        if (a.mEnabledKnown && a.mEnabled == on) return;
        a.mEnabledKnown = true;
        a.mEnabled = on;
    }
    if (on)
        sNext.EnableVertexAttribArray(index);
    else
        sNext.DisableVertexAttribArray(index);
}

void GL_APIENTRY EnableVertexAttribArray(GLuint index) { SetAttribArray(index, true); }
void GL_APIENTRY DisableVertexAttribArray(GLuint index) { SetAttribArray(index, false); }

void GL_APIENTRY VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                     const void* pointer)
{
    if (index < kAttribs) {
        TAttrib& a = sState.mAttribs[index];
        // The array buffer bound now is part of what the call sets.
        if (!sState.mBufferKnown[0] || size < 1 || size > 4 || stride < 0 || !AttribType(type)) {
            a.mPointerKnown = false;
        } else {
            const auto norm = static_cast<GLboolean>(normalized ? GL_TRUE : GL_FALSE);
            const GLuint buffer = sState.mBuffer[0];
            if (a.mPointerKnown && a.mBuffer == buffer && a.mSize == size && a.mType == type && a.mNormalized == norm &&
                a.mStride == stride && a.mPointer == pointer)
                return;
            a.mPointerKnown = true;
            a.mBuffer = buffer;
            a.mSize = size;
            a.mType = type;
            a.mNormalized = norm;
            a.mStride = stride;
            a.mPointer = pointer;
        }
    }
    sNext.VertexAttribPointer(index, size, type, normalized, stride, pointer);
}

// Uniforms given by value, kept as their bytes.
void GL_APIENTRY Uniform1f(GLint l, GLfloat v0)
{
    if (SameUniform<sizeof(v0)>(l, kU1f, &v0)) return;
    sNext.Uniform1f(l, v0);
}
void GL_APIENTRY Uniform2f(GLint l, GLfloat v0, GLfloat v1)
{
    const GLfloat v[2] = {v0, v1};
    if (SameUniform<sizeof(v)>(l, kU2f, v)) return;
    sNext.Uniform2f(l, v0, v1);
}
void GL_APIENTRY Uniform3f(GLint l, GLfloat v0, GLfloat v1, GLfloat v2)
{
    const GLfloat v[3] = {v0, v1, v2};
    if (SameUniform<sizeof(v)>(l, kU3f, v)) return;
    sNext.Uniform3f(l, v0, v1, v2);
}
void GL_APIENTRY Uniform4f(GLint l, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)
{
    const GLfloat v[4] = {v0, v1, v2, v3};
    if (SameUniform<sizeof(v)>(l, kU4f, v)) return;
    sNext.Uniform4f(l, v0, v1, v2, v3);
}
void GL_APIENTRY Uniform1i(GLint l, GLint v0)
{
    if (SameUniform<sizeof(v0)>(l, kU1i, &v0)) return;
    sNext.Uniform1i(l, v0);
}
void GL_APIENTRY Uniform2i(GLint l, GLint v0, GLint v1)
{
    const GLint v[2] = {v0, v1};
    if (SameUniform<sizeof(v)>(l, kU2i, v)) return;
    sNext.Uniform2i(l, v0, v1);
}
void GL_APIENTRY Uniform3i(GLint l, GLint v0, GLint v1, GLint v2)
{
    const GLint v[3] = {v0, v1, v2};
    if (SameUniform<sizeof(v)>(l, kU3i, v)) return;
    sNext.Uniform3i(l, v0, v1, v2);
}
void GL_APIENTRY Uniform4i(GLint l, GLint v0, GLint v1, GLint v2, GLint v3)
{
    const GLint v[4] = {v0, v1, v2, v3};
    if (SameUniform<sizeof(v)>(l, kU4i, v)) return;
    sNext.Uniform4i(l, v0, v1, v2, v3);
}

// The vector forms of one element are the value forms; longer arrays are not kept.
#define QOR_UNIFORM_V(name, Kind, T, N)                                                                                \
    void GL_APIENTRY name(GLint l, GLsizei count, const T* value)                                                      \
    {                                                                                                                  \
        if (SameUniformValues<Kind, T, N>(l, count, value)) return;                                                    \
        sNext.name(l, count, value);                                                                                   \
    }
QOR_UNIFORM_V(Uniform1fv, kU1f, GLfloat, 1)
QOR_UNIFORM_V(Uniform2fv, kU2f, GLfloat, 2)
QOR_UNIFORM_V(Uniform3fv, kU3f, GLfloat, 3)
QOR_UNIFORM_V(Uniform4fv, kU4f, GLfloat, 4)
QOR_UNIFORM_V(Uniform1iv, kU1i, GLint, 1)
QOR_UNIFORM_V(Uniform2iv, kU2i, GLint, 2)
QOR_UNIFORM_V(Uniform3iv, kU3i, GLint, 3)
QOR_UNIFORM_V(Uniform4iv, kU4i, GLint, 4)
#undef QOR_UNIFORM_V

// ES 2.0 takes no transposed matrix: such a call is sent and not kept.
#define QOR_UNIFORM_M(name, Kind, N)                                                                                   \
    void GL_APIENTRY name(GLint l, GLsizei count, GLboolean transpose, const GLfloat* value)                           \
    {                                                                                                                  \
        if (transpose) {                                                                                               \
            UnknownUniforms();                                                                                         \
        } else if (SameUniformValues<Kind, GLfloat, N>(l, count, value)) {                                             \
            return;                                                                                                    \
        }                                                                                                              \
        sNext.name(l, count, transpose, value);                                                                        \
    }
QOR_UNIFORM_M(UniformMatrix2fv, kUM2, 4)
QOR_UNIFORM_M(UniformMatrix3fv, kUM3, 9)
QOR_UNIFORM_M(UniformMatrix4fv, kUM4, 16)
#undef QOR_UNIFORM_M

} // namespace

TDispatch WithStateShadow(const TDispatch& next)
{
    sNext = next;
    TDispatch t = next;
#define QOR_SHADOW(name) t.name = &name
    QOR_SHADOW(ActiveTexture);
    QOR_SHADOW(BindTexture);
    QOR_SHADOW(DeleteTextures);
    QOR_SHADOW(BindBuffer);
    QOR_SHADOW(DeleteBuffers);
    QOR_SHADOW(UseProgram);
    QOR_SHADOW(DeleteProgram);
    QOR_SHADOW(CreateProgram);
    QOR_SHADOW(LinkProgram);
    QOR_SHADOW(Enable);
    QOR_SHADOW(Disable);
    QOR_SHADOW(Viewport);
    QOR_SHADOW(Scissor);
    QOR_SHADOW(DepthMask);
    QOR_SHADOW(DepthFunc);
    QOR_SHADOW(ColorMask);
    QOR_SHADOW(BlendFunc);
    QOR_SHADOW(BlendFuncSeparate);
    QOR_SHADOW(CullFace);
    QOR_SHADOW(FrontFace);
    QOR_SHADOW(DepthRangef);
    QOR_SHADOW(EnableVertexAttribArray);
    QOR_SHADOW(DisableVertexAttribArray);
    QOR_SHADOW(VertexAttribPointer);
    QOR_SHADOW(Uniform1f);
    QOR_SHADOW(Uniform2f);
    QOR_SHADOW(Uniform3f);
    QOR_SHADOW(Uniform4f);
    QOR_SHADOW(Uniform1i);
    QOR_SHADOW(Uniform2i);
    QOR_SHADOW(Uniform3i);
    QOR_SHADOW(Uniform4i);
    QOR_SHADOW(Uniform1fv);
    QOR_SHADOW(Uniform2fv);
    QOR_SHADOW(Uniform3fv);
    QOR_SHADOW(Uniform4fv);
    QOR_SHADOW(Uniform1iv);
    QOR_SHADOW(Uniform2iv);
    QOR_SHADOW(Uniform3iv);
    QOR_SHADOW(Uniform4iv);
    QOR_SHADOW(UniformMatrix2fv);
    QOR_SHADOW(UniformMatrix3fv);
    QOR_SHADOW(UniformMatrix4fv);
#undef QOR_SHADOW
    return t;
}

void ForgetState()
{
    sState = TState();
    // Zero is never current, so a wrapped counter still forgets.
    if (++sGeneration == 0) sGeneration = 1;
}

} // namespace qor::sal::gles
