/*
 * Three entries of the GL dispatch table are swapped so that each clear and draw appends a
 * snapshot of its state to the caller's vector and then goes on to the real GL. StartRecording and
 * StopRecording bracket the frame, and its operations then go to ReplayAndTime, which reads the
 * picture back, runs them through CPlainFrame and times the repeats. Snapshots hold the names of
 * GL objects and offsets into buffers, not their contents, so programs, buffers and textures must
 * stay alive and unchanged until the last replay. The recording target is a global, so only one
 * recording can run at a time.
 */
#pragma once
// One frame of the program recorded through the GL dispatch table and
// replayed by plain GL calls on the same context.
//
// Recording keeps every clear and draw with the state it ran under: the
// framebuffer, viewport, blending, depth, culling, the program and its
// uniform values, the vertex arrays, the index buffer and the bound
// textures. The replay sets only what changed from the call before and ends
// as the program's frame ends (glFinish): the same buffers with the same
// linked shaders into the same target, so both feed the rasteriser the same
// work, the same triangles in the same passes, and its picture must match
// the recorded frame's.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchRequire.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/gles/gl.h"

namespace benchgl {

using namespace qor;

// Textures bound to units from 8 up are not kept. The initialiser of CPlainFrame::mTextures spells
// out one row per unit and has to change with this number.
inline constexpr int kUnits = 8; // texture units recorded
// Every index below this is queried and replayed, so the context must offer at least 16
// attributes; ES 2 itself guarantees only 8.
inline constexpr int kAttribs = 16;

// State every clear and draw runs under.
struct TFixed {
    GLint mFramebuffer = 0;
    GLint mViewport[4] = {};
    GLboolean mScissorOn = 0;
    GLint mScissor[4] = {};
    GLboolean mColourMask[4] = {};
    GLboolean mDepthMask = 0;
    GLint mStencilMask = 0;
    GLboolean mBlendOn = 0;
    GLint mBlend[4] = {}; // source and destination, colour then alpha
    GLint mEquation[2] = {};
    GLfloat mBlendColour[4] = {};
    GLboolean mDepthOn = 0;
    GLint mDepthFunc = 0;
    GLboolean mCullOn = 0;
    GLint mCullMode = 0, mFrontFace = 0;
    GLboolean mStencilOn = 0;
    // These are queried as the front-face values and replayed through StencilFunc and StencilOp,
    // which set both faces alike.
    GLint mStencilFunc[3] = {}; // function, reference, mask
    GLint mStencilOp[3] = {};
    GLboolean mOffsetOn = 0;
    GLfloat mOffset[2] = {};
    GLfloat mDepthRange[2] = {};

