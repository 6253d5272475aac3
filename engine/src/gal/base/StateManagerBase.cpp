#include "gal/base/StateManagerBase.h"

// What the state manager records. Its reading of geometry (the Bind of a
// program and LockBindedData) is gal/StateManagerGeometry.cpp, with the
// geometry it reads.

namespace qor::gal {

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

void CStateManagerBase::SetColorWrites(bool /*on*/) {}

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
    // Binding has no result: a buffer without room is left unbound, and the
    // draw that needs it finds none.
    (void)mBoundBuffers.push_back(TBoundBuffer(streams, buffer));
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

} // namespace qor::gal
