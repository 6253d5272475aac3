#include "gal/base/StateManagerBase.h"

// The state manager's reading of geometry: the geometry a shader's parameter
// table names, and the locks on the data of the bound geometry buffers.

#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/SkinStreams.h"
#include "gal/base/ProgramBase.h"
#include "vyn/ptable/ptable.h"

namespace qor::gal {

namespace {
// Bones and weights go with the geometry whenever it has them: the skinning
// code needs them even when the program does not read them.
constexpr std::uint32_t kIndexStream = 0x1;
} // namespace

bool CStateManagerBase::Bind(const CProgramBase* program, const ptable& params,
                             const dtl::typed_buffer::const_iterator& data)
{
    mBoundBuffers.clear();
    mBoundStreams = 0;
    mProgram = program;
    if (!program) return false;

    // The Geometry parameter is the first entry of every shader's table.
    mGeometry = nullptr;
    if (params.size() > 0) {
        const CPropType* type = params.mRaw.type(0);
        if (IsPropTypeOf<dtl::CRefPtrConst<CGeometry>>(type)) {
            const auto* ref = static_cast<const dtl::CRefPtrConst<CGeometry>*>(params.mRaw.value(0));
            mGeometry = ref ? ref->get() : nullptr;
        }
    }
    if (mGeometry) {
        mBoundStreams = (mGeometry->mVertexFormat & (program->mStreams | kSkinStreamBits)) | kIndexStream;
        if (!mBoundBuffers.push_back(TBoundBuffer(mBoundStreams, mGeometry->mBuffer.get()))) return false;
    }
    return program->SetConstants(params, data, this);
}

namespace {
// The union of the slot masks a buffer is bound with, when entry `i` is its
// first binding; 0 when the buffer is null or was bound earlier (a buffer is
// locked once: its locks do not nest).
std::uint32_t FirstBindingMask(const dtl::svector<CStateManagerBase::TBoundBuffer>& bound, std::uint32_t i)
{
    const CGeometryBuffer* buffer = bound[i].second;
    if (!buffer) return 0;
    for (std::uint32_t j = 0; j < i; ++j)
        if (bound[j].second == buffer) return 0;
    std::uint32_t mask = 0;
    for (std::uint32_t j = i; j < bound.size(); ++j)
        if (bound[j].second == buffer) mask |= bound[j].first;
    return mask;
}

void UnlockBuffer(const CGeometryBuffer* buffer, std::uint32_t mask)
{
    buffer->UnlockVertices();
    if (mask & kIndexStream) buffer->UnlockIndices();
}
} // namespace

bool CStateManagerBase::LockBindedData(dtl::TBaseStrideIterator* streams) const
{
    for (std::uint32_t i = 0; i < mBoundBuffers.size(); ++i) {
        const std::uint32_t mask = FirstBindingMask(mBoundBuffers, i);
        if (!mask) continue;
        const CGeometryBuffer* buffer = mBoundBuffers[i].second;
        bool locked = buffer->LockVertices(0, 0, mask);
        if (locked && (mask & kIndexStream) && !buffer->LockIndices(0, 0)) {
            buffer->UnlockVertices();
            locked = false;
        }
        if (!locked) {
            // Give back what was taken before, so a refusal leaves nothing locked.
            for (std::uint32_t k = 0; k < i; ++k) {
                const std::uint32_t taken = FirstBindingMask(mBoundBuffers, k);
                if (taken) UnlockBuffer(mBoundBuffers[k].second, taken);
            }
            return false;
        }
    }
    if (!streams) return true;
    // In binding order, so the buffer that bound a stream last gives it.
    for (std::uint32_t i = 0; i < mBoundBuffers.size(); ++i) {
        const CGeometryBuffer* buffer = mBoundBuffers[i].second;
        const CGeometryData* data = buffer ? buffer->GetData() : nullptr;
        if (!data) continue;
        for (std::uint32_t slot = 0; slot < Geometry::SlotCount; ++slot)
            if (mBoundBuffers[i].first & (1u << slot)) streams[slot] = data->mStreams[slot];
    }
    return true;
}

bool CStateManagerBase::UnlockBindedData() const
{
    for (std::uint32_t i = 0; i < mBoundBuffers.size(); ++i) {
        const std::uint32_t mask = FirstBindingMask(mBoundBuffers, i);
        if (mask) UnlockBuffer(mBoundBuffers[i].second, mask);
    }
    return true;
}

} // namespace qor::gal
