/*
 * Puts a tool bar on the engine's debug desktop and opens the panels behind its buttons. Each
 * panel is held as a handle whose IsOk means it is open: a press does nothing while it is, and the
 * close delegate empties the handle so that a later press can open the panel anew. The statistics
 * and tunables panels work on tables of copies, and a source list ties each copied entry to its
 * group and statistic by index, which RefreshStats and ApplyTunables follow at each update. Layer
 * switches end in SetLayer, which changes the play context's mask.
 */
#include "Startup/DebugToolBar.h"

#include "game/DebugLayers.h"
#include "game/PlayContext.h"
#include "gut/app/Engine.h"
#include "sal/display/IDisplay.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/TweakValues.h"
#include "vyn/stats.h"

namespace qorhockey {

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Layer = qor::EDebugLayer;

// The loops over the layers cast the numbers from 0 up to this one to Layer, so Count has to stay
// last and the layers numbered without gaps.
constexpr std::uint32_t kLayerCount = static_cast<std::uint32_t>(Layer::Count);

// The layer whose entry `info` is; Count when none.
Layer LayerOf(const void* info)
{
    // Entries are told apart by address, not by content, so DebugLayerInfo has to return the same
    // object for a layer each time; a copy of an entry matches nothing and gives Count.
    for (std::uint32_t i = 0; i < kLayerCount; ++i)
        if (&qor::DebugLayerInfo(static_cast<Layer>(i)) == info) return static_cast<Layer>(i);
    return Layer::Count;
}

} // namespace

bool CDebugToolBar::Build(qor::vynDebugDesktop desktop)
{
    if (!desktop.IsOk()) return false;
    qor::vynDebugWidget::TParams params;
    params.mFlags = qor::vynDebugWidget::eMovable | qor::vynDebugWidget::eRollButton | qor::vynDebugWidget::eMinimize;
    params.mColor = qor::GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mBar = desktop.CreateToolBar(HStr("Debug"), params);
    if (!mBar.IsOk()) return false;
    using TOnClick = qor::vynDebugWidget::TOnClick;
    (void)mBar.AddToolButton("Pause", TOnClick(this, &CDebugToolBar::OnPause), nullptr);
    (void)mBar.AddToolButton("Resume", TOnClick(this, &CDebugToolBar::OnResume), nullptr);
    (void)mBar.AddToolButton("Step", TOnClick(this, &CDebugToolBar::OnStep), nullptr);
    (void)mBar.AddToolButton("Draw layers", TOnClick(this, &CDebugToolBar::OnDrawLayers), nullptr);
    (void)mBar.AddToolButton("Stats", TOnClick(this, &CDebugToolBar::OnStats), nullptr);
    (void)mBar.AddToolButton("Tunables", TOnClick(this, &CDebugToolBar::OnTunables), nullptr);
    // Near the top right, as the engine's own tool bars sit.
    const qor::CEngine* engine = mApp.GetEngine();
    const qor::sal::IDisplay* display = engine ? engine->GetDisplay() : nullptr;
    const float width = display ? static_cast<float>(display->GetWidth()) : 0.0f;
    // A display 1024 wide puts the bar at x 824; at 200 or less, or with no display, it goes to
    // the left edge, so x is never negative.
    mBar.SetPos(qor::GVec2<float>(width > 200.0f ? width - 200.0f : 0.0f, 50.0f));
    return true;
}

void CDebugToolBar::OnPause(void*) { mApp.GetScheduler().SetTimePaused(true); }

void CDebugToolBar::OnResume(void*) { mApp.GetScheduler().SetTimePaused(false); }

void CDebugToolBar::OnStep(void*)
{
    // While time runs the press is ignored, so that no extra step is added to the scheduler's own.
    if (mApp.GetScheduler().IsTimePaused()) mApp.UpdateStep(qor::CGameApp::kStepMs);
}

