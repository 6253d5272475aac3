/*
 * Plays one animation into a property table. SetSource picks the animation and its codec manager,
 * SetOutput the target, UpdateTime moves the clock, and CopyOutput or BlendOutput write the frame
 * at the current position. Both go through Write, which renews the binds when they no longer fit
 * the output and skips work when nothing changed. Providers of the codec manager decode frames,
 * and functions from the property registry move them into the table; full copies use a cached plan
 * where one can be built. Binds are counted in and out at the codec manager, so these calls must
 * stay paired.
 */
#include "anm/api/CAnimPlayer.h"

#include <cstring>
#include <type_traits>

#include "anm/CAnimRes.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/CAnimProvider.h"
#include "anm/codecs/CCodecMgr.h"
#include "anm/util/CPropRegistry.h"

namespace qor::anm {

namespace {
const TPoolObject<CAnimPlayer> sAnimPlayerPool(CMemPoolManager::ePoolAnimPlayers);

std::uint32_t LayoutOf(const CPropTableConst& table) { return table.IsEmpty() ? 0u : table.GetPTable()->mVersion; }
// Masked to 31 bits so that a filled table never gives a negative result and -1 stays free for an
// empty table or a forced write: a counter of 0x80000005 gives 5.
int ChangeOf(const CPropTableConst& table)
{
    return table.IsEmpty() ? -1 : static_cast<int>(table.GetImp()->mValueCounter & 0x7FFFFFFFu);
}
} // namespace

CAnimPlayer* CAnimPlayer::Create(CModuleParts& parts)
{
    CAPI* api = parts.GetAPI();
    if (!api || !api->mPools) return nullptr;
    return api->mPools->mAnimPlayers.New(parts);
}

CAnimPlayer::CAnimPlayer(CModuleParts& parts) : mParts(&parts) {}

void CAnimPlayer::Destroy(CAnimPlayer* player)
{
    if (!player) return;
    CAPI* api = player->mParts->GetAPI();
    if (api && api->mPools) {
        api->mPools->mAnimPlayers.Delete(player);
    } else {
        // The module went first: the pool's pages are gone, only the object's
        // own resources can still be released.
        player->~CAnimPlayer();
    }
}

CAnimPlayer::~CAnimPlayer() { NotifyPlayerRelease(mBinds); }

void CAnimPlayer::DeleteMe() { Destroy(this); }

CAnimState* CAnimPlayer::GetStateOf(dtl::CRefCount* target)
{
    return target ? static_cast<CAnimPlayer*>(target)->GetState() : nullptr;
}

const CAnimRes* CAnimPlayer::StartState(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info)
{
    CAnimState state;
    state.mInfo = info;
    state.mSource = res::CResLock(ref);
    state.mHead = head;
    const CAnimRes* anim = AnimOf(state.mSource);
    if (anim) {
        // The clock counts in int, so a longer length is capped: 3,000,000,000 becomes
        // 2,147,483,647.
        state.mClock.mDuration = static_cast<int>(anim->GetLength() > 0x7FFFFFFFu ? 0x7FFFFFFFu : anim->GetLength());
        state.mClock.Init(anim->GetSampleCount());
        state.mClock.SetAverage(info.mAverage);
    }
    mState = state;
    mLastFrame = -1.0f;
    return anim;
}

void CAnimPlayer::SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info)
{
    // This and the head comparison need the old source and head, so they come before StartState,
    // which overwrites mState.
    const bool same = !mState.mSource.IsEmpty() && mState.mSource.GetRes() == ref.GetRes();
    if (!mRebind && !same) mRebind = mState.mHead != head;
    const CAnimRes* anim = StartState(ref, head, info);
    if (anim) {
        if (same) return;
        // The old binds must leave the old codec manager before mCodecs moves on. When no rebind
        // is needed they still fit and are just counted in at the new manager; otherwise they are
        // reset and TestBinding makes new ones at the next write.
        NotifyPlayerRelease(mBinds);
        mCodecs = anim->GetCodecMgr();
        if (!mRebind)
            NotifyPlayerAdd(mBinds);
        else
            ResetBinds();
        return;
    }
    NotifyPlayerRelease(mBinds);
    mCodecs = nullptr;
    ResetBinds();
}

