#include <cstring>
#include <type_traits>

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

// The numbers the tweak table shows of an animation; the file's names are
// read only by the export (names are counted strings, not free to make on
// every update).
struct TAnimValues {
    std::int32_t mDuration = 0;
    std::uint32_t mSample = 0;
    std::uint32_t mNumSamples = 0;
    float mSpeed = 0.0f;
    bool mLoop = false;
    bool mSmooth = false;
};

bool ReadValues(const CScnAnim* anim, TAnimValues& out)
{
    if (!CAnimDbgInfo::Plays(anim)) return false;
    const anmState state(anim->GetQueue());
    out.mDuration = state.GetDuration();
    const int samples = state.GetNumSamples();
    out.mNumSamples = samples > 0 ? static_cast<std::uint32_t>(samples) : 0u;
    // Truncated: the fraction 1 at the end time gives the number of samples.
    out.mSample = static_cast<std::uint32_t>(state.GetAnimAverage() * static_cast<float>(out.mNumSamples));
    out.mSpeed = state.GetSpeed();
    out.mLoop = state.GetLoop();
    out.mSmooth = state.GetSmooth();
    return true;
}

// The file's name ("BeginFile") and folder, name and extension ("EndFile").
void ReadFile(const CScnAnim* anim, THStr& name, THStr& full)
{
    if (!CAnimDbgInfo::Plays(anim)) return;
    const resFileId file = anmState(anim->GetQueue()).GetFile();
    name = file.GetFileName();
    char text[1024];
    if (file.GetFullName(text, sizeof text)) full = THStr(text);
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

CAnimDbgInfo::CAnimDbgInfo() = default;

void CAnimDbgInfo::End()
{
    mAnim = nullptr;
    mSlots.Reset();
}

void CAnimDbgInfo::ExportAnimation(CPropTable& table)
{
    if (!mAnim) return;
    TAnimValues v;
    (void)ReadValues(mAnim, v);
    THStr fileName, fullName;
    ReadFile(mAnim, fileName, fullName);
    const auto put = [&](unsigned slot, const auto& value) {
        mSlots.Set<std::decay_t<decltype(value)>>(slot, table.AddUnique(AnimKey(slot), value, true));
    };
    put(eBeginFile, DbgTag(vyn::TSequenceTag::eBegin, fileName));
    put(eDuration, v.mDuration);
    put(eSample, v.mSample);
    put(eNumSamples, v.mNumSamples);
    put(eSpeed, v.mSpeed);
    put(eLoop, v.mLoop);
    put(eSmooth, v.mSmooth);
    put(eEndFile, DbgTag(vyn::TSequenceTag::eEnd, fullName));
}

void CAnimDbgInfo::SyncAnimation(CPropTable& table)
{
    TAnimValues v;
    if (!ReadValues(mAnim, v)) return;
    // Only entries of each value's own type have places: the table may
    // have been emptied or refilled by its owner since the export.
    const auto places = mSlots.Bind(table);
    const auto put = [&](unsigned slot, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if (T* target = places.template Value<T>(slot)) *target = value;
    };
    put(eDuration, v.mDuration);
    put(eSample, v.mSample);
    put(eNumSamples, v.mNumSamples);
    put(eSpeed, v.mSpeed);
    put(eLoop, v.mLoop);
    put(eSmooth, v.mSmooth);
}

bool CAnimDbgInfo::Plays(const CScnAnim* anim)
{
    anm::CFadeQueue* queue = anim ? anim->GetQueue() : nullptr;
    return queue && queue->GetState();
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