void CDebugToolBar::OnDrawLayers(void*)
{
    // The engine's desktop, asked each time: an engine started again has a
    // new one.
    qor::CEngine* engine = mApp.GetEngine();
    qor::vynDebugDesktop desktop = engine ? engine->GetDebugDesktop() : qor::vynDebugDesktop();
    if (mLayers.IsOk() || !desktop.IsOk()) return;
    qor::vynDebugWidget::TParams params;
    params.mFlags = qor::vynDebugWidget::eMovable | qor::vynDebugWidget::eRollButton | qor::vynDebugWidget::eMinimize |
                    qor::vynDebugWidget::eClose | qor::vynDebugWidget::eFootButtons;
    params.mColor = qor::GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mLayers = desktop.CreateTreeView(HStr("Draw layers"), params, 0);
    if (!mLayers.IsOk()) return;
    mLayers.OnCloseDelegate(qor::vynDebugWidget::TOnClose(this, &CDebugToolBar::OnLayersClosed));
    using TOnClick = qor::vynDebugWidget::TOnClick;
    (void)mLayers.AddFootButton("all off", TOnClick(this, &CDebugToolBar::OnAllOff), nullptr);
    for (std::uint32_t i = 0; i < kLayerCount; ++i) {
        const qor::TDebugLayerInfo& info = qor::DebugLayerInfo(static_cast<Layer>(i));
        // The entry's address goes in as the node's data and comes back to OnLayerOn and
        // OnLayerOff. The cast only drops const to fit a void pointer: the handlers compare the
        // address and never write through it.
        const unsigned node = mLayers.Add(info.mName, const_cast<qor::TDebugLayerInfo*>(&info), 0);
        (void)mLayers.AddButton(node, "on", TOnClick(this, &CDebugToolBar::OnLayerOn));
        (void)mLayers.AddButton(node, "off", TOnClick(this, &CDebugToolBar::OnLayerOff));
    }
}

void CDebugToolBar::OnLayersClosed(qor::vynDebugWidget) { mLayers = qor::vynDebugWidgetTreeView(); }

void CDebugToolBar::OnStats(void*)
{
    qor::CEngine* engine = mApp.GetEngine();
    qor::vynDebugDesktop desktop = engine ? engine->GetDebugDesktop() : qor::vynDebugDesktop();
    const qor::vyn::CStatManager* stats = qor::vyn::sStatManager;
    if (mStats.IsOk() || !desktop.IsOk() || !stats) return;
    auto* table = qor::vyn::mem::New<qor::CPropTable>();
    if (!table) return;
    mStatSources.clear();
    // A group per statistics group, holding a copy of each int and float
    // statistic: the groups' tables move as statistics are added, so the
    // panel reads copies that every refresh brings up to date.
    for (std::uint32_t g = 0; g < stats->size(); ++g) {
        const qor::vyn::CStatGroup& group = (*stats)[g];
        // The begin and end tags take entries of their own, so an entry's index in the panel's
        // table is not the statistic's index in its group, and a source has to record both. Groups
        // and statistics added later get a row only when the panel is opened again.
        qor::vyn::TSequenceTag tag;
        tag.mKind = qor::vyn::TSequenceTag::eBegin;
        tag.mName = group.mName;
        (void)table->Add(HStr("begin"), tag);
        for (std::uint32_t i = 0; i < group.mValues.GetSize(); ++i) {
            const qor::CPropType* type = group.mValues.GetType(i);
            std::uint32_t entry = qor::CPropTableConst::INVALID_PROPERTY;
            // The zeros only choose the entry's type; RefreshStats brings the values. A statistic
            // of another type leaves the entry invalid and gets neither a row nor a source.
            if (qor::IsPropTypeOf<int>(type))
                entry = table->Add(group.mValues.GetName(i), 0);
            else if (qor::IsPropTypeOf<float>(type))
                entry = table->Add(group.mValues.GetName(i), 0.0f);
            if (entry != qor::CPropTableConst::INVALID_PROPERTY) (void)mStatSources.push_back(TStatSource{entry, g, i});
        }
        tag.mKind = qor::vyn::TSequenceTag::eEnd;
        (void)table->Add(HStr("end"), tag);
    }
    qor::vynDebugWidget::TParams params;
    params.mFlags = qor::vynDebugWidget::eMovable | qor::vynDebugWidget::eRollButton | qor::vynDebugWidget::eMinimize |
                    qor::vynDebugWidget::eClose;
    params.mColor = qor::GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mStats = desktop.CreateStatsPanel(HStr("Stats"), params, 0.0, table,
                                      qor::dtl::delegate<double(qor::CPropTable&)>(this, &CDebugToolBar::RefreshStats),
                                      true);
    if (mStats.IsOk()) mStats.OnCloseDelegate(qor::vynDebugWidget::TOnClose(this, &CDebugToolBar::OnStatsClosed));
}

