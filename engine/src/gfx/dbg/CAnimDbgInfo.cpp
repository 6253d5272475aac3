#include <cstring>

#include "anm/CAnimRes.h"
#include "anm/api/CFadeQueue.h"
#include "anm/api/anmState.h"
#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnAnim.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "vyn/dbg/dsk/Desktop.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/ptable/TweakValues.h"

namespace qor::gfx {

namespace {

using THStr = vyn::HashString<vyn::CHStrMgrNS>;

// Interned on each export: a name kept in a static would outlive the
// string manager it points into (released at exit after the manager's
// storage, or dangling once the manager starts again).
THStr AnimKey(unsigned slot)
{
    static const char* const kKeys[CAnimDbgInfo::eSlotCount] = {"BeginFile", "Duration", "Sample", "Num Samples",
                                                                "Speed",     "Loop",     "Smooth", "EndFile"};
    return THStr(kKeys[slot]);
}

// What the tweak table shows of an animation.
struct TAnimValues {
    THStr mFileName;
    THStr mFullName;
    std::int32_t mDuration = 0;
    std::uint32_t mSample = 0;
    std::uint32_t mNumSamples = 0;
    float mSpeed = 0.0f;
    bool mLoop = false;
    bool mSmooth = false;
};

// The queue's state when something plays.
bool ReadValues(const CScnAnim* anim, TAnimValues& out, bool withFile)
{
    anm::CFadeQueue* queue = anim ? anim->GetQueue() : nullptr;
    if (!queue || !queue->GetState()) return false;
    const anmState state(queue);
    out.mDuration = state.GetDuration();
    const int samples = state.GetNumSamples();
    out.mNumSamples = samples > 0 ? static_cast<std::uint32_t>(samples) : 0u;
    // Truncated: the fraction 1 at the end time gives the number of samples.
    out.mSample = static_cast<std::uint32_t>(state.GetAnimAverage() * static_cast<float>(out.mNumSamples));
    out.mSpeed = state.GetSpeed();
    out.mLoop = state.GetLoop();
    out.mSmooth = state.GetSmooth();
    if (withFile) {
        const resFileId file = state.GetFile();
        out.mFileName = file.GetFileName();
        char text[1024];
        if (file.GetFullName(text, sizeof text)) out.mFullName = THStr(text);
    }
    return true;
}

// Writes through a slot only into an entry of the value's own type: the
// table may have been emptied or refilled by its owner since the export.
template <class T> void WriteSlot(CPropTable& table, std::uint32_t index, const T& value)
{
    if (index == CAnimDbgInfo::kNoSlot) return;
    if (T* target = table.GetValueAs<T>(index)) *target = value;
}

} // namespace

vynDebugWidget::TParams DbgWindowParams()
{
    vynDebugWidget::TParams params;
    params.mFlags = vynDebugWidget::eMovable | vynDebugWidget::eRollButton | vynDebugWidget::eMinimize |
                    vynDebugWidget::eClose | vynDebugWidget::eFootButtons;
    params.mColor = GVec4<float>{0.0f, 0.0f, 0.0f, 0.25f};
    return params;
}

bool DbgWindowAlive(vynDebugWidget& window)
{
    if (!window.IsOk()) return false;
    // Only addresses are compared: the handle's window may be freed.
    const void* target = window.Get();
    bool found = false;
    if (const vynDebugDesktop desktop = vynGetDebugDesktop(); desktop.IsOk()) {
        for (const vyn::dbg::dsk::ICtrl* c = desktop.Get()->GetFirstChild(); c && !found; c = c->GetNextSibling()) {
            found = static_cast<const void*>(dynamic_cast<const vyn::dbg::dsk::CWidgetCtrl*>(c)) == target;
        }
        const vyn::dbg::dsk::CMinimizedWidgetContainerCtrl* minimized = desktop.Get()->GetMinimized();
        found = found || (minimized && minimized->Contains(window.Get()));
    }
    if (!found) window = vynDebugWidget();
    return found;
}

vyn::TSequenceTag DbgTag(std::int32_t kind, const vyn::HashString<vyn::CHStrMgrNS>& text)
{
    vyn::TSequenceTag tag;
    tag.mKind = kind;
    tag.mName = text;
    return tag;
}

CAnimDbgInfo::CAnimDbgInfo()
{
    for (std::uint32_t& slot : mSlots) slot = kNoSlot;
}

void CAnimDbgInfo::End()
{
    mAnim = nullptr;
    for (std::uint32_t& slot : mSlots) slot = kNoSlot;
}

void CAnimDbgInfo::ExportAnimation(CPropTable& table)
{
    if (!mAnim) return;
    TAnimValues v;
    (void)ReadValues(mAnim, v, true);
    mSlots[eBeginFile] = table.AddUnique(AnimKey(eBeginFile), DbgTag(vyn::TSequenceTag::eBegin, v.mFileName), true);
    mSlots[eDuration] = table.AddUnique(AnimKey(eDuration), v.mDuration, true);
    mSlots[eSample] = table.AddUnique(AnimKey(eSample), v.mSample, true);
    mSlots[eNumSamples] = table.AddUnique(AnimKey(eNumSamples), v.mNumSamples, true);
    mSlots[eSpeed] = table.AddUnique(AnimKey(eSpeed), v.mSpeed, true);
    mSlots[eLoop] = table.AddUnique(AnimKey(eLoop), v.mLoop, true);
    mSlots[eSmooth] = table.AddUnique(AnimKey(eSmooth), v.mSmooth, true);
    mSlots[eEndFile] = table.AddUnique(AnimKey(eEndFile), DbgTag(vyn::TSequenceTag::eEnd, v.mFullName), true);
}

void CAnimDbgInfo::SyncAnimation(CPropTable& table)
{
    TAnimValues v;
    if (!ReadValues(mAnim, v, false)) return;
    WriteSlot(table, mSlots[eDuration], v.mDuration);
    WriteSlot(table, mSlots[eSample], v.mSample);
    WriteSlot(table, mSlots[eNumSamples], v.mNumSamples);
    WriteSlot(table, mSlots[eSpeed], v.mSpeed);
    WriteSlot(table, mSlots[eLoop], v.mLoop);
    WriteSlot(table, mSlots[eSmooth], v.mSmooth);
}

void CAnimDbgInfo::SetAnimation(const res::CResRef& anim)
{
    if (!mAnim) return;
    anmSourceInfo source;
    source.mAverage = 0.0f;
    source.mSpeed = 1.0f;
    source.mLoop = true;
    source.mSmooth = false;
    (void)mAnim->SetAnimation(anim, source);
}

} // namespace qor::gfx
