#include "gal/base/StateManagerBase.h"

#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/base/ProgramBase.h"
#include "vyn/ptable/ptable.h"

namespace qor::gal {

namespace {
// Bones and weights go with the geometry whenever it has them: the skinning
// code needs them even when the program does not read them.
constexpr std::uint32_t kSkinStreams = 0x300;
constexpr std::uint32_t kIndexStream = 0x1;
} // namespace

CStateManagerBase::CStateManagerBase() = default;

CStateManagerBase::~CStateManagerBase() = default;

bool CStateManagerBase::Init(CRenderTargetBase* target)
{
    mRenderTarget = target;
    mActiveTexture = 0;
    mFogEnabled = false;
    return true;
}

void CStateManagerBase::SetDefaults() {}

void CStateManagerBase::SetFogParams(const TFogParams& params) { mFogParams = params; }

void CStateManagerBase::SetFogEnabled(bool enabled) { mFogEnabled = enabled; }

void CStateManagerBase::SetWindingOrder(unsigned int /*order*/) {}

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
        mBoundStreams = (mGeometry->mVertexFormat & (program->mStreams | kSkinStreams)) | kIndexStream;
        mBoundBuffers.push_back(TBoundBuffer(mBoundStreams, mGeometry->mBuffer.get()));
    }
    return program->SetConstants(params, data, this);
}

void CStateManagerBase::Bind(std::uint32_t streams, const CGeometryBuffer* buffer)
{
    mBoundStreams |= streams;
    for (std::uint32_t i = 0; i < mBoundBuffers.size();) {
        const std::uint32_t mask = mBoundBuffers[i].first;
        if ((mask & streams) == mask) {
            mBoundBuffers.erase(mBoundBuffers.begin() + i);
        } else {
            ++i;
        }
    }
    mBoundBuffers.push_back(TBoundBuffer(streams, buffer));
}

void CStateManagerBase::Unbind(const CGeometryBuffer* buffer)
{
    std::uint32_t streams = 0;
    for (std::uint32_t i = 0; i < mBoundBuffers.size();) {
        if (mBoundBuffers[i].second == buffer) {
            mBoundBuffers.erase(mBoundBuffers.begin() + i);
        } else {
            streams |= mBoundBuffers[i].first;
            ++i;
        }
    }
    mBoundStreams = streams;
}

void CStateManagerBase::Clear()
{
    mBoundBuffers.clear();
    mBoundStreams = 0;
    mGeometry = nullptr;
}

bool CStateManagerBase::LockBindedData(dtl::TBaseStrideIterator* /*streams*/) const
{
    // SEAM: the geometry buffer's locks come with the shared geometry buffer.
    // Until then no bound data can be reached; callers then do not draw from
    // the iterators.
    return mBoundBuffers.empty();
}

bool CStateManagerBase::UnlockBindedData() const
{
    // SEAM: see LockBindedData.
    return mBoundBuffers.empty();
}

} // namespace qor::gal