    bool operator==(const TFixed& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

// One uniform location and its value; an array uniform becomes one of these per element. Only the
// array that suits mType is filled and the other stays zero, so comparing both in ApplyUniform is
// sound. Sixteen floats are enough for the largest type handled, a 4 by 4 matrix.
struct TUniform {
    GLint mLocation = -1;
    GLenum mType = 0;
    std::array<GLfloat, 16> mFloats{};
    std::array<GLint, 4> mInts{};
};

// mBuffer decides what mPointer means: with a buffer bound it is a byte offset into it, with 0 it
// is an address in the program's memory and mClient holds the copy to replay from. mCurrent is the
// constant value a draw reads while the array is disabled.
struct TAttrib {
    GLint mEnabled = 0, mSize = 0, mType = 0, mNormalized = 0, mStride = 0, mBuffer = 0;
    void* mPointer = nullptr;
    GLfloat mCurrent[4] = {};
    std::vector<std::uint8_t> mClient; // vertices given from memory, copied
};

// mClear tells which half is meaningful; mFixed is filled for both kinds, since clears obey the
// framebuffer, scissor and write masks too.
struct TOp {
    bool mClear = false;
    TFixed mFixed;
    // A clear's
    GLbitfield mMask = 0;
    GLfloat mClearColour[4] = {};
    GLfloat mClearDepth = 1;
    GLint mClearStencil = 0;
    // A draw's
    GLuint mProgram = 0;
    std::vector<TUniform> mUniforms;
    std::array<TAttrib, kAttribs> mAttribs{};
    GLint mTextures[kUnits][2] = {}; // 2D and cube map per unit
    GLint mIndexBuffer = 0;
    GLenum mMode = 0, mIndexType = 0;
    GLint mFirst = 0;
    GLsizei mCount = 0;
    const void* mIndices = nullptr;           // an offset into the index buffer
    std::vector<std::uint8_t> mClientIndices; // indices given from memory
    bool mElements = false;
};

// Chooses between the float and integer uniform queries in SnapDraw; types not listed here are
// read as integers, which covers bools and samplers.
inline bool IsFloatType(GLenum t)
{
    switch (t) {
    case GL_FLOAT:
    case GL_FLOAT_VEC2:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4: return true;
    default: return false;
    }
}

// ---- Recording --------------------------------------------------------------

inline std::vector<TOp>* gRecording = nullptr;
// Raised by CopyClientArrays and checked by ReplayAndTime, which refuses to replay once it is set.
inline bool gUnreadable = false; // vertices from memory indexed from a buffer: not copyable

// Serves both attribute components and index types; the default of 4 covers floats and 32-bit
// integers.
inline GLsizei TypeSize(GLint type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    default: return 4;
    }
}

// Vertex arrays given from memory are copied for the vertices the draw reads.
inline void CopyClientArrays(TOp& op, GLint vertices)
{
    for (TAttrib& at : op.mAttribs) {
        // Disabled arrays are not read by the draw, and those in a buffer can be replayed from the
        // buffer itself.
        if (!at.mEnabled || at.mBuffer != 0) continue;
        // A count of 0 comes from an indexed draw whose indices lie in a buffer: how far the
        // arrays are read is then unknown, so nothing can be copied.
        if (vertices <= 0) {
            gUnreadable = true;
            continue;
        }
        const GLsizei element = at.mSize * TypeSize(at.mType);
        const GLsizei stride = at.mStride ? at.mStride : element;
        // The last vertex counts only its own element, not a whole stride, so the copy does not
        // run past the end of the program's array. Three floats at a stride of 32 over 4 vertices
        // take 32 * 3 + 12 = 108 bytes, not 128. A stride of 0 means tightly packed, hence the
        // element size in its place.
        const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(vertices - 1) +
                           static_cast<std::size_t>(element);
        const auto* from = static_cast<const std::uint8_t*>(at.mPointer);
        at.mClient.assign(from, from + bytes);
    }
}

inline TFixed SnapFixed()
{
    // Queries go to the real table directly, so taking a snapshot never passes through the
    // recording hooks.
    const auto& gl = sal::gles::Real();
    TFixed f;
    const std::pair<GLenum, GLint*> ints[] = {{GL_FRAMEBUFFER_BINDING, &f.mFramebuffer},
                                              {GL_VIEWPORT, f.mViewport},
                                              {GL_SCISSOR_BOX, f.mScissor},
                                              {GL_STENCIL_WRITEMASK, &f.mStencilMask},
                                              {GL_BLEND_SRC_RGB, &f.mBlend[0]},
                                              {GL_BLEND_DST_RGB, &f.mBlend[1]},
                                              {GL_BLEND_SRC_ALPHA, &f.mBlend[2]},
                                              {GL_BLEND_DST_ALPHA, &f.mBlend[3]},
                                              {GL_BLEND_EQUATION_RGB, &f.mEquation[0]},
                                              {GL_BLEND_EQUATION_ALPHA, &f.mEquation[1]},
                                              {GL_DEPTH_FUNC, &f.mDepthFunc},
                                              {GL_CULL_FACE_MODE, &f.mCullMode},
                                              {GL_FRONT_FACE, &f.mFrontFace},
                                              {GL_STENCIL_FUNC, &f.mStencilFunc[0]},
                                              {GL_STENCIL_REF, &f.mStencilFunc[1]},
                                              {GL_STENCIL_VALUE_MASK, &f.mStencilFunc[2]},
                                              {GL_STENCIL_FAIL, &f.mStencilOp[0]},
                                              {GL_STENCIL_PASS_DEPTH_FAIL, &f.mStencilOp[1]},
                                              {GL_STENCIL_PASS_DEPTH_PASS, &f.mStencilOp[2]}};
    // The target's size must suit the query: the viewport and scissor box write four integers, the
    // others here one each.
    for (const auto& [name, to] : ints) gl.GetIntegerv(name, to);
    const std::pair<GLenum, GLfloat*> floats[] = {{GL_BLEND_COLOR, f.mBlendColour},
                                                  {GL_POLYGON_OFFSET_FACTOR, &f.mOffset[0]},
                                                  {GL_POLYGON_OFFSET_UNITS, &f.mOffset[1]},
                                                  {GL_DEPTH_RANGE, f.mDepthRange}};
    for (const auto& [name, to] : floats) gl.GetFloatv(name, to);
    const std::pair<GLenum, GLboolean*> enables[] = {
        {GL_SCISSOR_TEST, &f.mScissorOn}, {GL_BLEND, &f.mBlendOn},          {GL_DEPTH_TEST, &f.mDepthOn},
        {GL_CULL_FACE, &f.mCullOn},       {GL_STENCIL_TEST, &f.mStencilOn}, {GL_POLYGON_OFFSET_FILL, &f.mOffsetOn}};
    for (const auto& [cap, to] : enables) *to = gl.IsEnabled(cap);
    gl.GetBooleanv(GL_COLOR_WRITEMASK, f.mColourMask);
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &f.mDepthMask);
    return f;
}

// Fills in what only a draw needs. It must run before the real draw is issued, and it leaves the
// context as it found it, including the active texture unit.
inline void SnapDraw(TOp& op)
{
    const auto& gl = sal::gles::Real();
    GLint program = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    op.mProgram = static_cast<GLuint>(program);
    GLint uniforms = 0;
    gl.GetProgramiv(op.mProgram, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(op.mProgram, static_cast<GLuint>(i), sizeof(name), &length, &size, &type, name);
        std::string base(name, static_cast<std::size_t>(length));
        // GL reports an array uniform once, as "name[0]" with its element count in size. Cutting
        // the suffix lets the loop below build each element's name: a size of 3 asks for name[0],
        // name[1] and name[2].
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
        for (GLint k = 0; k < size; ++k) {
            const std::string element = size > 1 ? base + "[" + std::to_string(k) + "]" : base;
            TUniform u;
            u.mType = type;
            u.mLocation = gl.GetUniformLocation(op.mProgram, element.c_str());
            // An active uniform can lack a location, as built-in ones do; there is then nothing to
            // read or set.
            if (u.mLocation < 0) continue;
            if (IsFloatType(type))
                gl.GetUniformfv(op.mProgram, u.mLocation, u.mFloats.data());
            else
                gl.GetUniformiv(op.mProgram, u.mLocation, u.mInts.data());
            op.mUniforms.push_back(u);
        }
    }
    for (int a = 0; a < kAttribs; ++a) {
        TAttrib& at = op.mAttribs[static_cast<std::size_t>(a)];
        const auto index = static_cast<GLuint>(a);
        gl.GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &at.mEnabled);
        // Read even for a disabled array, because that is when the draw uses it. The pointer state
        // below matters only for enabled arrays and otherwise stays zero.
        gl.GetVertexAttribfv(index, GL_CURRENT_VERTEX_ATTRIB, at.mCurrent);
        if (!at.mEnabled) continue;
        gl.GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &at.mSize);
        gl.GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &at.mType);
        gl.GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &at.mNormalized);
        gl.GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &at.mStride);
        gl.GetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &at.mBuffer);
        gl.GetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &at.mPointer);
    }
    // Texture bindings can be queried only for the active unit, so the loop has to step through
    // the units. The program's own choice is put back afterwards, or its next BindTexture would
    // land on the wrong unit.
    GLint active = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int u = 0; u < kUnits; ++u) {
        gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &op.mTextures[u][0]);
        gl.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &op.mTextures[u][1]);
    }
    gl.ActiveTexture(static_cast<GLenum>(active));
    gl.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &op.mIndexBuffer);
}

