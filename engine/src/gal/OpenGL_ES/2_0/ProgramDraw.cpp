// Per-draw work of a linked GLSL program: the identity of a parameter set,
// the upload of its uniforms, and the draw call with its matrices and skin
// palette.
#include <cstring>

#include "gal/BakedTexture.h"
#include "gal/base/Color.h"
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/OpenGL_ES/GeometryBuffer.h"
#include "gal/RenderManager.h"
#include "gal/base/Hints.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "gal/geotransforms/SkinningCache.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "sal/gles/gl.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/ptable.h"
#include "vyn/strings/crc32.h"

namespace qor::gal {

namespace {

using TTextureRef = dtl::CRefPtrConst<CTextureBase>;
using TBakedRef = dtl::CRefPtr<CBakedTexture>;
using TGeometryRef = dtl::CRefPtrConst<CGeometry>;

const float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The value of entry `index` when the table has one of type T there; null
// otherwise, so a table of another layout is never read as the wrong type.
template <class T> const T* ValueOf(const ptable* table, std::uint32_t index)
{
    if (!table || index >= table->size()) return nullptr;
    if (!IsPropTypeOf<T>(table->mRaw.type(index))) return nullptr;
    return static_cast<const T*>(table->mRaw.value(index));
}

// The render manager's global values; null when there are none.
const ptable* GlobalsOf(const CRenderManager* manager) { return manager ? manager->GetGlobals().GetPTable() : nullptr; }

// A 3x4 matrix (rows, translation in the fourth column) in OpenGL's column
// order, completed with the row (0, 0, 0, 1).
void Columns(const GMat3x4<float>& m, float out[16])
{
    for (unsigned int c = 0; c < 4; ++c) {
        out[4 * c + 0] = m(0, c);
        out[4 * c + 1] = m(1, c);
        out[4 * c + 2] = m(2, c);
        out[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

void Columns(const GMat4x4<float>& m, float out[16])
{
    for (unsigned int c = 0; c < 4; ++c)
        for (unsigned int r = 0; r < 4; ++r) out[4 * c + r] = m(r, c);
}

template <class T> void Feed(vyn::CRC32& crc, const T& value)
{
    crc.Add(reinterpret_cast<const unsigned char*>(&value), static_cast<unsigned int>(sizeof(T)));
}

// Feeds the local values of one kind, in list order.
template <class T> void FeedValues(vyn::CRC32& crc, const CProgram::TConstantList& list, const ptable& params)
{
    for (const CProgram::TConstant& c : list)
        if (const T* v = ValueOf<T>(&params, c.mPropertyIndex)) Feed(crc, *v);
}

// Sends the values of one kind, the local list first, then the global one.
template <class T, class Send>
void Upload(const CProgram::TConstantList (&lists)[2], const ptable* const (&tables)[2], Send send)
{
    for (std::uint32_t side = 0; side < 2; ++side)
        for (const CProgram::TConstant& c : lists[side])
            if (const T* v = ValueOf<T>(tables[side], c.mPropertyIndex)) send(c.mLocation, *v);
}

bool ForceLines()
{
    static unsigned int sHint = vyn::kStatInvalid;
    return ReadHint<bool>(sHint, "gal_Hints", "ForceLines", false);
}

// The buffer that bound the index stream last; null when none did.
const CGeometryBuffer* IndexBufferOf(const CStateManagerBase& states)
{
    for (std::uint32_t b = states.mBoundBuffers.size(); b-- > 0;)
        if (states.mBoundBuffers[b].first & (1u << Geometry::Index)) return states.mBoundBuffers[b].second;
    return nullptr;
}

// Every geometry buffer that reaches a draw is this back end's: the base is
// built only through a derived class, and CGeometryBuffer::Create makes GLES
// ones.
GLuint IndexBufferName(const CGeometryBuffer* buffer)
{
    return buffer ? static_cast<const GLES::CGeometryBuffer*>(buffer)->GetIndexBufferName() : 0;
}

const void* ByteOffset(std::uint64_t bytes)
{
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

} // namespace

float CProgram::mMatrices[CProgram::kPaletteSize][16] = {};

void CProgram::AddCache(dtl::typed_buffer& cache) const
{
    if (mSemantics[Semantics::SkinPal] != -1) return;
    // Without room the entry is missing; the draw's typed look-up then finds
    // no cache and the mesh is drawn unskinned.
    (void)cache.push_back(CSkinningCache());
}

void CProgram::UpdateCache(const ptable& /*params*/, const dtl::typed_buffer::iterator& /*data*/) const {}

std::uint32_t CProgram::GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& /*data*/) const
{
    // Buffers and textures count by their serials, not their addresses: the
    // id orders draws, and the same scene must draw in the same order
    // wherever the allocator placed its objects. Serials of one render API
    // never repeat, so different objects still give different ids.
    vyn::CRC32 crc(0u);
    if (const TGeometryRef* geometry = ValueOf<TGeometryRef>(&params, 0); geometry && geometry->get()) {
        const CGeometry* g = geometry->get();
        const std::uint32_t key = g->mBuffer ? g->mBuffer->GetSerial() : g->mSerial;
        Feed(crc, key);
    }
    for (const TConstant& c : mConstants[kTextures][kLocal]) {
        if (const TTextureRef* t = ValueOf<TTextureRef>(&params, c.mPropertyIndex)) {
            const CTextureBase* texture = t->get();
            const std::uint32_t key = texture ? texture->mSerial : 0u;
            Feed(crc, key);
        }
    }
    for (const TConstant& c : mConstants[kMatrixPtrs][kLocal]) {
        const void* const* p = ValueOf<const void*>(&params, c.mPropertyIndex);
        if (p && *p) crc.Add(static_cast<const unsigned char*>(*p), 16 * sizeof(float));
    }
    FeedValues<GMat4x4<float>>(crc, mConstants[kMatrices][kLocal], params);
    FeedValues<float>(crc, mConstants[kFloats][kLocal], params);
    FeedValues<GVec4<float>>(crc, mConstants[kVec4][kLocal], params);
    FeedValues<GVec3<float>>(crc, mConstants[kVec3][kLocal], params);
    FeedValues<GVec2<float>>(crc, mConstants[kVec2][kLocal], params);
    FeedValues<TColor>(crc, mConstants[kColors][kLocal], params);
    return ~crc.mCRC;
}

bool CProgram::SetConstants(const ptable& params, const dtl::typed_buffer::const_iterator& /*data*/,
                            CStateManagerBase* states) const
{
    // Only the state manager the program was built for mirrors its device
    // state; the typed one is held, so no cast is needed per draw.
    if (!states || states != mStates) return false;
    GLES::CStateManager* gles = mStates;
    const std::uint32_t units = mConstants[kTextures][kLocal].size() + mConstants[kTextures][kGlobal].size() +
                                mConstants[kBakedTextures][kLocal].size() + mConstants[kBakedTextures][kGlobal].size();
    // Units past the mirrored ones could not be bound through the cache.
    if (units > gles->mTextures.size()) return false;

    const ptable* const tables[2] = {&params, GlobalsOf(mRenderManager)};
    const auto& gl = sal::gles::GL();
    std::uint32_t unit = 0;
    auto bindTexture = [&](const CTextureBase* texture, GLint location) {
        // Units were counted against the mirror above: every one selects.
        if (gles->SetActiveTexture(unit)) {
            gles->SetTexture(texture);
            gl.Uniform1i(location, static_cast<GLint>(unit));
        }
        ++unit;
    };

    for (std::uint32_t side = 0; side < 2; ++side) {
        for (const TConstant& c : mConstants[kTextures][side]) {
            const TTextureRef* t = ValueOf<TTextureRef>(tables[side], c.mPropertyIndex);
            bindTexture(t ? t->get() : nullptr, c.mLocation);
        }
    }
    for (std::uint32_t side = 0; side < 2; ++side) {
        for (const TConstant& c : mConstants[kBakedTextures][side]) {
            const TBakedRef* b = ValueOf<TBakedRef>(tables[side], c.mPropertyIndex);
            bindTexture(b && b->get() ? b->get()->GetTarget() : nullptr, c.mLocation);
        }
    }

    Upload<const void*>(mConstants[kMatrixPtrs], tables, [&](GLint at, const void* p) {
        // A null pointer leaves the uniform as it was.
        if (p) gl.UniformMatrix4fv(at, 1, GL_FALSE, static_cast<const GLfloat*>(p));
    });
    Upload<GMat4x4<float>>(mConstants[kMatrices], tables, [&](GLint at, const GMat4x4<float>& v) {
        float m[16];
        Columns(v, m);
        gl.UniformMatrix4fv(at, 1, GL_FALSE, m);
    });
    Upload<float>(mConstants[kFloats], tables, [&](GLint at, float v) { gl.Uniform1f(at, v); });
    Upload<GVec4<float>>(mConstants[kVec4], tables, [&](GLint at, const auto& v) { gl.Uniform4fv(at, 1, &v.x); });
    Upload<GVec3<float>>(mConstants[kVec3], tables, [&](GLint at, const auto& v) { gl.Uniform3fv(at, 1, &v.x); });
    Upload<GVec2<float>>(mConstants[kVec2], tables, [&](GLint at, const auto& v) { gl.Uniform2fv(at, 1, &v.x); });
    Upload<TColor>(mConstants[kColors], tables, [&](GLint at, const TColor& v) { gl.Uniform4fv(at, 1, &v.r); });
    return true;
}

bool CProgram::_UploadPalette(const GMat3x4<float>* object, const dtl::TStrideConstIterator<GMat3x4<float>>& skin,
                              const dtl::TStrideConstIterator<unsigned char>& palette) const
{
    const std::int32_t location = mSemantics[Semantics::SkinPal];
    const std::uint32_t skinCount = skin.size();
    const std::uint32_t entries = palette.empty() ? skinCount : palette.size();
    if (entries > kMaxPaletteEntries) return false;
    if (location + static_cast<std::int32_t>(kPaletteSize) >= mMaxVertexUniformComponents) return false;
    // A palette byte selects a skin matrix: one past the matrices given
    // would be read from beyond them.
    if (!palette.empty()) {
        for (std::uint32_t i = 0; i < entries; ++i)
            if (palette[i] >= skinCount) return false;
    }

    const bool carryObject = object && mSemantics[Semantics::Obj2World] == -1;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const GMat3x4<float>& bone = skin[palette.empty() ? i : palette[i]];
        if (carryObject) {
            Columns(Multiply(*object, bone), mMatrices[i]);
        } else {
            Columns(bone, mMatrices[i]);
        }
    }
    // A vertex may name a bone past those bound to this draw (a geometry
    // whose bones come from the scene hierarchy): it stays unskinned, as on
    // the CPU path, rather than taking an earlier draw's matrices.
    for (std::uint32_t i = entries; i < kPaletteSize; ++i) {
        if (carryObject) {
            Columns(*object, mMatrices[i]);
        } else {
            std::memcpy(mMatrices[i], kIdentity4x4, sizeof kIdentity4x4);
        }
    }
    sal::gles::GL().UniformMatrix4fv(location, static_cast<GLsizei>(kPaletteSize), GL_FALSE, &mMatrices[0][0]);
    return true;
}

bool CProgram::Draw(int first, int last, const GMat3x4<float>* object, const GMat3x4<float>* world2cam,
                    const GMat4x4<float>* cam2view, dtl::TStrideConstIterator<GMat3x4<float>> skin,
                    dtl::TStrideConstIterator<unsigned char> palette, const dtl::typed_buffer::const_iterator& data,
                    CRenderTargetBase* target) const
{
    if (!target || !mStates || target->GetStateManager() != mStates) return false;
    GLES::CStateManager_GLES20* states = mStates;
    const auto& gl = sal::gles::GL();

    float m[16];
    if (mSemantics[Semantics::World2Cam] != -1 && world2cam) {
        Columns(*world2cam, m);
        gl.UniformMatrix4fv(mSemantics[Semantics::World2Cam], 1, GL_FALSE, m);
    }
    if (mSemantics[Semantics::World2View] != -1 && world2cam && cam2view) {
        Columns(Multiply(*cam2view, *world2cam), m);
        gl.UniformMatrix4fv(mSemantics[Semantics::World2View], 1, GL_FALSE, m);
    }
    if (mSemantics[Semantics::Obj2World] != -1) {
        if (object) {
            Columns(*object, m);
            gl.UniformMatrix4fv(mSemantics[Semantics::Obj2World], 1, GL_FALSE, m);
        } else {
            gl.UniformMatrix4fv(mSemantics[Semantics::Obj2World], 1, GL_FALSE, kIdentity4x4);
        }
    }

    const CSkinningCache* cache = nullptr;
    if (mSemantics[Semantics::SkinPal] == -1) {
        if (!skin.empty()) cache = data.get_as<CSkinningCache>();
    } else if (!_UploadPalette(object, skin, palette)) {
        return false;
    }

    const CGeometry* geometry = states->mGeometry;
    if (!geometry) return false;
    GLenum mode = GL_TRIANGLES;
    std::uint64_t n = 3;
    switch (geometry->mPrimitiveType) {
    case Geometry::TriangleList:
        // The debug hint draws the triangles' indices as line pairs.
        if (ForceLines()) mode = GL_LINES;
        break;
    case Geometry::LineList:
        mode = GL_LINES;
        n = 2;
        break;
    case Geometry::PointList:
        mode = GL_POINTS;
        n = 1;
        break;
    default: return false;
    }

    const CGeometryBuffer* indices = IndexBufferOf(*states);
    if (!indices || first < 0 || last < first) return false;
    const std::uint64_t start = static_cast<std::uint64_t>(first) * n;
    const std::uint64_t count = static_cast<std::uint64_t>(last - first) * n;
    // Without indices the range counts vertices; either way it must lie in
    // the buffer, or the device would read past it.
    const std::uint64_t available = indices->GetIndexCount() ? indices->GetIndexCount() : indices->GetVertexCount();
    if (start + count > available) return false;

    // The skinned streams must be bound before the attributes are pointed
    // at them, or the draw reads the geometry's own streams.
    // A skin that cannot be bound draws the geometry's own streams: the
    // better failure than nothing at all.
    if (cache) (void)cache->Bind(skin, target);
    if (!states->BindStreams(mAttributes.data(), mAttributes.size())) {
        if (cache) cache->Unbind(target);
        return false;
    }

    const GLuint name = IndexBufferName(indices);
    states->BindElementBuffer(name);
    if (name != 0) {
        gl.DrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, ByteOffset(start * 2));
    } else if (indices->LockIndices(0, 0)) {
        // A refused lock draws nothing: the view may hold another lock's
        // indices.
        const CGeometryData* view = indices->GetData();
        const dtl::TBaseStrideIterator* stream = view ? &view->mStreams[Geometry::Index] : nullptr;
        if (stream && stream->is<unsigned short>() && stream->mBegin && !stream->empty()) {
            gl.DrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, stream->mBegin + start * 2);
        } else if (start + count <= indices->GetVertexCount()) {
            gl.DrawArrays(mode, static_cast<GLint>(start), static_cast<GLsizei>(count));
        }
        indices->UnlockIndices();
    }

    // Later draws of this state manager must not read this draw's skinned
    // streams.
    if (cache) cache->Unbind(target);
    return true;
}

} // namespace qor::gal
