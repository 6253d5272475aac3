/*
 * Shows the numbers of a property table as a panel of live rows, sorted into collapsible groups by
 * the tags found in the table. The panel builds its rows once, then on each update refreshes the
 * table, takes the new time stamp and lets the rows look up their values again before they redraw
 * their text. A row can record its value over time in a monitor and plot it, either in a window of
 * its own or in that of its group. Rows read the panel's time stamp by address, and curves read
 * the rows' monitors, so destruction runs from curve to monitor and from rows to table.
 */
#include "vyn/dbg/dsk/StatsMonitorCtrl.h"

#include <cstdio>

#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/TweakValues.h"
#include "vyn/strings/crc32.h"

namespace qor::vyn::dbg::dsk {

namespace {

constexpr Vec4 kOff{0.f, 1.f, 0.f, 1.f}; // green
constexpr Vec4 kOn{1.f, 0.f, 0.f, 1.f};  // red
constexpr Vec4 kBlack{0.f, 0.f, 0.f, 1.f};
constexpr Vec4 kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Vec4 kClear{0.f, 0.f, 0.f, 0.f};
constexpr unsigned int kHistory = 100;

// Red marks a switch that is on and green one that is off.
void SetToggle(CButtonCtrl& button, bool on)
{
    const Vec4 c = on ? kOn : kOff;
    button.SetTextColors(c, c);
    button.SetTextColor(c);
}

// Every row and group plot window alike: 400 by 200 at (0, 400), outlined,
// with the average line and its value, the limits, and both ranges fitted.
CGuiPlot2D* NewPlotWindow()
{
    CGuiPlot2D* plot = mem::New<CGuiPlot2D>();
    if (!plot) return nullptr;
    plot->SetViewport(Vec2{0.f, 400.f}, Vec2{400.f, 600.f});
    plot->SetWindow(Vec2{0.f, 0.f}, Vec2{1.f, 1.f});
    plot->SetColors(kBlack, kBlack);
    plot->SetFlags(ePlotFrame | ePlotAverageY | ePlotAverageText | ePlotLimitLabels | ePlotFitX | ePlotFitY);
    return plot;
}

// The address of a T entry's value (the variable a pointer entry refers to);
// null when the entry is missing or holds another type.
template <class T> const T* ResolveValue(const CPropTableConst& table, unsigned int index)
{
    const CPropType* type = table.GetType(index);
    if (!IsPropTypeOf<T>(type)) return nullptr;
    // A pointer entry's value address is already that of its variable.
    return static_cast<const T*>(table.GetValuePtr(index));
}

} // namespace

// Derives a stable colour from a name, so the same name gets the same curve colour each time.
// Three 10-bit fields of the inverted checksum become components below 1. Half of the smallest is
// added to the other two and the smallest drops to 0, which strengthens the hue; then all are
// clamped. For example (0.5, 0.25, 0.75) with a minimum of 0.2 ends as (0.625, 0.2, 0.875).
Vec4 GetColorFromName(const char* name, float minimum, float, float alpha)
{
    unsigned int length = 0;
    const unsigned int c = ~ComputeCRC32(name, length);
    float rgb[3] = {static_cast<float>(c & 0x3FFu) / 1024.f, static_cast<float>((c >> 11) & 0x3FFu) / 1024.f,
                    static_cast<float>((c >> 22) & 0x3FFu) / 1024.f};
    // On ties the later component counts, for the largest and the smallest.
    int hi = 0, lo = 0;
    for (int i = 1; i < 3; ++i) {
        if (rgb[i] >= rgb[hi]) hi = i;
        if (rgb[i] <= rgb[lo]) lo = i;
    }
    const float half = 0.5f * rgb[lo];
    // The two indices coincide only when all three components are equal. Otherwise the indices add
    // up to 3, which gives the remaining one: with hi 2 and lo 1, mid is 0.
    if (hi != lo) {
        const int mid = 3 - hi - lo;
        rgb[hi] += half;
        rgb[mid] += half;
    }
    rgb[lo] = 0.f;
    for (float& v : rgb) {
        if (v < minimum)
            v = minimum;
        else if (v > 1.f)
            v = 1.f;
    }
    return Vec4{rgb[0], rgb[1], rgb[2], alpha};
}

// Rows ------------------------------------------------------------------

IStatVarCtrl_Simple::IStatVarCtrl_Simple(const char* name, unsigned int index, const double* timeStampSource)
    : mIndex(index), mTimeStampSource(timeStampSource), mNameLabel(name), mValueLabel("invalid")
{
    mNameLabel.SetTextColor(kBlack);
    mNameLabel.SetColor(kClear);
    mValueLabel.SetTextColor(kWhite);
    mValueLabel.SetColor(kClear);
    (void)mRow.AddChild(&mNameLabel);
    (void)mRow.AddChild(&mValueLabel);
    (void)AddChild(&mRow);
}

void IStatVarCtrl_Simple::ValueToStr(char* buffer, unsigned int size) const
{
    std::snprintf(buffer, size, "%s", "invalid");
}

void IStatVarCtrl_Simple::UpdateText()
{
    // Longer output is cut to 63 characters; a double near 1e300 printed in fixed notation would
    // need over 300.
    char text[64];
    ValueToStr(text, sizeof(text));
    mValueLabel.SetText(text);
}

bool IStatVarCtrl_Simple::Update(double dt)
{
    UpdateText();
    (void)IStatBase::Update(dt);
    return true;
}

template <class T>
GStatVarCtrl_Number<T>::GStatVarCtrl_Number(const char* name, unsigned int index, const double* timeStampSource,
                                            const T* value)
    : IStatVarCtrl_Simple(name, index, timeStampSource), mValue(value), mMonitorButton("<O>", nullptr),
      mPlotButton("<P>", nullptr), mSaveButton("<S>", nullptr)
{
    mMonitorButton.SetOnClick(dtl::bind_method<&GStatVarCtrl_Number::ToggleMonitor>(this));
    mPlotButton.SetOnClick(dtl::bind_method<&GStatVarCtrl_Number::TogglePlot>(this));
    // "<S>" has nothing to save: made with its handler, never placed.
    mSaveButton.SetOnClick(dtl::bind_method<&GStatVarCtrl_Number::Save>(this));
    SetToggle(mMonitorButton, false);
    SetToggle(mPlotButton, false);
    (void)mRow.AddChild(&mMonitorButton);
}

// The monitor goes last because a curve, in either kind of plot, reads from it until it is
// removed.
template <class T> GStatVarCtrl_Number<T>::~GStatVarCtrl_Number()
{
    // A curve in a group's plot reads this row's monitor: take it out first.
    if (mCurve && mPlot && mPlot != mOwnPlot) (void)mPlot->RemoveCurve(mCurve);
    DestroyOwnPlot();
    mem::Delete(mMonitor);
}

// Makes the monitor on first use and keeps it until the row dies. Switching monitoring off
// therefore leaves the recorded history in place, and plotting can ask for a monitor
// independently.
template <class T> bool GStatVarCtrl_Number<T>::EnsureMonitor()
{
    if (mMonitor) return true;
    mMonitor = mem::New<Monitor>(IMonitor::Name("Unnamed"), kHistory);
    if (!mMonitor) return false;
    mMonitor->SetName(IMonitor::Name(mNameLabel.GetText()));
    return true;
}

template <class T> void GStatVarCtrl_Number<T>::DestroyOwnPlot()
{
    if (!mOwnPlot) return;
    // The curve lives in the plot, so both pointers are dropped along with it. A plot given by a
    // group is not affected.
    if (mPlot == mOwnPlot) {
        mPlot = nullptr;
        mCurve = nullptr;
    }
    mem::Delete(mOwnPlot);
    mOwnPlot = nullptr;
}

// Needs both a monitor and a plot; callers make sure of them first. The minimum of 0.2 keeps each
// colour component off zero.
template <class T> CGuiPlot2D::TCurveDesc* GStatVarCtrl_Number<T>::AddCurve()
{
    return BindMonitorToPlot2D(*mMonitor, *mPlot, GetColorFromName(mNameLabel.GetText(), 0.2f, 1.0f, 1.0f));
}

// The row remembers its table index, not a lasting address. A missing entry or one of another type
// gives null, which then reads as "invalid" and is not sampled.
template <class T> void GStatVarCtrl_Number<T>::V_Resolve(const CPropTableConst& table)
{
    mValue = ResolveValue<T>(table, mIndex);
}

template <class T> bool GStatVarCtrl_Number<T>::Update(double dt)
{
    if (mMonitoring && mMonitor && mValue) {
        const double now = *mTimeStampSource;
        unsigned int first = 0, last = 0;
        // Only a newer time stamp adds a sample, so updates while the clock stands still do not
        // pile up points: stamps 1.0, 1.0, 1.5 give two samples. The first sample is taken without
        // a comparison, as the sequence has no last element yet.
        if (mMonitor->mSeq.GetTimeStampRange(first, last) == 0 || mMonitor->mSeq.GetSample(last).first < now)
            mMonitor->mSeq.Add(typename Monitor::Sample(now, *mValue));
    }
    UpdateText();
    (void)IStatBase::Update(dt);
    return true;
}

template <class T> bool GStatVarCtrl_Number<T>::Draw(IGuiDebugObj* d)
{
    if (!IStatBase::Draw(d)) return false;
    // Only the row's own window is drawn here; a shared plot is drawn by the group that owns it.
    if (mPlotting && mOwnPlot) mOwnPlot->Draw(d);
    return true;
}

template <class T> void GStatVarCtrl_Number<T>::ToggleMonitor(void*)
{
    mMonitoring = !mMonitoring;
    if (mMonitoring) {
        // Without memory the switch falls back to off and the button keeps its off colour.
        if (!EnsureMonitor()) {
            mMonitoring = false;
            return;
        }
        SetToggle(mMonitorButton, true);
        (void)mRow.AddChild(&mPlotButton);
    } else {
        SetToggle(mMonitorButton, false);
        (void)mRow.RemoveChild(&mPlotButton);
    }
}

// Toggles only if needed, so a group can bring rows of mixed state to the same one without
// flipping those already there.
template <class T> void GStatVarCtrl_Number<T>::V_EnableMonitor()
{
    if (!mMonitoring) ToggleMonitor(nullptr);
}

template <class T> void GStatVarCtrl_Number<T>::V_DisableMonitor()
{
    if (mMonitoring) ToggleMonitor(nullptr);
}

// Switching on uses the plot set by a group if there is one, and otherwise opens a window for this
// row alone. Switching off destroys an own window, but only takes the curve out of a shared one.
// The shared plot stays remembered, so a further click puts the curve back into it.
template <class T> void GStatVarCtrl_Number<T>::TogglePlot(void*)
{
    mPlotting = !mPlotting;
    if (mPlotting) {
        if (!EnsureMonitor()) {
            mPlotting = false;
            return;
        }
        if (!mPlot) mOwnPlot = mPlot = NewPlotWindow();
        if (!mPlot) {
            mPlotting = false;
            return;
        }
        mCurve = AddCurve();
        SetToggle(mPlotButton, true);
    } else {
        if (mOwnPlot) {
            DestroyOwnPlot();
        } else if (mPlot && mCurve) {
            (void)mPlot->RemoveCurve(mCurve);
        }
        mCurve = nullptr;
        SetToggle(mPlotButton, false);
    }
}

template <class T> void GStatVarCtrl_Number<T>::V_EnablePlot(CGuiPlot2D* plot)
{
    // Three cases follow: a row not yet plotting joins the given plot, a row with its own window
    // moves over, and a row already in a shared plot stays as it is.
    if (!plot) return;
    if (!mPlotting) {
        mPlot = plot;
        TogglePlot(nullptr);
    } else if (mOwnPlot) {
        // The curve moves from the row's own window into the given plot.
        DestroyOwnPlot();
        mPlot = plot;
        mCurve = AddCurve();
    }
}

template <class T> void GStatVarCtrl_Number<T>::V_DisablePlot()
{
    if (mPlotting) TogglePlot(nullptr);
    // The group deletes its plot right after this call, so the pointer has to be forgotten even
    // when the row was not plotting.
    mPlot = nullptr;
}

// The members are defined in this source file, so each number type needs its instantiation here. A
// new type also needs a row class with its ValueToStr and a branch in the panel's constructor.
template class GStatVarCtrl_Number<int>;
template class GStatVarCtrl_Number<unsigned int>;
template class GStatVarCtrl_Number<float>;
template class GStatVarCtrl_Number<double>;

namespace {
// The format has to match T, since the value goes through a variadic call. With "%5d", 42 is
// padded to five characters; with "%2.6f", 1.5 becomes 1.500000.
template <class T> void FormatValue(const T* value, const char* format, char* buffer, unsigned int size)
{
    if (value)
        std::snprintf(buffer, size, format, *value);
    else
        std::snprintf(buffer, size, "%s", "invalid");
}
} // namespace

void CStatVarCtrl_int32::ValueToStr(char* buffer, unsigned int size) const { FormatValue(mValue, "%5d", buffer, size); }
// Unsigned, so that values of 2^31 and above never read as negative numbers.
void CStatVarCtrl_uint32::ValueToStr(char* buffer, unsigned int size) const
{
    FormatValue(mValue, "%5u", buffer, size);
}
void CStatVarCtrl_float::ValueToStr(char* buffer, unsigned int size) const
{
    FormatValue(mValue, "%2.6f", buffer, size); // widened to double as a variadic argument
}
void CStatVarCtrl_double::ValueToStr(char* buffer, unsigned int size) const
{
    FormatValue(mValue, "%2.6f", buffer, size);
}

// Groups ----------------------------------------------------------------

CStatVarGroupCtrl::CStatVarGroupCtrl(const char* name)
    : mRollButton(name, nullptr), mMonitorButton("<O>", nullptr), mPlotButton("<P>", nullptr),
      mSaveButton("<S>", nullptr)
{
    mRollButton.SetOnClick(dtl::bind_method<&CStatVarGroupCtrl::ToggleRoll>(this));
    mMonitorButton.SetOnClick(dtl::bind_method<&CStatVarGroupCtrl::ToggleMonitor>(this));
    mPlotButton.SetOnClick(dtl::bind_method<&CStatVarGroupCtrl::TogglePlot>(this));
    mSaveButton.SetOnClick(dtl::bind_method<&CStatVarGroupCtrl::Save>(this));
    // Collapsed look; the pressed text keeps the button's white.
    mRollButton.SetColor(kWhite);
    mRollButton.SetTextColor(kBlack);
    SetToggle(mMonitorButton, false);
    SetToggle(mPlotButton, false);
    // The left margin of 20 indents the rows under their header. The body is not linked into the
    // layout yet; ToggleRoll does that.
    mBody.SetMargins(Vec2{20.f, 0.f}, Vec2{0.f, 0.f});
    mBody.SetSpacing(3.f);
    (void)mHeader.AddChild(&mRollButton);
    (void)mHeader.AddChild(&mMonitorButton);
    (void)mLayout.AddChild(&mHeader);
    (void)AddChild(&mLayout);
}

CStatVarGroupCtrl::~CStatVarGroupCtrl()
{
    // The rows first: their curves in the group's plot go with them.
    mBody.RemoveAndDeleteChildren();
    mem::Delete(mOwnPlot);
}

// Groups are statistic controls as well, so a call on an outer group passes down through nested
// ones. It walks mBody directly and thus reaches the rows of a collapsed group too.
template <class F> void CStatVarGroupCtrl::ForEachStat(F f)
{
    // Separator lines are plain texts, not statistic controls.
    for (ICtrl* c = mBody.GetFirstChild(); c; c = c->GetNextSibling())
        if (auto* stat = dynamic_cast<IStatBase*>(c)) f(*stat);
}

bool CStatVarGroupCtrl::Draw(IGuiDebugObj* d)
{
    if (!IStatBase::Draw(d)) return false;
    if (mPlotting && mOwnPlot) mOwnPlot->Draw(d);
    return true;
}

void CStatVarGroupCtrl::ToggleRoll(void*)
{
    // Collapsing unlinks the body from the layout and keeps the rows, with their monitors and
    // curves, alive.
    if (mRolled) {
        (void)mLayout.AddChild(&mBody);
        mRollButton.SetColor(kBlack);
        mRollButton.SetTextColors(kWhite, kWhite);
        mRollButton.SetTextColor(kWhite);
    } else {
        (void)mLayout.RemoveChild(&mBody);
        mRollButton.SetColor(kWhite);
        mRollButton.SetTextColors(kBlack, kBlack);
        mRollButton.SetTextColor(kBlack);
    }
    mRolled = !mRolled;
}

// The plot button is offered only while monitoring is on. The new state is passed to the rows
// whatever state each was in.
void CStatVarGroupCtrl::SetMonitoring(bool on)
{
    mMonitoring = on;
    SetToggle(mMonitorButton, on);
    if (on) {
        (void)mHeader.AddChild(&mPlotButton);
        ForEachStat([](IStatBase& s) { s.V_EnableMonitor(); });
    } else {
        (void)mHeader.RemoveChild(&mPlotButton);
        ForEachStat([](IStatBase& s) { s.V_DisableMonitor(); });
    }
}

void CStatVarGroupCtrl::ToggleMonitor(void*) { SetMonitoring(!mMonitoring); }
void CStatVarGroupCtrl::V_EnableMonitor()
{
    if (!mMonitoring) SetMonitoring(true);
}
void CStatVarGroupCtrl::V_DisableMonitor()
{
    if (mMonitoring) SetMonitoring(false);
}

void CStatVarGroupCtrl::SetPlotting(bool on)
{
    if (on) {
        mOwnPlot = mPlot = NewPlotWindow();
        // Without a plot the group stays off, and no row has been touched yet.
        if (!mPlot) return;
        mPlotting = true;
        ForEachStat([this](IStatBase& s) { s.V_EnablePlot(mPlot); });
    } else {
        mPlotting = false;
        // Rows must let go of the plot before it is deleted below, as each removes its own curve
        // from it.
        ForEachStat([](IStatBase& s) { s.V_DisablePlot(); });
        mem::Delete(mOwnPlot);
        mOwnPlot = mPlot = nullptr;
    }
    SetToggle(mPlotButton, mPlotting);
}

void CStatVarGroupCtrl::TogglePlot(void*) { SetPlotting(!mPlotting); }
// A nested group ignores the plot it is offered and opens its own, so rows are plotted with their
// nearest group.
void CStatVarGroupCtrl::V_EnablePlot(CGuiPlot2D*)
{
    if (!mPlotting) SetPlotting(true);
}
void CStatVarGroupCtrl::V_DisablePlot()
{
    if (mPlotting) SetPlotting(false);
}

// Panel -----------------------------------------------------------------

CStatsMonitorCtrl::CStatsMonitorCtrl(double timeStamp, CPropTable* table, const TRefresh& refresh, bool ownsTable)
    : mTimeStamp(timeStamp), mTable(table), mOwnsTable(ownsTable), mRefresh(refresh)
{
    if (!mTable) return;
    const CPropTableConst& t = *mTable;
    // Entries are taken in table order, and tags decide the nesting. The sequence begin A, x,
    // begin B, y, end, end, z puts x and group B into A, y into B, and z at the top level.
    for (unsigned int i = 0; i < t.GetSize(); ++i) {
        const CPropType* type = t.GetType(i);
        const char* name = t.GetName(i).c_str();
        IStatVarCtrl_Simple* row = nullptr;
        if (IsPropTypeOf<int>(type))
            row = mem::New<CStatVarCtrl_int32>(name, i, &mTimeStamp, ResolveValue<int>(t, i));
        else if (IsPropTypeOf<unsigned int>(type))
            row = mem::New<CStatVarCtrl_uint32>(name, i, &mTimeStamp, ResolveValue<unsigned int>(t, i));
        else if (IsPropTypeOf<float>(type))
            row = mem::New<CStatVarCtrl_float>(name, i, &mTimeStamp, ResolveValue<float>(t, i));
        else if (IsPropTypeOf<double>(type))
            row = mem::New<CStatVarCtrl_double>(name, i, &mTimeStamp, ResolveValue<double>(t, i));
        // mTableRows lists the rows that must be looked up again after a refresh; it does not own
        // them. A row that cannot be listed is dropped, since its value pointer could not be
        // renewed.
        if (row) {
            if (mTableRows.push_back(row))
                Add(row);
            else
                mem::Delete(row);
            continue;
        }
        if (const TSequenceTag* tag = ResolveValue<TSequenceTag>(t, i)) {
            if (tag->mKind == TSequenceTag::eBegin)
                BeginVarGroup(tag->mName.c_str());
            else if (tag->mKind == TSequenceTag::eEnd)
                EndVarGroup(nullptr);
            else if (tag->mKind == TSequenceTag::eSeparator)
                AddSeparator(tag->mName.c_str());
        }
    }
}

CStatsMonitorCtrl::~CStatsMonitorCtrl()
{
    // Rows hold pointers into the table, so they go before it.
    RemoveAndDeleteChildren();
    if (mOwnsTable) mem::Delete(mTable);
}

// Puts a control into the innermost open group, or into the panel itself when none is open. The
// stack only points at groups; their parents own them.
void CStatsMonitorCtrl::Add(ICtrl* ctrl)
{
    if (mGroupStack.size() != 0)
        (void)mGroupStack[mGroupStack.size() - 1]->GetBody().AddChild(ctrl);
    else
        (void)AddChild(ctrl);
}

void CStatsMonitorCtrl::BeginVarGroup(const char* name)
{
    CStatVarGroupCtrl* group = mem::New<CStatVarGroupCtrl>(name);
    if (!group) return;
    Add(group->AsCtrl());
    // Without room on the stack the group stays in place but is not opened.
    (void)mGroupStack.push_back(group);
}

// Closes the innermost group whatever name is passed. An end with no group open is ignored.
void CStatsMonitorCtrl::EndVarGroup(const char*)
{
    if (mGroupStack.size() != 0) mGroupStack.pop_back();
}

void CStatsMonitorCtrl::AddSeparator(const char* name)
{
    if (CStaticTextCtrl* text = mem::New<CStaticTextCtrl>(name)) Add(text);
}

// A control added this way is not in mTableRows, so the panel does not look up its value after a
// refresh.
void CStatsMonitorCtrl::AddVar(IStatBase* var)
{
    if (var) Add(var->AsCtrl());
}

bool CStatsMonitorCtrl::Update(double dt)
{
    if (mTable) {
        // The refresh may change the table and returns the new time stamp. Without a refresh the
        // stamp stays as it was, so monitored rows gain no samples after their first.
        mTimeStamp = mRefresh.empty() ? mTimeStamp : mRefresh(*mTable);
        // The refresh may have grown the table and moved its storage.
        for (unsigned int i = 0; i < mTableRows.size(); ++i) mTableRows[i]->V_Resolve(*mTable);
    }
    (void)CVerticalLayoutCtrl::Update(dt);
    return true;
}

} // namespace qor::vyn::dbg::dsk