// Stands in for glClear while recording. The clear values are context state rather than arguments,
// so they are read here along with the fixed state.
inline void GL_APIENTRY RecordClear(GLbitfield mask)
{
    const auto& gl = sal::gles::Real();
    TOp op;
    op.mClear = true;
    op.mFixed = SnapFixed();
    op.mMask = mask;
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, op.mClearColour);
    gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &op.mClearDepth);
    gl.GetIntegerv(GL_STENCIL_CLEAR_VALUE, &op.mClearStencil);
    gRecording->push_back(std::move(op));
    gl.Clear(mask);
}

// The part shared by both draw hooks. Arguments that differ between them, and the copies of
// vertices from memory, are added by the caller.
inline TOp DrawOp(GLenum mode, GLsizei count)
{
    TOp op;
    op.mFixed = SnapFixed();
    SnapDraw(op);
    op.mMode = mode;
    op.mCount = count;
    return op;
}

inline void GL_APIENTRY RecordDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    TOp op = DrawOp(mode, count);
    op.mFirst = first;
    // The copy starts at vertex 0 rather than at first, so the replay can pass the same first: a
    // draw of 6 vertices from 10 copies 16.
    CopyClientArrays(op, first + count);
    gRecording->push_back(std::move(op));
    sal::gles::Real().DrawArrays(mode, first, count);
}

