/*
 * Draws the visible objects of a scene in one pass, plain ones first and then those that carry a
 * sort value, in ascending order of it. Render queries the spatial manager with the camera's
 * frustum, splits the result by user data, sorts one part and commits both inside a single block.
 * The three lists are members emptied at the start of a call, so their storage can be reused from
 * frame to frame.
 */
#include "gfx/renderservices/CNorrupRenderService.h"

#include "dtl/heapsort.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnObj.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/math/mat3x4.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "vyn/mem/memory.h"

namespace qor {

void gfxSortUserData::Release() { vyn::mem::Delete(this); }

} // namespace qor

namespace qor::gfx {

namespace {

const CSpatialMgr::TQueryInfo kVisibleObjects[eFrameType_Count] = {
    {kFrameVisible, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
};

// Null both for an object without user data and for user data of another type, since dynamic_cast
// passes null through.
const gfxSortUserData* SortDataOf(const CScnObj* obj)
{
    return dynamic_cast<const gfxSortUserData*>(obj->GetUserData());
}

// The key of the object at a place in the sorted list: the device keeps the
// order of non-zero keys, and draws key 0 (the plain objects) first.
struct TRankKey {
    unsigned mKey;
    unsigned Key(const CScnObj*) const { return mKey; }
};

// Dereferences without a test, so it may be given just objects for which SortDataOf is non-null;
// Render fills mSorted with no others.
struct TBySortValue {
    bool operator()(const CScnObj* a, const CScnObj* b) const
    {
        return SortDataOf(a)->GetValue() < SortDataOf(b)->GetValue();
    }
};

} // namespace

CNorrupRenderService::CNorrupRenderService(const HStr& name) : CGuiSceneDrawObj(name)
{
    (void)mFound.reserve(128);
    (void)mPlain.reserve(128);
    (void)mSorted.reserve(128);
}

bool CNorrupRenderService::Render(gal::CRenderTargetBase* target)
{
    (void)mFound.resize(0);
    (void)mPlain.resize(0);
    (void)mSorted.resize(0);
    CScnCam* camera = GetRenderCamera();
    const CScene* scene = GetScene();
    const CSpatialMgr* spatial = scene ? scene->GetSpatialMgr() : nullptr;
    if (!camera || !spatial || !target) return true;

    GMat4x4<float> worldToView;
    camera->GetWorld2View(worldToView);
    (void)spatial->Query(kVisibleObjects, mFound, TFrustum(worldToView));
    for (const ISpatialFrame* f : mFound) {
        const auto* frame = static_cast<const CScnFrame*>(f);
        if (frame->GetType() != eFrameType_Object) continue;
        const auto* obj = static_cast<const CScnObj*>(frame);
        (void)(SortDataOf(obj) ? mSorted : mPlain).push_back(obj);
    }
    if (mSorted.size() >= 2) dtl::__heapsort(mSorted.data(), mSorted.size(), TBySortValue());

    gal::CRenderManager* rm = target->GetRenderManager();
    const galPass pass = rm ? rm->FindPass(HStr(gid_Diffuse)) : galPass();
    if (!target->BeginBlock(pass)) return false;
    // worldToView already covers the whole way from world to view, so the camera step has to be
    // the identity.
    target->SetWorld2Cam(gla::Identity3x4());
    target->SetCam2View(worldToView);
    (void)CScnObj::Commit(mPlain.begin(), mPlain.end(), pass, target, CScnObj::TKeyDelegate());
    // Without keys the device would be free to reorder the sorted objects.
    for (std::uint32_t i = 0; i < mSorted.size(); ++i) {
        // Ranks start at 1 to stay clear of key 0: three sorted objects get 1, 2 and 3.
        const TRankKey rank{i + 1};
        (void)CScnObj::Commit(&mSorted[i], &mSorted[i] + 1, pass, target, CScnObj::TKeyDelegate(&rank, &TRankKey::Key));
    }
    target->EndBlock();
    return true;
}

} // namespace qor::gfx