void CAnimPlayer::SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                            const TBindList& binds)
{
    const bool same = !mState.mSource.IsEmpty() && mState.mSource.GetRes() == ref.GetRes();
    mRebind = false;
    const CAnimRes* anim = StartState(ref, head, info);
    if (anim) {
        if (same) {
            // Both lists count at the same codec manager: adding the new one first means a
            // property in both is not left without this player in between.
            NotifyPlayerAdd(binds);
            NotifyPlayerRelease(mBinds);
            DropPlan();
            mBinds = binds;
        } else {
            NotifyPlayerRelease(mBinds);
            mCodecs = anim->GetCodecMgr();
            // The plan keeps pointers to groups of the old list, so it goes before that list is
            // replaced.
            DropPlan();
            mBinds = binds;
            NotifyPlayerAdd(mBinds);
        }
        return;
    }
    if (same) return;
    NotifyPlayerRelease(mBinds);
    mCodecs = nullptr;
    ResetBinds();
}

void CAnimPlayer::SetOutput(const CPropTable& table, bool rebind)
{
    if (table.GetImp() != mOutput.GetImp()) {
        mOutput = table;
        // A stamp of -1 matches no filled table, so the next write is not skipped as unchanged.
        // The plan was resolved against the old table and goes too.
        mOutputStamp = -1;
        DropPlan();
    }
    // Overwrites a pending request as well; a table with another layout is still noticed by
    // TestBinding through its version.
    mRebind = rebind;
}

void CAnimPlayer::UpdateTime(int ms)
{
    CTimeController& clock = mState.mClock;
    const float speed = mState.mInfo.mSpeed;
    if (mState.mInfo.mLoop) clock.Loop();
    // A step that runs past the end returns the rest, which is played after the wrap: at speed 1,
    // a step of 2500 on a clock of 1000 started at 0 leaves 1500, then 500, then nothing. Without
    // looping the rest is dropped.
    for (;;) {
        const int overflow = clock.Update(ms, speed);
        if (!mState.mInfo.mLoop || overflow <= 0) break;
        // An animation without length would wrap forever on any step.
        if (clock.mScaledDuration <= 0) break;
        clock.Loop();
        ms = overflow;
    }
}

// Tells whether the binds were made anew. The current list stays when no rebind is pending and its
// stamp equals the output's layout, or there is no output yet.
bool CAnimPlayer::TestBinding()
{
    if (!mRebind && !mBinds.IsEmpty() && (mOutput.IsEmpty() || LayoutOf(mOutput) == LayoutOf(mBinds))) {
        mRebind = false;
        return false;
    }
    mRebind = true;
    TBindList binds;
    CAPI* api = mParts->GetAPI();
    if (api && api->mHeadManager && !mState.mHead.IsEmpty())
        binds = api->mHeadManager->CreateBind(mState.mHead.GetHead(), mState.mHead.GetIndex(), mOutput);
    // The list keeps the layout it was made for, even when it binds nothing.
    // When the list cannot be made it stays empty, and an empty list binds nothing.
    if (binds.IsEmpty()) static_cast<void>(binds.MakeImp());
    // The list's own version field serves as the stamp that later calls compare; without it a list
    // could be remade at each write.
    if (!binds.IsEmpty()) binds.GetImp()->mTable.mVersion = LayoutOf(mOutput);
    mRebind = false;
    NotifyPlayerAdd(binds);
    NotifyPlayerRelease(mBinds);
    DropPlan();
    mBinds = binds;
    return true;
}

void CAnimPlayer::CopyOutput() { Write(1.0f, false); }

void CAnimPlayer::BlendOutput(float weight)
{
    // Written this way round so that NaN is refused along with zero and negative weights. A weight
    // of 1 or more overwrites instead of blending, which lets it use the copy plan.
    if (!(weight > 0.0f)) return;
    Write(weight, weight < 1.0f);
}