inline void GL_APIENTRY RecordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    TOp op = DrawOp(mode, count);
    op.mElements = true;
    op.mIndexType = type;
    op.mIndices = indices;
    GLint vertices = 0; // unknown while the indices are in a buffer
    // With no index buffer bound, indices is a real address whose contents may change after this
    // call, so they are copied. Otherwise it is an offset and is kept as it is.
    if (op.mIndexBuffer == 0 && indices && count > 0) {
        const std::size_t bytes =
            static_cast<std::size_t>(count) * static_cast<std::size_t>(TypeSize(static_cast<GLint>(type)));
        op.mClientIndices.assign(static_cast<const std::uint8_t*>(indices),
                                 static_cast<const std::uint8_t*>(indices) + bytes);
        for (GLsizei k = 0; k < count; ++k) {
            const std::uint8_t* at =
                op.mClientIndices.data() +
                static_cast<std::size_t>(k) * static_cast<std::size_t>(TypeSize(static_cast<GLint>(type)));
            GLint index = 0;
            if (type == GL_UNSIGNED_BYTE)
                index = *at;
            else if (type == GL_UNSIGNED_SHORT) {
                // memcpy avoids a misaligned read, as the copied bytes carry no alignment promise
                // for wider types.
                std::uint16_t v;
                std::memcpy(&v, at, 2);
                index = v;
            } else {
                std::uint32_t v;
                std::memcpy(&v, at, 4);
                index = static_cast<GLint>(v);
            }
            // The arrays must reach the highest index used, so indices 0, 2 and 5 call for 6
            // vertices even though only three are drawn.
            vertices = std::max(vertices, index + 1);
        }
    }
    // When vertices is still 0, this marks the frame unreadable only if some enabled array comes
    // from memory; draws with everything in buffers pass untouched.
    CopyClientArrays(op, vertices);
    gRecording->push_back(std::move(op));
    sal::gles::Real().DrawElements(mode, count, type, indices);
}

// A global because SetDispatch is given its address, which must stay valid for as long as the
// table is installed.
inline sal::gles::TDispatch gRecorder;
inline const sal::gles::TDispatch* gBefore = nullptr;

// Operations are appended to `into`, which is not emptied first and must outlive the recording,
// since the hooks write through a pointer to it.
inline void StartRecording(std::vector<TOp>& into)
{
    gRecording = &into;
    // Starting from a full copy of the real table leaves every other entry working. Only the three
    // replaced below are recorded; draws made through any other entry point go straight to GL.
    gRecorder = sal::gles::Real();
    gRecorder.Clear = &RecordClear;
    gRecorder.DrawArrays = &RecordDrawArrays;
    gRecorder.DrawElements = &RecordDrawElements;
    gBefore = sal::gles::SetDispatch(&gRecorder);
}