double CDebugToolBar::RefreshStats(qor::CPropTable& table)
{
    const qor::vyn::CStatManager* stats = qor::vyn::sStatManager;
    for (std::uint32_t k = 0; stats && k < mStatSources.size(); ++k) {
        const TStatSource& s = mStatSources[k];
        if (s.mGroup >= stats->size()) continue;
        const qor::CPropTable& values = (*stats)[s.mGroup].mValues;
        // The pointer is null for a value of another type, so a row is filled only where source
        // and entry agree on int or on float.
        if (const int* v = values.GetValueAs<int>(s.mStat)) {
            if (int* to = table.GetValueAs<int>(s.mEntry)) *to = *v;
        } else if (const float* f = values.GetValueAs<float>(s.mStat)) {
            if (float* to = table.GetValueAs<float>(s.mEntry)) *to = *f;
        }
    }
    // Counts on through closing and reopening: if a panel is closed after 300 updates, the next
    // one starts at 301. The count rises even when there is nothing to copy.
    mStatsUpdates += 1.0;
    return mStatsUpdates;
}

void CDebugToolBar::OnStatsClosed(qor::vynDebugWidget) { mStats = qor::vynDebugWidgetStatsPanel(); }

namespace {

// The hints' group: its index among the statistics groups, or the count.
std::uint32_t HintsGroup(const qor::vyn::CStatManager& stats)
{
    const HStr hints("RenderService_Hints");
    std::uint32_t g = 0;
    while (g < stats.size() && !(stats[g].mName == hints)) ++g;
    return g;
}

// Copies a bool, int or float hint between its place and the table's entry.
template <class T> bool CopyHint(const qor::CPropTable& from, std::uint32_t i, qor::CPropTable& to, std::uint32_t k)
{
    // The result tells whether the source holds a T, not whether anything was copied. CopyHintAny
    // stops at the first type that gives true, so an int source whose target is not an int leaves
    // the target untouched, and no further type is tried.
    const T* v = from.GetValueAs<T>(i);
    T* w = v ? to.GetValueAs<T>(k) : nullptr;
    if (w) *w = *v;
    return v != nullptr;
}
void CopyHintAny(const qor::CPropTable& from, std::uint32_t i, qor::CPropTable& to, std::uint32_t k)
{
    (void)(CopyHint<bool>(from, i, to, k) || CopyHint<int>(from, i, to, k) || CopyHint<float>(from, i, to, k));
}

} // namespace

void CDebugToolBar::OnTunables(void*)
{
    qor::CEngine* engine = mApp.GetEngine();
    qor::vynDebugDesktop desktop = engine ? engine->GetDebugDesktop() : qor::vynDebugDesktop();
    const qor::vyn::CStatManager* stats = qor::vyn::sStatManager;
    if (mTunables.IsOk() || !desktop.IsOk() || !stats) return;
    const std::uint32_t g = HintsGroup(*stats);
    if (g >= stats->size()) return;
    auto* table = qor::vyn::mem::New<qor::CPropTable>();
    if (!table) return;
    mTunableSources.clear();
    // Copies of the hints: the group's tables move as statistics are added,
    // and a row keeps its value's place.
    const qor::CPropTable& values = (*stats)[g].mValues;
    for (std::uint32_t i = 0; i < values.GetSize(); ++i) {
        const qor::CPropType* type = values.GetType(i);
        std::uint32_t entry = qor::CPropTableConst::INVALID_PROPERTY;
        // The type test has to come first, because each value pointer is dereferenced without a
        // null test. Rows start at the hints' present values, not at zero as in OnStats.
        if (qor::IsPropTypeOf<bool>(type))
            entry = table->Add(values.GetName(i), *values.GetValueAs<bool>(i));
        else if (qor::IsPropTypeOf<int>(type))
            entry = table->Add(values.GetName(i), *values.GetValueAs<int>(i));
        else if (qor::IsPropTypeOf<float>(type))
            entry = table->Add(values.GetName(i), *values.GetValueAs<float>(i));
        if (entry != qor::CPropTableConst::INVALID_PROPERTY) (void)mTunableSources.push_back(TStatSource{entry, g, i});
    }
    qor::vynDebugWidget::TParams params;
    params.mFlags = qor::vynDebugWidget::eMovable | qor::vynDebugWidget::eRollButton | qor::vynDebugWidget::eMinimize |
                    qor::vynDebugWidget::eClose;
    params.mColor = qor::GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mTunables =
        desktop.CreateTweakPanel(HStr("Tunables"), params, table,
                                 qor::dtl::delegate<bool(qor::CPropTable&)>(this, &CDebugToolBar::ApplyTunables), true);
    if (mTunables.IsOk())
        mTunables.OnCloseDelegate(qor::vynDebugWidget::TOnClose(this, &CDebugToolBar::OnTunablesClosed));
}

