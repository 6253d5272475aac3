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
    // Only the textured kinds keep a batch per glyph texture; a page index
    // far past any font's pages is refused rather than growing the queue.
    constexpr std::uint32_t kMaxPages = 64;
    if (id > geomText3D || texIndex >= kMaxPages) return;
    dtl::svector<CBatch>& queue = mBatches[id];
    while (queue.size() <= texIndex)
        if (!queue.push_back(CBatch())) return;
    (void)queue[texIndex].AddTexVtxBytes(position, colour, uv);
}

} // namespace qor::gfx