inline void StopRecording()
{
    (void)sal::gles::SetDispatch(gBefore);
    // Cleared only after the earlier table is back, because the hooks dereference it without a
    // check.
    gRecording = nullptr;
}

// ---- The plain replay ---------------------------------------------------------

// Plain GL calls for the recorded frame, each state set only when it differs
// from the call before, as a hand-written program sets up once what stays.
class CPlainFrame {
public:
    // The operations are owned here because the replay hands GL pointers into their copied
    // vertices and indices.
    explicit CPlainFrame(std::vector<TOp> ops) : mOps(std::move(ops)) {}

    // After anything else touched the context: everything is set again.
    void Forget()
    {
        mHaveFixed = false;
        // This and the -1 values below match no recorded name, so the first comparison after a
        // Forget always leads to a GL call.
        mProgram = ~0u;
        mUniforms.clear();
        mHaveAttribs = false;
        for (auto& unit : mTextures) unit[0] = unit[1] = -1;
        mActive = -1;
        mIndexBuffer = -1;
        mArrayBuffer = -1;
    }

    // Ends with glFinish unless the caller draws more into the same frame.
    void Draw(bool finish = true)
    {
        const auto& gl = sal::gles::GL();
        for (const TOp& op : mOps) {
            // Applied before clears as well, since scissor, write masks and the framebuffer decide
            // which pixels a clear reaches.
            ApplyFixed(op.mFixed);
            if (op.mClear) {
                // Clear values are set at every clear and not cached, unlike the rest of the
                // state.
                gl.ClearColor(op.mClearColour[0], op.mClearColour[1], op.mClearColour[2], op.mClearColour[3]);
                gl.ClearDepthf(op.mClearDepth);
                gl.ClearStencil(op.mClearStencil);
                gl.Clear(op.mMask);
                continue;
            }
            ApplyBindings(op);
            if (!op.mElements)
                gl.DrawArrays(op.mMode, op.mFirst, op.mCount);
            else
                gl.DrawElements(op.mMode, op.mCount, op.mIndexType,
                                op.mClientIndices.empty() ? op.mIndices : op.mClientIndices.data());
        }
        // Blocks until the GPU has finished, so a timer around Draw covers the rendering and not
        // just the submission of calls.
        if (finish) gl.Finish();
    }

    std::size_t Draws() const
    {
        return static_cast<std::size_t>(
            std::count_if(mOps.begin(), mOps.end(), [](const TOp& o) { return !o.mClear; }));
    }

private:
    static void Toggle(GLenum cap, GLboolean on)
    {
        if (on)
            sal::gles::GL().Enable(cap);
        else
            sal::gles::GL().Disable(cap);
    }