void CAnimPlayer::Write(float weight, bool blend)
{
    const float f = mState.GetFramePos();
    const bool rebound = TestBinding();
    if (!rebound && !mOutput.IsEmpty() && ChangeOf(mOutput) == mOutputStamp && f == mLastFrame) return;
    if (mOutput.IsEmpty() && !mOutput.MakeImp()) return;
    ptable& out = mOutput.GetImp()->mTable;
    if (blend)
        CopyBlendFrames(out, mBinds, f, weight);
    else
        CopyFrames(out, mBinds, f);
    mLastFrame = f;
    // Taken after the copy, which raises the counter itself: from 7 it goes to 8, and 8 is kept.
    // If a mixer then raises it to 9, the next call writes the frame again.
    mOutputStamp = ChangeOf(mOutput);
}

namespace {

// Plans compare bind arrays as bytes.
static_assert(std::has_unique_object_representations_v<TBindAnim>);

// The general walk, used for blends and for copies that no plan covers. It looks up provider and
// type anew at each call.
template <class F>
void ForEachGroup(const CPropRegistry* registry, CCodecMgr* codecs, ptable& output, const CAnimPlayer::TBindList& binds,
                  float frame, F&& write)
{
    if (codecs && registry) {
        const std::uint32_t n = binds.GetSize();
        for (std::uint32_t i = 0; i < n; ++i) {
            const CAnimPlayer::TBindList::TInfo* group = binds.GetGroup(i);
            if (!group || group->mBinds.empty() || group->mPropId < 0) continue;
            const auto id = static_cast<std::uint32_t>(group->mPropId);
            CAnimProvider* provider = codecs->GetProvider(id);
            const CPropRegistry::TTypeData* type = registry->GetRecordType(id);
            if (!provider || !type) continue;
            // The provider belongs to the animation's codec manager, which other players of the
            // same animation can use too, so it may hold another position; a frame already at this
            // one is not decoded again.
            if (provider->GetLastPosition() != frame) provider->BuildFrame(frame);
            write(*type, output, TArray<const void>(provider->GetFrame()),
                  TArray<TBindAnim>(const_cast<TBindAnim*>(group->mBinds.data()), group->mBinds.size()));
        }
    }
}

} // namespace

void CAnimPlayer::CopyFrames(ptable& output, const TBindList& binds, float frame)
{
    // False comes back before anything was written, so the general walk then does the whole job
    // and not a second copy.
    if (!CopyFramesResolved(output, binds, frame))
        ForEachGroup(
            mParts->GetPropRegistry(), mCodecs, output, binds, frame,
            [](const CPropRegistry::TTypeData& type, ptable& out, TArray<const void> data, TArray<TBindAnim> b) {
                if (type.mCopyFrame) type.mCopyFrame(out, data, b);
            });
    if (mOutput.GetPTable() == &output) ++mOutput.GetImp()->mValueCounter;
}

