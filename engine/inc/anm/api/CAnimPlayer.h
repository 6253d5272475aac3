#pragma once
// The animation player: plays one animation resource onto one property
// table. It owns the playback clock, binds the animation's channels to the
// output's entries through the head registry, has the animation's providers
// build the frame at the clock's position, and copies or blends that frame
// into the output through the property registry's per-type writers.
//
//   player.SetSource(ref, head, info);   // start; binds are made lazily
//   player.SetOutput(table, true);
//   player.UpdateTime(16);               // advance the clock only
//   player.CopyOutput();                 // write the frame at full weight
//
// A write is skipped when neither the binding, the output's change counter
// nor the frame position changed since the last one. Players come from the
// module's anim players pool. Main thread only.

#include <cstdint>

#include "anm/api/anmHeadChunk.h"
#include "anm/util/BindList.h"
#include "anm/util/CPropRegistry.h"
#include "anm/api/CTimeController.h"
#include "anm/util/PropBlend.h"
#include "dtl/refcount.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::anm {

class CAnimProvider;
class CCodecMgr;
class CModuleParts;

class CAnimPlayer : public dtl::CRefCount {
public:
    using TBindList = CBindList<TBindAnim>;

    // A player of the module whose parts are `parts`, which it holds: its
    // pool, its property registry and head registry (CAnimPlayer::Create).
    explicit CAnimPlayer(CModuleParts& parts);
    // Withdraws from the codec manager and releases binds, output, head and lock.
    ~CAnimPlayer() override;
    CAnimPlayer(const CAnimPlayer&) = delete;
    CAnimPlayer& operator=(const CAnimPlayer&) = delete;
    // Destroys the player and returns it to the anim players pool.
    void DeleteMe() override;

    // A new player from the pool of the module of `parts`, or null (no
    // module, no memory).
    [[nodiscard]] static CAnimPlayer* Create(CModuleParts& parts);
    // Destroys and returns to the pool of its module; null does nothing.
    static void Destroy(CAnimPlayer* player);

    // Starts an animation: a fresh clock at info.mAverage. The binds are kept
    // when the resource is the same or the head did not change; otherwise
    // they are rebuilt at the next write. A reference that is no animation
    // resource leaves the player writing nothing.
    void SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    // The same with binds that the caller already holds for this head.
    void SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                   const TBindList& binds);
    // A different table resets the output stamp; the rebind flag takes `rebind`.
    void SetOutput(const CPropTable& table, bool rebind);

    // Advances the clock by `ms`, wrapping a looping clock as often as the
    // step needs. A looping animation of zero length does not wrap.
    void UpdateTime(int ms);
    void CopyOutput();
    // Negative or 0 does nothing; 1 or more is CopyOutput.
    void BlendOutput(float weight);
    // Rebuilds the binds when requested or when the output's layout changed;
    // true when it rebuilt them.
    bool TestBinding();

    void CopyFrames(ptable& output, const TBindList& binds, float frame);
    void CopyBlendFrames(ptable& output, const TBindList& binds, float frame, float weight);

    void NotifyPlayerAdd(const TBindList& binds);
    void NotifyPlayerRelease(const TBindList& binds);

    CAnimState* GetState() { return &mState; }
    const CAnimState* GetState() const { return &mState; }
    const TBindList& GetBinds() const { return mBinds; }
    const CPropTable& GetOutput() const { return mOutput; }
    CCodecMgr* GetCodecMgr() const { return mCodecs; }
    bool GetRebind() const { return mRebind; }
    void SetRebind(bool rebind) { mRebind = rebind; }

    // The state getter bound by the state facade.
    static CAnimState* GetStateOf(dtl::CRefCount* target);

private:
    // A fresh state for (ref, head, info): the clock set from the animation.
    // Answers the animation, or null when the reference is none.
    const CAnimRes* StartState(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info);
    void Write(float weight, bool blend);
    // CopyFrames through binds checked once per layout of the output (see
    // mPlan); false when the binds or the table are not the player's own,
    // and the caller then copies with a check per bind.
    [[nodiscard]] bool CopyFramesResolved(ptable& output, const TBindList& binds, float frame);
    void BuildPlan(const TBindList& binds);
    void DropPlan() { mPlanValid = false; }
    void ResetBinds()
    {
        DropPlan();
        mBinds = TBindList();
    }

    dtl::CRefPtr<CModuleParts> mParts;
    CAnimState mState;
    CPropTable mOutput;
    TBindList mBinds;
    bool mRebind = false;
    CCodecMgr* mCodecs = nullptr;
    int mOutputStamp = -1;
    float mLastFrame = -1.0f;

    // The player's binds resolved against one layout of its output: per bind
    // group (by list index) the group it was made from, a copy of its binds,
    // the group's provider and copy functions, and its run of steps. Valid
    // while the player holds the same output, binds and codec manager (so
    // none can be freed and replaced at the same address), the output's
    // layout counter, the bind list's own counter, the property registry and
    // the definition registry are unchanged, and each group still has the
    // property and the binds it was planned with. Binds are compared by
    // value: a group edited in place keeps its array, and an array freed by
    // an edit can come back from the allocator at the same address.
    struct TGroupPlan {
        const TBindList::TInfo* mGroup = nullptr; // null: the entry holds no group
        std::uint32_t mBindsFirst = 0;            // first of the group's binds in mPlanBindCopies
        std::uint32_t mBindCount = 0;
        std::int32_t mPropId = -1;
        CAnimProvider* mProvider = nullptr; // null: the group writes nothing
        CPropRegistry::TCopyFrame mCopy = nullptr;
        CPropRegistry::TCopyFrameResolved mCopyResolved = nullptr; // null: binds checked at each copy
        // Non-null when every step names a direct entry: the copy then checks
        // the frame once against mSourceEnd (above every step's source).
        CPropRegistry::TCopyFrameDirect mCopyDirect = nullptr;
        std::uint32_t mSourceEnd = 0;
        std::uint32_t mFirst = 0; // first step in mPlanSteps
        std::uint32_t mSteps = 0;
    };
    bool PlanHolds(const ptable& output, const CPropRegistry* registry) const;
    // The group of plan entry i written the checked way (the group changed
    // under the plan).
    void CopyGroupChecked(ptable& output, const TBindList::TInfo& group, const CPropRegistry& registry, float frame);

    dtl::vector<TGroupPlan> mPlanGroups;
    dtl::vector<TCopyStep> mPlanSteps;
    dtl::vector<TBindAnim> mPlanBindCopies;
    const void* mPlanHolder = nullptr;
    const ptable* mPlanTable = nullptr;
    std::uint32_t mPlanLayout = 0;
    const void* mPlanBinds = nullptr;
    std::uint32_t mPlanBindsLayout = 0;
    const CCodecMgr* mPlanCodecs = nullptr;
    const CPropRegistry* mPlanRegistry = nullptr;
    std::uint32_t mPlanRecords = 0;
    std::uint32_t mPlanTypes = 0;
    bool mPlanValid = false;
};

} // namespace qor::anm
