/*
 * Plays a base animation with named layers blended over it on one object's hierarchy, and
 * integrates the root motion they produce. Update cuts the elapsed time at synchro points;
 * UpdateTime advances base and layers by one piece and composes the resulting step onto the
 * reference pose mRef. UpdateOutput then lets the base fill its table, the layers blend into that
 * table and the base write the nodes. Synchronize reconciles the reference pose with a root that
 * was moved from outside. Until RegisterObj has created the base, an update leaves nothing but an
 * identity step.
 */
#include "gfx/api/animation/CAnimLayerList.h"

#include <climits>
#include <utility>

#include "anm/util/anmTableHeaders.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnObj.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

namespace {

// Steps of 0 ms make progress only by starting or ending something; a
// bounded run of them keeps a point that never moves from stopping the
// update.
constexpr int kMaxIdleSteps = 64;

CHierarchyRoot* RootOf(CScnObj* object)
{
    CHierarchyNode* node = object ? object->GetNode() : nullptr;
    return node && node->IsRoot() ? static_cast<CHierarchyRoot*>(node) : nullptr;
}

} // namespace

CAnimLayerList::~CAnimLayerList()
{
    Done();
    mLayers.clear();
}

void CAnimLayerList::Done()
{
    // Cleared first, so GetObj already answers null while the base and the layers are being
    // stopped.
    mRoot = nullptr;
    // Each leaves its slot before it stops, and is let go of after.
    if (const dtl::CRefPtr<CHierarchyAnimBase> base = std::move(mBase)) base->Done();
    for (auto& slot : mLayers)
        if (const dtl::CRefPtr<CAnimLayer> layer = std::move(slot.second)) layer->Done();
    mLayers.clear();
}

// Base and layers outlive a change of object: they are pointed at the new root with ResetNode and
// stay in the list. A null object shuts everything down, while an object whose node is not a
// hierarchy root leaves mRoot null but keeps them.
void CAnimLayerList::RegisterObj(CScnObj* object)
{
    if (!object) {
        Done();
        return;
    }
    CHierarchyRoot* root = RootOf(object);
    // An unchanged root is not enough to return: without a base, as on first use or after Done,
    // the code below still has to create one.
    if (root == mRoot && mBase) return;
    mRoot = root;
    if (mBase) {
        mBase->ResetNode(root);
        for (auto& slot : mLayers)
            if (slot.second) slot.second->ResetNode(root);
        return;
    }
    dtl::CRefPtr<CHierarchyAnimBase> base(vyn::mem::New<CHierarchyAnimBase>());
    if (!base) return;
    (void)base->Init(root);
    mBase = std::move(base);
}

CScnObj* CAnimLayerList::GetObj() const
{
    CScnFrame* frame = mRoot ? mRoot->GetFrame() : nullptr;
    return frame && frame->GetType() == eFrameType_Object ? static_cast<CScnObj*>(frame) : nullptr;
}

void CAnimLayerList::GetRootDisplacement(GMat3x4<float>& out) const { out = ToMat3x4(mStep); }

bool CAnimLayerList::IsBaseEmpty() const { return !mBase || mBase->IsEmpty(); }

// Time to the nearest point among base and layers: with the base at 40 ms and layers at 25 and 60
// the result is 25.
int CAnimLayerList::GetSynchroTime() const
{
    if (IsBaseEmpty()) return INT_MAX;
    int t = mBase->GetSynchroTime();
    for (const auto& slot : mLayers)
        if (slot.second) {
            const int l = slot.second->GetSynchroTime();
            if (l < t) t = l;
        }
    return t;
}

// With 100 ms to spend and a single synchro point 30 ms away, the loop calls UpdateTime(30), the
// closing call takes the remaining 70, and the output is written once at the end.
void CAnimLayerList::Update(int ms)
{
    if (IsBaseEmpty()) {
        mStepRot = kIdentityQuat;
        mStep = IdentityAffine();
        return;
    }
    int idle = 0;
    for (;;) {
        int b = GetSynchroTime();
        // A point already passed counts as reached now.
        if (b < 0) b = 0;
        // A point exactly at the end of the remaining time is still stepped to inside the loop,
        // which leaves 0 ms for the closing call.
        if (ms < b) break;
        // The count runs over the whole call and is not reset by a longer step. After 64 idle
        // steps the next one leaves the loop, and the time still left goes to the closing
        // UpdateTime in one piece.
        if (b == 0 && ++idle > kMaxIdleSteps) break;
        UpdateTime(b);
        ms -= b;
    }
    UpdateTime(ms);
    UpdateOutput();
}

void CAnimLayerList::UpdateTime(int ms)
{
    mStepRot = kIdentityQuat;
    mStep = IdentityAffine();
    if (IsBaseEmpty()) return;
    anm::TTransform step = anm::TTransform::Identity();
    // The base goes first and the same step is then handed to the layers in turn, so they start
    // from the root motion the base has put there.
    mBase->UpdateTime(ms, step);
    for (auto& slot : mLayers)
        if (slot.second) slot.second->UpdateTime(ms, step);
    mStepRot = step.mRotation;
    mStep.mRot = QuatToMatrix(step.mRotation);
    mStep.mPos = step.mPosition;
    mRef = Compose(mRef, mStep);
    // Derived from the new matrix, so that the two stored forms of the reference rotation describe
    // the same orientation.
    mRefRot = MatrixToQuat(mRef.mRot);
}