// Only entries with flags set, the changed ones, are written; writing all of them would put old
// copies over hints changed elsewhere. Say a row and its hint hold 5: changed to 8 in the panel, 8
// goes to the hint; with the hint set to 3 by other code, the row has no flag and takes 3.
bool CDebugToolBar::ApplyTunables(qor::CPropTable& table)
{
    qor::vyn::CStatManager* stats = qor::vyn::sStatManager;
    for (std::uint32_t k = 0; stats && k < mTunableSources.size(); ++k) {
        const TStatSource& s = mTunableSources[k];
        if (s.mGroup >= stats->size()) continue;
        qor::vyn::CStatGroup& group = (*stats)[s.mGroup];
        // Through the group's writer, which a paused group points at its
        // pause buffer.
        if (table.GetFlags(s.mEntry) != 0) CopyHintAny(table, s.mEntry, group.mWrite, s.mStat);
        // Read from mValues, not from mWrite: while a group is paused, the new value waits in the
        // pause buffer and the row goes back to the value still in force.
        CopyHintAny(group.mValues, s.mStat, table, s.mEntry);
    }
    return true;
}

void CDebugToolBar::OnTunablesClosed(qor::vynDebugWidget) { mTunables = qor::vynDebugWidgetTweakPanel(); }

void CDebugToolBar::OnLayerOn(void* layer) { SetLayer(layer, true); }

void CDebugToolBar::OnAllOff(void*)
{
    // Goes through SetLayer rather than clearing the mask, so that the shadow focus drawing in the
    // engine is switched off as well.
    for (std::uint32_t i = 0; i < kLayerCount; ++i)
        SetLayer(const_cast<qor::TDebugLayerInfo*>(&qor::DebugLayerInfo(static_cast<Layer>(i))), false);
}

void CDebugToolBar::OnLayerOff(void* layer) { SetLayer(layer, false); }

void CDebugToolBar::SetLayer(void* info, bool on)
{
    const Layer layer = LayerOf(info);
    // An address that belongs to no layer, or a missing play context, ends it here, before the
    // engine's shadow drawing is touched.
    if (layer == Layer::Count || !mPlay) return;
    const std::uint32_t bit = qor::DebugLayerBit(layer);
    // With a mask of 5 and a bit of 4, off gives 1 and on leaves 5; the other layers keep their
    // bits.
    mPlay->mDebugLayers = on ? (mPlay->mDebugLayers | bit) : (mPlay->mDebugLayers & ~bit);
    // The shadow phase's focus volume is drawn by the engine's renderer.
    if (layer == Layer::Shadows)
        if (qor::CEngine* engine = mApp.GetEngine()) engine->GetAPI().SetDrawShadowFocus(on);
}

// False does not mean that no service was added: the bar is registered before it is built, and
// stays registered when there is no engine or Build fails.
bool AddDebugToolBar(qor::CGameApp& app, qor::CPlayContext* play)
{
    qor::CEngine* engine = app.GetEngine();
    auto* bar = qor::vyn::mem::New<CDebugToolBar>(app, play);
    if (!bar) return false;
    app.RegisterService(bar);
    return engine && bar->Build(engine->GetDebugDesktop());
}

} // namespace qorhockey