    // Brings the context from the last applied state to f, one GL call per differing group. After
    // a Forget, mFixed is stale, so every group is sent without regard to it.
    void ApplyFixed(const TFixed& f)
    {
        const auto& gl = sal::gles::GL();
        const bool all = !mHaveFixed;
        const TFixed& o = mFixed;
        // The parameters are references, so an array keeps its type and sizeof spans all its
        // elements: a change in one viewport value sends all four again.
        auto differs = [all](const auto& a, const auto& b) { return all || std::memcmp(&a, &b, sizeof(a)) != 0; };
        if (differs(f.mFramebuffer, o.mFramebuffer))
            gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(f.mFramebuffer));
        if (differs(f.mViewport, o.mViewport))
            gl.Viewport(f.mViewport[0], f.mViewport[1], f.mViewport[2], f.mViewport[3]);
        if (differs(f.mScissorOn, o.mScissorOn)) Toggle(GL_SCISSOR_TEST, f.mScissorOn);
        if (differs(f.mScissor, o.mScissor)) gl.Scissor(f.mScissor[0], f.mScissor[1], f.mScissor[2], f.mScissor[3]);
        if (differs(f.mColourMask, o.mColourMask))
            gl.ColorMask(f.mColourMask[0], f.mColourMask[1], f.mColourMask[2], f.mColourMask[3]);
        if (differs(f.mDepthMask, o.mDepthMask)) gl.DepthMask(f.mDepthMask);
        if (differs(f.mStencilMask, o.mStencilMask)) gl.StencilMask(static_cast<GLuint>(f.mStencilMask));
        if (differs(f.mBlendOn, o.mBlendOn)) Toggle(GL_BLEND, f.mBlendOn);
        if (differs(f.mBlend, o.mBlend))
            gl.BlendFuncSeparate(static_cast<GLenum>(f.mBlend[0]), static_cast<GLenum>(f.mBlend[1]),
                                 static_cast<GLenum>(f.mBlend[2]), static_cast<GLenum>(f.mBlend[3]));
        if (differs(f.mEquation, o.mEquation))
            gl.BlendEquationSeparate(static_cast<GLenum>(f.mEquation[0]), static_cast<GLenum>(f.mEquation[1]));
        if (differs(f.mBlendColour, o.mBlendColour))
            gl.BlendColor(f.mBlendColour[0], f.mBlendColour[1], f.mBlendColour[2], f.mBlendColour[3]);
        if (differs(f.mDepthOn, o.mDepthOn)) Toggle(GL_DEPTH_TEST, f.mDepthOn);
        if (differs(f.mDepthFunc, o.mDepthFunc)) gl.DepthFunc(static_cast<GLenum>(f.mDepthFunc));
        if (differs(f.mCullOn, o.mCullOn)) Toggle(GL_CULL_FACE, f.mCullOn);
        if (differs(f.mCullMode, o.mCullMode)) gl.CullFace(static_cast<GLenum>(f.mCullMode));
        if (differs(f.mFrontFace, o.mFrontFace)) gl.FrontFace(static_cast<GLenum>(f.mFrontFace));
        if (differs(f.mStencilOn, o.mStencilOn)) Toggle(GL_STENCIL_TEST, f.mStencilOn);
        if (differs(f.mStencilFunc, o.mStencilFunc))
            gl.StencilFunc(static_cast<GLenum>(f.mStencilFunc[0]), f.mStencilFunc[1],
                           static_cast<GLuint>(f.mStencilFunc[2]));
        if (differs(f.mStencilOp, o.mStencilOp))
            gl.StencilOp(static_cast<GLenum>(f.mStencilOp[0]), static_cast<GLenum>(f.mStencilOp[1]),
                         static_cast<GLenum>(f.mStencilOp[2]));
        if (differs(f.mOffsetOn, o.mOffsetOn)) Toggle(GL_POLYGON_OFFSET_FILL, f.mOffsetOn);
        if (differs(f.mOffset, o.mOffset)) gl.PolygonOffset(f.mOffset[0], f.mOffset[1]);
        if (differs(f.mDepthRange, o.mDepthRange)) gl.DepthRangef(f.mDepthRange[0], f.mDepthRange[1]);
        mFixed = f;
        mHaveFixed = true;
    }

    void ApplyUniform(const TUniform& u)
    {
        const auto& gl = sal::gles::GL();
        // GL keeps uniform values per program object, so the cache is keyed by program and
        // location, and returning to an earlier program sends only what changed. A first lookup
        // creates an entry of type 0, which no recorded uniform has, so the value is then sent.
        TUniform& last = mUniforms[{mProgram, u.mLocation}];
        if (last.mType == u.mType && last.mFloats == u.mFloats && last.mInts == u.mInts) return;
        last = u;
        const GLint at = u.mLocation;
        const GLfloat* f = u.mFloats.data();
        const GLint* i = u.mInts.data();
        switch (u.mType) {
        case GL_FLOAT: gl.Uniform1fv(at, 1, f); break;
        case GL_FLOAT_VEC2: gl.Uniform2fv(at, 1, f); break;
        case GL_FLOAT_VEC3: gl.Uniform3fv(at, 1, f); break;
        case GL_FLOAT_VEC4: gl.Uniform4fv(at, 1, f); break;
        // glGetUniformfv returned the matrices column by column, the order these calls expect, so
        // no transpose is asked for.
        case GL_FLOAT_MAT2: gl.UniformMatrix2fv(at, 1, GL_FALSE, f); break;
        case GL_FLOAT_MAT3: gl.UniformMatrix3fv(at, 1, GL_FALSE, f); break;
        case GL_FLOAT_MAT4: gl.UniformMatrix4fv(at, 1, GL_FALSE, f); break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: gl.Uniform2iv(at, 1, i); break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: gl.Uniform3iv(at, 1, i); break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: gl.Uniform4iv(at, 1, i); break;
        default: gl.Uniform1iv(at, 1, i); break; // int, bool, samplers
        }
    }

    void ApplyBindings(const TOp& op)
    {
        const auto& gl = sal::gles::GL();
        // The program must be current before the uniforms, because glUniform calls write to the
        // current program and ApplyUniform builds its key from mProgram.
        if (op.mProgram != mProgram) {
            gl.UseProgram(op.mProgram);
            mProgram = op.mProgram;
        }
        for (const TUniform& u : op.mUniforms) ApplyUniform(u);
        for (int a = 0; a < kAttribs; ++a) {
            const TAttrib& at = op.mAttribs[static_cast<std::size_t>(a)];
            const TAttrib& was = mAttribs[static_cast<std::size_t>(a)];
            const auto index = static_cast<GLuint>(a);
            if (!mHaveAttribs || at.mEnabled != was.mEnabled) {
                if (at.mEnabled)
                    gl.EnableVertexAttribArray(index);
                else
                    gl.DisableVertexAttribArray(index);
            }
            if (!at.mEnabled) {
                // With the array disabled the shader reads this constant value, so it has to be
                // restored where it changed.
                if (!mHaveAttribs || std::memcmp(at.mCurrent, was.mCurrent, sizeof(at.mCurrent)) != 0)
                    gl.VertexAttrib4fv(index, at.mCurrent);
                continue;
            }
            // An array from memory is set again on every draw: each op has its own copy, and an
            // equal mPointer says only that the program used the same address, not the same
            // contents. was.mEnabled is needed because a disabled array was recorded with its
            // pointer fields at zero.
            if (mHaveAttribs && was.mEnabled && at.mBuffer == was.mBuffer && at.mSize == was.mSize &&
                at.mType == was.mType && at.mNormalized == was.mNormalized && at.mStride == was.mStride &&
                at.mPointer == was.mPointer && at.mClient.empty())
                continue;
            // glVertexAttribPointer takes the buffer bound at the time of the call, so the binding
            // comes first. Binding 0 makes GL treat the pointer as an address in memory.
            if (at.mBuffer != mArrayBuffer) {
                gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(at.mBuffer));
                mArrayBuffer = at.mBuffer;
            }
            gl.VertexAttribPointer(index, at.mSize, static_cast<GLenum>(at.mType),
                                   static_cast<GLboolean>(at.mNormalized), at.mStride,
                                   at.mClient.empty() ? at.mPointer : at.mClient.data());
        }
        for (int a = 0; a < kAttribs; ++a) {
            // What the next draw compares against; the copied vertices stay with their op.
            const TAttrib& at = op.mAttribs[static_cast<std::size_t>(a)];
            // Fields are copied one by one so that mClient, which can be large, is not duplicated
            // for every draw.
            TAttrib& was = mAttribs[static_cast<std::size_t>(a)];
            was.mEnabled = at.mEnabled;
            was.mSize = at.mSize;
            was.mType = at.mType;
            was.mNormalized = at.mNormalized;
            was.mStride = at.mStride;
            was.mBuffer = at.mBuffer;
            was.mPointer = at.mPointer;
            std::memcpy(was.mCurrent, at.mCurrent, sizeof(was.mCurrent));
        }
        mHaveAttribs = true;
        for (int u = 0; u < kUnits; ++u)
            for (int kind = 0; kind < 2; ++kind) {
                // Two kinds per unit, 2D at 0 and cube map at 1, are tracked separately because GL
                // holds a binding for each target.
                if (op.mTextures[u][kind] == mTextures[u][kind]) continue;
                // The active unit is switched only when a binding on it changes, so draws sharing
                // their textures make no texture calls at all.
                if (mActive != u) {
                    gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
                    mActive = u;
                }
                gl.BindTexture(kind == 0 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP,
                               static_cast<GLuint>(op.mTextures[u][kind]));
                mTextures[u][kind] = op.mTextures[u][kind];
            }
        // Draws without indices ignore this binding, so it is left alone for them and the cached
        // value stays true. For indices from memory the recorded name is 0, and binding it makes
        // GL read the pointer as an address.
        if (op.mElements && op.mIndexBuffer != mIndexBuffer) {
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(op.mIndexBuffer));
            mIndexBuffer = op.mIndexBuffer;
        }
    }

    std::vector<TOp> mOps;
    bool mHaveFixed = false;
    TFixed mFixed;
    GLuint mProgram = ~0u;
    std::map<std::pair<GLuint, GLint>, TUniform> mUniforms;
    bool mHaveAttribs = false;
    std::array<TAttrib, kAttribs> mAttribs{};
    GLint mTextures[kUnits][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    int mActive = -1;
    GLint mIndexBuffer = -1, mArrayBuffer = -1;
};