void CAnimLayerList::UpdateOutput()
{
    if (IsBaseEmpty()) return;
    // The root's own fields are the table's root entries: its pose as game
    // code left it is read before any value is written.
    const TVec3f placedPos = mRoot ? mRoot->GetLocalPos() : TVec3f{0.0f, 0.0f, 0.0f};
    const TQuatf placedRot = mRoot ? mRoot->GetLocalRot() : kIdentityQuat;
    // The base has to fill its table before the layers run, as they blend into the values found
    // there.
    mBase->UpdateOutput();
    const CPropTable& table = mBase->GetTable();
    for (auto& slot : mLayers)
        if (slot.second && !slot.second->IsFinished()) slot.second->UpdateOutput(*mBase);
    CScnObj* object = GetObj();
    CPropTable base = table;
    // Entry 0 being a bone header with at least two entries after it matches the layout
    // GenerateGroups produces, where a root's header is followed by its position and rotation.
    // Those are the entries 1 and 2 overwritten below.
    const bool sync = mRoot && mRoot->GetAnimable() && object && !object->GetRootController() &&
                      (mRoot->IsSkeletal() || mForceSync) && base.GetSize() >= 3 &&
                      static_cast<const CPropTable&>(base).GetValueAs<anmBoneHeader>(0);
    if (sync) {
        TVec3f* p = base.GetValueAs<TVec3f>(1);
        TQuatf* q = base.GetValueAs<TQuatf>(2);
        if (p && q) {
            TVec3f pos = mRef.mPos;
            TQuatf rot = mRefRot;
            Synchronize(placedPos, placedRot, pos, rot);
            *p = pos;
            *q = rot;
        }
    }
    // Comes last, so that the nodes receive the values as the layers and the synchronisation have
    // left them.
    mBase->UpdateHierarchy();
}

void CAnimLayerList::Synchronize(TVec3f& position, TQuatf& rotation)
{
    if (mRoot) Synchronize(mRoot->GetLocalPos(), mRoot->GetLocalRot(), position, rotation);
}

// mSyncPos and mSyncRot hold what was handed out last time, so a root pose that differs from them
// was set by someone else and wins over the animation. If (0, 0, 5) was handed out and the root
// now stands at (10, 0, 0), mRef continues from (10, 0, 0) and that position is returned. The
// comparison is exact, without a tolerance.
void CAnimLayerList::Synchronize(const TVec3f lp, const TQuatf lr, TVec3f& position, TQuatf& rotation)
{
    const bool movedPos = !(lp.x == mSyncPos.x && lp.y == mSyncPos.y && lp.z == mSyncPos.z);
    const bool movedRot = !(lr.x == mSyncRot.x && lr.y == mSyncRot.y && lr.z == mSyncRot.z && lr.w == mSyncRot.w);
    if (movedPos || movedRot) {
        // Only the part that moved replaces the reference; the other keeps its animated value.
        // Both are then returned from the reference.
        if (movedPos) mRef.mPos = lp;
        if (movedRot) mRefRot = lr;
        mRef.mRot = QuatToMatrix(mRefRot);
        position = mRef.mPos;
        rotation = mRefRot;
    }
    mSyncPos = position;
    mSyncRot = rotation;
}

// The list owns the layer and the caller gets a plain pointer, which may be null. A failed
// allocation also erases the slot, so no name without a layer stays behind.
CAnimLayer* CAnimLayerList::NewLayer(const HStr& name)
{
    dtl::CRefPtr<CAnimLayer>* slot = mLayers.get_or_insert(name);
    if (!slot) return nullptr;
    // The layer that held the name is let go: nothing else would release it.
    slot->reset();
    CAnimLayer* layer = vyn::mem::New<CAnimLayer>();
    if (!layer) {
        (void)mLayers.erase(name);
        return nullptr;
    }
    *slot = layer;
    (void)layer->Init(mRoot);
    return layer;
}

CAnimLayer* CAnimLayerList::CreateLayer(const HStr& name, float weight)
{
    CAnimLayer* layer = NewLayer(name);
    if (layer) {
        TDefaultAddLayerFunc func{weight};
        // The functor lives on this stack frame. That is enough because SetDescriptor runs it over
        // the nodes during the call and keeps only the resulting entries.
        layer->SetDescriptor(dtl::bind_method<&TDefaultAddLayerFunc::Add>(&func));
    }
    return layer;
}

CAnimLayer* CAnimLayerList::CreateLayer(const HStr& name, const res::CResRef& descriptor)
{
    CAnimLayer* layer = NewLayer(name);
    if (layer) layer->SetDescriptor(descriptor);
    return layer;
}

CAnimLayer* CAnimLayerList::CreateLayer(const HStr& name, const CHierarchyAnimBase::TDescFunc& descriptor)
{
    CAnimLayer* layer = NewLayer(name);
    if (layer) layer->SetDescriptor(descriptor);
    return layer;
}

CAnimLayer* CAnimLayerList::GetLayer(const HStr& name) const
{
    auto it = mLayers.find(name);
    return it != mLayers.end() ? it->second.get() : nullptr;
}

// Drops the list's reference without calling the layer's Done. A layer still referenced elsewhere
// lives on but is no longer updated from here.
void CAnimLayerList::DestroyLayer(const HStr& name)
{
    auto it = mLayers.find(name);
    if (it == mLayers.end()) return;
    // Out of the list before it is let go of: its release may free it.
    const dtl::CRefPtr<CAnimLayer> layer = std::move(it->second);
    (void)mLayers.erase(it);
}

} // namespace qor::gfx
