#include "anm/api/CAnimPlayer.h"

#include "anm/CAnimRes.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/CCodecMgr.h"
#include "anm/util/CPropRegistry.h"

namespace qor::anm {

namespace {
const TPoolObject<CAnimPlayer> sPoolObject(CMemPoolManager::ePoolAnimPlayers);

std::uint32_t LayoutOf(const CPropTableConst& table) { return table.IsEmpty() ? 0u : table.GetPTable()->mVersion; }
int ChangeOf(const CPropTableConst& table)
{
    return table.IsEmpty() ? -1 : static_cast<int>(table.GetImp()->mValueCounter & 0x7FFFFFFFu);
}
} // namespace

CAnimPlayer* CAnimPlayer::Create()
{
    CAPI* api = CAPI::sInstance;
    if (!api || !api->mPools) return nullptr;
    return api->mPools->mAnimPlayers.New();
}

void CAnimPlayer::Destroy(CAnimPlayer* player)
{
    if (!player) return;
    CAPI* api = CAPI::sInstance;
    if (api && api->mPools) {
        api->mPools->mAnimPlayers.Delete(player);
    } else {
        // The module went first: the pool's pages are gone, only the object's
        // own resources can still be released.
        player->~CAnimPlayer();
    }
}

CAnimPlayer::~CAnimPlayer()
{
    NotifyPlayerRelease(mBinds);
}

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
    const bool same = !mState.mSource.IsEmpty() && mState.mSource.GetRes() == ref.GetRes();
    if (!mRebind && !same) mRebind = mState.mHead != head;
    const CAnimRes* anim = StartState(ref, head, info);
    if (anim) {
        if (same) return;
        NotifyPlayerRelease(mBinds);
        mCodecs = anim->GetCodecMgr();
        if (!mRebind)
            NotifyPlayerAdd(mBinds);
        else
            mBinds = TBindList();
        return;
    }
    NotifyPlayerRelease(mBinds);
    mCodecs = nullptr;
    mBinds = TBindList();
}

void CAnimPlayer::SetSource(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                            const TBindList& binds)
{
    const bool same = !mState.mSource.IsEmpty() && mState.mSource.GetRes() == ref.GetRes();
    mRebind = false;
    const CAnimRes* anim = StartState(ref, head, info);
    if (anim) {
        if (same) {
            NotifyPlayerAdd(binds);
            NotifyPlayerRelease(mBinds);
            mBinds = binds;
        } else {
            NotifyPlayerRelease(mBinds);
            mCodecs = anim->GetCodecMgr();
            mBinds = binds;
            NotifyPlayerAdd(mBinds);
        }
        return;
    }
    if (same) return;
    NotifyPlayerRelease(mBinds);
    mCodecs = nullptr;
    mBinds = TBindList();
}

void CAnimPlayer::SetOutput(const CPropTable& table, bool rebind)
{
    if (table.GetImp() != mOutput.GetImp()) {
        mOutput = table;
        mOutputStamp = -1;
    }
    mRebind = rebind;
}

void CAnimPlayer::UpdateTime(int ms)
{
    CTimeController& clock = mState.mClock;
    const float speed = mState.mInfo.mSpeed;
    if (mState.mInfo.mLoop) clock.Loop();
    for (;;) {
        const int overflow = clock.Update(ms, speed);
        if (!mState.mInfo.mLoop || overflow <= 0) break;
        // An animation without length would wrap forever on any step.
        if (clock.mScaledDuration <= 0) break;
        clock.Loop();
        ms = overflow;
    }
}

bool CAnimPlayer::TestBinding()
{
    if (!mRebind && !mBinds.IsEmpty() && (mOutput.IsEmpty() || LayoutOf(mOutput) == LayoutOf(mBinds))) {
        mRebind = false;
        return false;
    }
    mRebind = true;
    TBindList binds;
    CAPI* api = CAPI::sInstance;
    if (api && api->mHeadManager && !mState.mHead.IsEmpty())
        binds = api->mHeadManager->CreateBind(mState.mHead.GetHead(), mState.mHead.GetIndex(), mOutput);
    // The list keeps the layout it was made for, even when it binds nothing.
    if (binds.IsEmpty()) binds.MakeImp();
    if (!binds.IsEmpty()) binds.GetImp()->mTable.mVersion = LayoutOf(mOutput);
    mRebind = false;
    NotifyPlayerAdd(binds);
    NotifyPlayerRelease(mBinds);
    mBinds = binds;
    return true;
}

void CAnimPlayer::CopyOutput() { Write(1.0f, false); }

void CAnimPlayer::BlendOutput(float weight)
{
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
    mOutputStamp = ChangeOf(mOutput);
}

namespace {

template <class F>
void ForEachGroup(CCodecMgr* codecs, ptable& output, const CAnimPlayer::TBindList& binds, float frame, F&& write)
{
    CAPI* api = CAPI::sInstance;
    const CPropRegistry* registry = api ? api->mPropRegistry : nullptr;
    if (codecs && registry) {
        const std::uint32_t n = binds.GetSize();
        for (std::uint32_t i = 0; i < n; ++i) {
            const CAnimPlayer::TBindList::TInfo* group = binds.GetGroup(i);
            if (!group || group->mBinds.empty() || group->mPropId < 0) continue;
            const auto id = static_cast<std::uint32_t>(group->mPropId);
            CAnimProvider* provider = codecs->GetProvider(id);
            const CPropRegistry::TTypeData* type = registry->GetRecordType(id);
            if (!provider || !type) continue;
            if (provider->GetLastPosition() != frame) provider->BuildFrame(frame);
            write(*type, output, TArray<const void>(provider->GetFrame()),
                  TArray<TBindAnim>(const_cast<TBindAnim*>(group->mBinds.data()), group->mBinds.size()));
        }
    }
}

} // namespace

void CAnimPlayer::CopyFrames(ptable& output, const TBindList& binds, float frame)
{
    ForEachGroup(mCodecs, output, binds, frame,
                 [](const CPropRegistry::TTypeData& type, ptable& out, TArray<const void> data, TArray<TBindAnim> b) {
                     if (type.mCopyFrame) type.mCopyFrame(out, data, b);
                 });
    if (mOutput.GetPTable() == &output) ++mOutput.GetImp()->mValueCounter;
}

void CAnimPlayer::CopyBlendFrames(ptable& output, const TBindList& binds, float frame, float weight)
{
    ForEachGroup(mCodecs, output, binds, frame,
                 [weight](const CPropRegistry::TTypeData& type, ptable& out, TArray<const void> data,
                          TArray<TBindAnim> b) {
                     if (type.mCopyBlendFrame) type.mCopyBlendFrame(out, data, b, weight);
                 });
    if (mOutput.GetPTable() == &output) ++mOutput.GetImp()->mValueCounter;
}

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
