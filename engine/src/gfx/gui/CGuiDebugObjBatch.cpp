// The debug-draw object's batches: vertices, colours and the queues.
#include <cmath>

#include "gfx/gui/CGuiDebugObj.h"

namespace qor::gfx {

unsigned char CGuiDebugObj::ColorByte(float value)
{
    const float scaled = value * 255.0f;
    // NaN fails both tests and ends at 0.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<unsigned char>(scaled);
}

bool CGuiDebugObj::CBatch::_Append(const GVec3<float>& position, const GVec4<float>& colour)
{
    // 60,000 is a multiple of 1, 2 and 3, so a full batch still holds whole
    // primitives, and indices stay 16-bit.
    if (mPositions.size() >= kMaxBatchVertices) return false;
    const GVec4<unsigned char> bytes(ColorByte(colour.x), ColorByte(colour.y), ColorByte(colour.z),
                                     ColorByte(colour.w));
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
    return _Append(position, colour);
}

bool CGuiDebugObj::CBatch::AddTexVtx(const GVec3<float>& position, const GVec4<float>& colour, const GVec2<float>& uv)
{
    if (!_Append(position, colour)) return false;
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
    if (id >= geomCount) return;
    dtl::svector<CBatch>& queue = mBatches[id];
    if (queue.empty() && !queue.push_back(CBatch())) return;
    (void)queue[0].AddVtx(position, colour);
}

void CGuiDebugObj::_AddTexVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<float>& colour,
                              const GVec2<float>& uv, std::uint32_t texIndex)
{
    // Only the textured kinds keep a batch per glyph texture; a page index
    // far past any font's pages is refused rather than growing the queue.
    constexpr std::uint32_t kMaxPages = 64;
    if (id > geomText3D || texIndex >= kMaxPages) return;
    dtl::svector<CBatch>& queue = mBatches[id];
    while (queue.size() <= texIndex)
        if (!queue.push_back(CBatch())) return;
    (void)queue[texIndex].AddTexVtx(position, colour, uv);
}

} // namespace qor::gfx
