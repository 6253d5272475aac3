#include "gfx/renderservices/phases/CCullPhase.h"

#include "gfx/api/CScnFrame.h"
#include "gfx/spatial/TFrustum.h"

namespace qor::gfx {

const CSpatialMgr::TQueryInfo CCullPhase::kQuery[eFrameType_Count] = {
    {kFrameVisible | kFrameEnabled, 0, kFrameCullable}, // object
    {0, 0, 0},                                          // camera
    {0, 0, 0},                                          // group
    {0, 0, 0},                                          // plain frame
    {0, 0, 0},                                          // dummy
    {kFrameVisible, 0, 0},                              // light
    {kFrameVisible, 0, 0},                              // occluder
    {kFrameVisible, 0, kFrameCullable},                 // reflector
};

CCullPhase::CCullPhase()
{
    (void)mFound.reserve(128);
    (void)mFrames.reserve(128);
}

void CCullPhase::Execute(const CSpatialMgr* spatial, const GMat4x4<float>& worldToView)
{
    (void)mFound.resize(0);
    (void)mFrames.resize(0);
    if (!spatial) return;
    const TFrustum frustum(worldToView);
    // A query that could not finish keeps what it found: drawing part of the
    // scene beats drawing none of it.
    (void)spatial->Query(kQuery, mFound, frustum);
    if (!mFrames.reserve(mFound.size())) return;
    // Every frame a scene's index holds is a scene frame.
    for (const ISpatialFrame* f : mFound) (void)mFrames.push_back(static_cast<const CScnFrame*>(f));
}

} // namespace qor::gfx
