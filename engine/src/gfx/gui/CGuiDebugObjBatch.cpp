// The debug-draw object's batches: vertices, colours and the queues.
#include <cmath>

#include "gfx/gui/CGuiDebugObj.h"

namespace qor::gfx {

namespace {

GVec4<unsigned char> Bytes(const GVec4<float>& colour)
{
    return GVec4<unsigned char>(CGuiDebugObj::ColorByte(colour.x), CGuiDebugObj::ColorByte(colour.y),
                                CGuiDebugObj::ColorByte(colour.z), CGuiDebugObj::ColorByte(colour.w));
}

} // namespace

bool CGuiDebugObj::CBatch::_Append(const GVec3<float>& position, const GVec4<unsigned char>& bytes)
{
    // 60,000 is a multiple of 1, 2 and 3, so a full batch still holds whole
    // primitives, and indices stay 16-bit.
    if (mPositions.size() >= kMaxBatchVertices) return false;
    const auto index = static_cast<std::uint16_t>(mIndices.size());
    if (!mPositions.push_back(position)) return false;
    if (!mColors.push_back(bytes) || !mIndices.push_back(index)) {
        // Keep the arrays in step when memory runs out half-way.
        (void)mPositions.resize(mIndices.size());
        (void)mColors.resize(mIndices.size());
        return false;
    }
    return true;
}

bool CGuiDebugObj::CBatch::_AddPrimitive(const GVec3<float>* positions, const GVec2<float>* uvs, std::uint32_t count,
                                         const GVec4<unsigned char>& colour)
{
    const std::uint32_t n = mPositions.size();
    // A full batch takes no vertex: refused at once rather than vertex by
    // vertex, since a busy frame keeps drawing into it.
    if (n >= kMaxBatchVertices) return false;
    const bool inStep = mColors.size() == n && mIndices.size() == n && (!uvs || mUVs.size() == n);
    if (inStep && n + count <= kMaxBatchVertices) {
        // The whole primitive or none of it: each array grown before any is
        // written.
        GVec3<float>* p = mPositions.extend(count);
        GVec4<unsigned char>* c = p ? mColors.extend(count) : nullptr;
        std::uint16_t* k = c ? mIndices.extend(count) : nullptr;
        GVec2<float>* t = k && uvs ? mUVs.extend(count) : nullptr;
        if (!k || (uvs && !t)) {
            _Trim(n);
            return false;
        }
        for (std::uint32_t v = 0; v < count; ++v) {
            p[v] = positions[v];
            c[v] = colour;
            k[v] = static_cast<std::uint16_t>(n + v);
            if (t) t[v] = uvs[v];
        }
        return true;
    }
    bool all = true;
    for (std::uint32_t v = 0; v < count; ++v)
        all = (uvs ? AddTexVtxBytes(positions[v], colour, uvs[v]) : AddVtxBytes(positions[v], colour)) && all;
    return all;
}

void CGuiDebugObj::CBatch::_Trim(std::uint32_t n)
{
    if (mPositions.size() > n) (void)mPositions.resize(n);
    if (mColors.size() > n) (void)mColors.resize(n);
    if (mIndices.size() > n) (void)mIndices.resize(n);
    if (mUVs.size() > n) (void)mUVs.resize(n);
}

bool CGuiDebugObj::CBatch::AddVtx(const GVec3<float>& position, const GVec4<float>& colour)
{
    return _Append(position, Bytes(colour));
}

bool CGuiDebugObj::CBatch::AddTexVtx(const GVec3<float>& position, const GVec4<float>& colour, const GVec2<float>& uv)
{
    return AddTexVtxBytes(position, Bytes(colour), uv);
}

bool CGuiDebugObj::CBatch::AddTexVtxBytes(const GVec3<float>& position, const GVec4<unsigned char>& colour,
                                          const GVec2<float>& uv)
{
    if (!AddVtxBytes(position, colour)) return false;
    if (!mUVs.push_back(uv)) {
        mPositions.pop_back();
        mColors.pop_back();
        mIndices.pop_back();
        return false;
    }
    return true;
}

void CGuiDebugObj::CBatch::Clear()
{
    (void)mPositions.resize(0);
    (void)mColors.resize(0);
    (void)mIndices.resize(0);
    (void)mUVs.resize(0);
    mGeometry.reset();
}

void CGuiDebugObj::_AddVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<float>& colour)
{
    _AddVtx(id, position, ColorBytes(colour));
}

void CGuiDebugObj::_AddTexVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<float>& colour,
                              const GVec2<float>& uv, std::uint32_t texIndex)
{
    _AddTexVtx(id, position, ColorBytes(colour), uv, texIndex);
}

void CGuiDebugObj::_AddTexVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<unsigned char>& colour,
                              const GVec2<float>& uv, std::uint32_t texIndex)
{
    if (CBatch* batch = _TexBatch(id, texIndex)) (void)batch->AddTexVtxBytes(position, colour, uv);
}

CGuiDebugObj::CBatch* CGuiDebugObj::_TexBatch(std::uint32_t id, std::uint32_t texIndex)
{
    // Only the textured kinds keep a batch per glyph texture; a page index
    // far past any font's pages is refused rather than growing the queue.
    constexpr std::uint32_t kMaxPages = 64;
    if (id > geomText3D || texIndex >= kMaxPages) return nullptr;
    dtl::svector<CBatch>& queue = mBatches[id];
    while (queue.size() <= texIndex)
        if (!queue.push_back(CBatch())) return nullptr;
    return &queue[texIndex];
}

} // namespace qor::gfx