// Flattens the binds into arrays so that later frames skip the lookups by id and definition.
// mPlanValid is set at the very end: an early return, for lack of room or a list that cannot be
// planned, leaves it false and CopyFrames falls back to the general walk.
void CAnimPlayer::BuildPlan(const TBindList& binds)
{
    mPlanValid = false;
    mPlanGroups.clear();
    mPlanSteps.clear();
    mPlanBindCopies.clear();
    const CPropRegistry* registry = mParts->GetPropRegistry();
    const ptable* output = mOutput.GetPTable();
    const ptable* list = binds.GetPTable();
    if (!registry || !output || !list || !mCodecs) return;
    const std::uint32_t n = binds.GetSize();
    if (!mPlanGroups.reserve(n)) return;
    for (std::uint32_t i = 0; i < n; ++i) {
        // A group held through a pointer entry can be swapped for another
        // without any counter noticing: such lists are not planned.
        const CPropType* entryType = binds.GetType(i);
        if (entryType && entryType->mKind == CPropType::ePointer) return;
        TGroupPlan plan;
        // Groups refer to their steps and bind copies by offset, since the arrays may move while
        // they grow: groups of 3 and 2 binds start at bind copies 0 and 3.
        plan.mFirst = mPlanSteps.size();
        const TBindList::TInfo* group = binds.GetGroup(i);
        if (group) {
            plan.mGroup = group;
            plan.mBindsFirst = mPlanBindCopies.size();
            plan.mBindCount = group->mBinds.size();
            plan.mPropId = group->mPropId;
            for (const TBindAnim& b : group->mBinds)
                if (!mPlanBindCopies.push_back(b)) return;
        }
        const auto id = static_cast<std::uint32_t>(plan.mPropId);
        const CPropRegistry::TTypeData* type =
            group && !group->mBinds.empty() && plan.mPropId >= 0 ? registry->GetRecordType(id) : nullptr;
        CAnimProvider* provider = type ? mCodecs->GetProvider(id) : nullptr;
        if (provider) {
            plan.mProvider = provider;
            plan.mCopy = type->mCopyFrame;
            if (type->mResolveCopyStep && type->mCopyFrameResolved) {
                plan.mCopyResolved = type->mCopyFrameResolved;
                bool direct = true;
                for (const TBindAnim& b : group->mBinds) {
                    TCopyStep step;
                    // A bind that does not resolve adds no step, so the group's step count is
                    // taken from the array and can be below mBindCount.
                    if (!type->mResolveCopyStep(*output, b, step)) continue;
                    if (!mPlanSteps.push_back(step)) return;
                    // A source of 0xFFFFFFFF lies outside every frame and has
                    // no end above it: such a group keeps the check per step.
                    direct = direct && !step.mPointer && step.mSource != 0xFFFFFFFFu;
                    // One past the highest source, so that a single bound covers the group:
                    // sources 4, 9 and 2 give 10.
                    if (direct && step.mSource >= plan.mSourceEnd) plan.mSourceEnd = step.mSource + 1;
                }
                plan.mSteps = mPlanSteps.size() - plan.mFirst;
                if (direct) plan.mCopyDirect = type->mCopyFrameDirect;
            }
        }
        if (!mPlanGroups.push_back(plan)) return;
    }
    mPlanHolder = CPropDef::mHolder;
    mPlanTable = output;
    mPlanLayout = output->mVersion;
    mPlanBinds = binds.GetImp();
    mPlanBindsLayout = list->mVersion;
    mPlanCodecs = mCodecs;
    mPlanRegistry = registry;
    mPlanRecords = registry->GetCount();
    mPlanTypes = registry->GetTypeCount();
    mPlanValid = true;
}

bool CAnimPlayer::PlanHolds(const ptable& output, const CPropRegistry* registry) const
{
    // The order matters: a valid plan has a non-null list, so once the pointers are equal
    // mBinds.GetImp() can be read for its version. Edits inside a group are not seen here;
    // CopyFramesResolved compares those.
    return mPlanValid && mPlanTable == &output && mPlanLayout == output.mVersion && mPlanHolder == CPropDef::mHolder &&
           mPlanBinds == mBinds.GetImp() && mPlanBindsLayout == mBinds.GetImp()->mTable.mVersion &&
           mPlanCodecs == mCodecs && mPlanRegistry == registry && mPlanRecords == registry->GetCount() &&
           mPlanTypes == registry->GetTypeCount();
}

void CAnimPlayer::CopyGroupChecked(ptable& output, const TBindList::TInfo& group, const CPropRegistry& registry,
                                   float frame)
{
    if (group.mBinds.empty() || group.mPropId < 0) return;
    const auto id = static_cast<std::uint32_t>(group.mPropId);
    CAnimProvider* provider = mCodecs->GetProvider(id);
    const CPropRegistry::TTypeData* type = registry.GetRecordType(id);
    if (!provider || !type) return;
    if (provider->GetLastPosition() != frame) provider->BuildFrame(frame);
    if (type->mCopyFrame)
        type->mCopyFrame(output, TArray<const void>(provider->GetFrame()),
                         TArray<TBindAnim>(const_cast<TBindAnim*>(group.mBinds.data()), group.mBinds.size()));
}