// Takes a copy because nth_element reorders it. The input must not be empty, and an even count
// gives the upper of the two middle values: 4, 1, 3, 2 gives 3.
inline double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// What replaying a recorded frame found.
struct TReplay {
    std::size_t mDraws = 0;
    std::size_t mTriangles = 0;
    // Stays -1 until the pictures are compared; 0 then means they are identical and 255 is the
    // most a byte can differ.
    int mWorstChannel = -1;            // the largest difference between the two pictures
    std::vector<double> mPlainSeconds; // each replay's wall time
};

// Called once the recorded frame is drawn: its picture is read back, the
// recorded calls are replayed and their picture compared with it, then the
// replay alone is timed `times` times.
inline TReplay ReplayAndTime(sal::app::sdl::CSdlShell& shell, std::vector<TOp> ops, int width, int height,
                             std::uint32_t times)
{
    BenchRequire(!gUnreadable, "the recorded frame's vertices from memory copied");
    TReplay out;
    // Four bytes per pixel, so the comparison below covers every channel, alpha included.
    std::vector<unsigned char> ours(std::size_t(width) * std::size_t(height) * 4), plain(ours.size());
    BenchRequire(shell.ReadFrame(ours.data(), width, height), "the program's frame read back");
    // A frame of one colour would match any replay that cleared.
    BenchRequire(std::any_of(ours.begin(), ours.end(), [&ours](unsigned char c) { return c != ours[0]; }),
                 "the program's frame shows more than one colour");
    for (const TOp& op : ops) {
        if (op.mClear) continue;
        const auto count = static_cast<std::size_t>(op.mCount);
        // Separate triangles take three vertices each, so 36 give 12; a strip or fan of 4 gives 2.
        // The test for more than 2 keeps the unsigned subtraction from wrapping, and points and
        // lines add nothing.
        if (op.mMode == GL_TRIANGLES) out.mTriangles += count / 3u;
        if ((op.mMode == GL_TRIANGLE_STRIP || op.mMode == GL_TRIANGLE_FAN) && count > 2) out.mTriangles += count - 2u;
    }
    // The operations are moved away here, so the triangles had to be counted before this line.
    CPlainFrame replay(std::move(ops));
    out.mDraws = replay.Draws();
    replay.Draw();
    BenchRequire(shell.ReadFrame(plain.data(), width, height), "the plain frame read back");
    out.mWorstChannel = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        out.mWorstChannel = std::max(out.mWorstChannel, std::abs(int(ours[i]) - int(plain[i])));
    // Reading the frame back may have changed GL state without the replay's cache knowing, so the
    // first timed pass sets everything again.
    replay.Forget();
    // Forget is not repeated inside the loop: later passes start from the state the previous one
    // ended in and pay only for real changes. With times at 0 the list stays empty, which Median
    // cannot take.
    for (std::uint32_t i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        replay.Draw();
        out.mPlainSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return out;
}

} // namespace benchgl