bool CAnimPlayer::CopyFramesResolved(ptable& output, const TBindList& binds, float frame)
{
    const CPropRegistry* registry = mParts->GetPropRegistry();
    if (!mCodecs || !registry || &output != mOutput.GetPTable() || binds.IsEmpty() || binds.GetImp() != mBinds.GetImp())
        return false;
    if (!PlanHolds(output, registry)) BuildPlan(binds);
    if (!mPlanValid) return false;
    // The plan is walked by value: a group that changed under it turns it
    // invalid, and the rest of this frame still follows it entry by entry.
    const std::uint32_t n = mPlanGroups.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        const TGroupPlan& plan = mPlanGroups[i];
        const TBindList::TInfo* group = plan.mGroup;
        if (!group) continue;
        // The sizes are compared first, so memcmp stays inside the copied range, and an empty
        // group skips it because its data pointer may be null.
        if (group->mPropId != plan.mPropId || group->mBinds.size() != plan.mBindCount ||
            (plan.mBindCount && std::memcmp(group->mBinds.data(), mPlanBindCopies.data() + plan.mBindsFirst,
                                            std::size_t(plan.mBindCount) * sizeof(TBindAnim)) != 0)) {
            // The group changed under the plan: this frame checks every bind,
            // the next one plans again.
            mPlanValid = false;
            CopyGroupChecked(output, *group, *registry, frame);
            continue;
        }
        CAnimProvider* provider = plan.mProvider;
        if (!provider) continue;
        if (provider->GetLastPosition() != frame) provider->BuildFrame(frame);
        const TArray<const void> data(provider->GetFrame());
        // The choice falls from direct steps to resolved steps to the raw binds; a group without a
        // function for one form uses the next.
        if (plan.mCopyDirect)
            plan.mCopyDirect(output, data, TArray<const TCopyStep>(mPlanSteps.data() + plan.mFirst, plan.mSteps),
                             plan.mSourceEnd);
        else if (plan.mCopyResolved)
            plan.mCopyResolved(output, data, TArray<const TCopyStep>(mPlanSteps.data() + plan.mFirst, plan.mSteps));
        else if (plan.mCopy)
            plan.mCopy(output, data,
                       TArray<TBindAnim>(const_cast<TBindAnim*>(group->mBinds.data()), group->mBinds.size()));
    }
    return true;
}

void CAnimPlayer::CopyBlendFrames(ptable& output, const TBindList& binds, float frame, float weight)
{
    ForEachGroup(
        mParts->GetPropRegistry(), mCodecs, output, binds, frame,
        [weight](const CPropRegistry::TTypeData& type, ptable& out, TArray<const void> data, TArray<TBindAnim> b) {
            if (type.mCopyBlendFrame) type.mCopyBlendFrame(out, data, b, weight);
        });
    if (mOutput.GetPTable() == &output) ++mOutput.GetImp()->mValueCounter;
}

// A missing group is reported as 0xFFFFFFFF, the value a property id of -1 also casts to.
// NotifyPlayerRelease maps groups the same way, so the two balance as long as the list and mCodecs
// are the same for both.
void CAnimPlayer::NotifyPlayerAdd(const TBindList& binds)
{
    if (!mCodecs) return;
    const std::uint32_t n = binds.GetSize();
    for (std::uint32_t i = 0; i < n; ++i) {
        const TBindList::TInfo* group = binds.GetGroup(i);
        mCodecs->OnPlayerAdd(group ? static_cast<std::uint32_t>(group->mPropId) : 0xFFFFFFFFu);
    }
}

void CAnimPlayer::NotifyPlayerRelease(const TBindList& binds)
{
    if (!mCodecs) return;
    const std::uint32_t n = binds.GetSize();
    for (std::uint32_t i = 0; i < n; ++i) {
        const TBindList::TInfo* group = binds.GetGroup(i);
        mCodecs->OnPlayerRelease(group ? static_cast<std::uint32_t>(group->mPropId) : 0xFFFFFFFFu);
    }
}

} // namespace qor::anm
