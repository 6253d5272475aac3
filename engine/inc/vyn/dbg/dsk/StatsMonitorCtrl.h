#pragma once
// The statistics monitor panel: the numeric entries of a property table as a
// live list of rows (name, value, "<O>" toggle, and "<P>" while monitoring;
// "<S>" has nothing to save and is not shown), shaped by the table's
// sequence tags into collapsible groups and separator lines.
//
// A monitored row keeps a scrolling history of its value (a push monitor of
// 100 samples) and can plot it, in a window of its own or in its group's
// plot. Toggles are green while off and red while on. A group switches
// monitoring and plotting for every statistic control of its body, nested
// groups included, and gathers its own rows' curves in one plot window.
//
// Values are read in place. The panel resolves every row's value address
// again at each update (after the refresh delegate ran), so rows follow a
// table whose storage moved or grew; an entry that no longer holds the row's
// type shows "invalid" and takes no samples. Controls come from
// vyn::mem::New; main thread only.
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/dbg/GuiPlot2D.h"
#include "vyn/dbg/Monitor.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"

namespace qor {
class CPropTable;
class CPropTableConst;
} // namespace qor

namespace qor::vyn::dbg::dsk {

// A colour derived from the name's CRC: the strongest component gains half of
// the weakest, which becomes 0, and each is then held within [minimum, 1].
// The same name always gives the same colour. `unused` plays no part.
Vec4 GetColorFromName(const char* name, float minimum, float unused, float alpha);

// What a group drives in its body.
class IStatBase : public CFrameLayoutCtrl {
public:
    virtual ICtrl* AsCtrl() = 0;
    virtual void V_EnableMonitor() = 0;
    virtual void V_DisableMonitor() = 0;
    virtual void V_EnablePlot(CGuiPlot2D* plot) = 0;
    virtual void V_DisablePlot() = 0;
    virtual void V_Save() = 0;
};

// A row's name and value labels; the value reads "invalid" until a row type
// formats it.
class IStatVarCtrl_Simple : public IStatBase {
public:
    IStatVarCtrl_Simple(const char* name, unsigned int index, const double* timeStampSource);

    bool Update(double dt) override;
    virtual void ValueToStr(char* buffer, unsigned int size) const;
    // Takes the entry's value address from the table again; null when the
    // entry is gone or holds another type.
    virtual void V_Resolve(const CPropTableConst& table) = 0;

    unsigned int GetIndex() const { return mIndex; }
    const CStaticTextCtrl& GetNameLabel() const { return mNameLabel; }
    const CStaticTextCtrl& GetValueLabel() const { return mValueLabel; }

protected:
    void UpdateText();

    unsigned int mIndex;
    const double* mTimeStampSource;
    CHorizontalLayoutCtrl mRow;
    CStaticTextCtrl mNameLabel;
    CStaticTextCtrl mValueLabel;
};

// A row over a value of type T (int, unsigned int, float, double).
template <class T> class GStatVarCtrl_Number : public IStatVarCtrl_Simple {
public:
    using Monitor = GStatMonitor<T>;

    GStatVarCtrl_Number(const char* name, unsigned int index, const double* timeStampSource, const T* value);
    ~GStatVarCtrl_Number() override;

    // Samples (when monitoring and the time stamp is newer than the newest
    // sample), then formats the value.
    bool Update(double dt) override;
    // The row, then its own plot window while plotting.
    bool Draw(IGuiDebugObj* d) override;
    ICtrl* AsCtrl() override { return this; }
    void V_EnableMonitor() override;
    void V_DisableMonitor() override;
    void V_EnablePlot(CGuiPlot2D* plot) override;
    void V_DisablePlot() override;
    void V_Save() override {}
    void V_Resolve(const CPropTableConst& table) override;

    void ToggleMonitor(void*);
    void TogglePlot(void*);
    void Save(void*) {}

    bool IsMonitoring() const { return mMonitoring; }
    bool IsPlotting() const { return mPlotting; }
    const Monitor* GetMonitor() const { return mMonitor; }
    CGuiPlot2D* GetPlot() const { return mPlot; }
    CGuiPlot2D* GetOwnPlot() const { return mOwnPlot; }
    const CButtonCtrl& GetMonitorButton() const { return mMonitorButton; }
    const CButtonCtrl& GetPlotButton() const { return mPlotButton; }

protected:
    // The monitor, made on first need; false when memory ran out.
    bool EnsureMonitor();
    void DestroyOwnPlot();
    // The row's curve in mPlot, coloured from its name.
    CGuiPlot2D::TCurveDesc* AddCurve();

    const T* mValue;
    bool mMonitoring = false;
    bool mPlotting = false;
    CButtonCtrl mMonitorButton;
    CButtonCtrl mPlotButton;
    CButtonCtrl mSaveButton;
    Monitor* mMonitor = nullptr;
    CGuiPlot2D* mPlot = nullptr;
    CGuiPlot2D* mOwnPlot = nullptr;
    // The row's own curve in mPlot: removed by itself, never by name, so that
    // rows of equal names in one plot keep their own curves.
    CGuiPlot2D::TCurveDesc* mCurve = nullptr;
};

class CStatVarCtrl_int32 : public GStatVarCtrl_Number<int> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    void ValueToStr(char* buffer, unsigned int size) const override;
};
class CStatVarCtrl_uint32 : public GStatVarCtrl_Number<unsigned int> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    void ValueToStr(char* buffer, unsigned int size) const override;
};
class CStatVarCtrl_float : public GStatVarCtrl_Number<float> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    void ValueToStr(char* buffer, unsigned int size) const override;
};
class CStatVarCtrl_double : public GStatVarCtrl_Number<double> {
public:
    using GStatVarCtrl_Number::GStatVarCtrl_Number;
    void ValueToStr(char* buffer, unsigned int size) const override;
};

// A collapsible group: a header (roll button with the group's name, "<O>",
// and while monitoring "<P>") over a body that is attached only
// while the group is expanded. The body's controls belong to the group.
class CStatVarGroupCtrl : public IStatBase {
public:
    explicit CStatVarGroupCtrl(const char* name);
    ~CStatVarGroupCtrl() override;

    bool Draw(IGuiDebugObj* d) override;
    ICtrl* AsCtrl() override { return this; }
    void V_EnableMonitor() override;
    void V_DisableMonitor() override;
    // The argument is not used: a group plots into a window of its own.
    void V_EnablePlot(CGuiPlot2D* plot) override;
    void V_DisablePlot() override;
    void V_Save() override {}

    void ToggleRoll(void*);
    void ToggleMonitor(void*);
    void TogglePlot(void*);
    void Save(void*) {}

    CVerticalLayoutCtrl& GetBody() { return mBody; }
    bool IsRolled() const { return mRolled; }
    bool IsMonitoring() const { return mMonitoring; }
    bool IsPlotting() const { return mPlotting; }
    CGuiPlot2D* GetOwnPlot() const { return mOwnPlot; }
    const CButtonCtrl& GetRollButton() const { return mRollButton; }

private:
    void SetMonitoring(bool on);
    void SetPlotting(bool on);
    template <class F> void ForEachStat(F f);

    bool mRolled = true;
    bool mMonitoring = false;
    bool mPlotting = false;
    CGuiPlot2D* mPlot = nullptr;
    CGuiPlot2D* mOwnPlot = nullptr;
    CVerticalLayoutCtrl mLayout;
    CButtonCtrl mRollButton;
    CButtonCtrl mMonitorButton;
    CButtonCtrl mPlotButton;
    CButtonCtrl mSaveButton;
    CHorizontalLayoutCtrl mHeader;
    CVerticalLayoutCtrl mBody;
};

class CStatsMonitorCtrl : public CVerticalLayoutCtrl {
public:
    using TRefresh = ::qor::dtl::delegate<double(::qor::CPropTable&)>;

    // Builds a row for every int, unsigned int, float and double entry
    // (direct or pointer), groups and separators from the sequence tags, and
    // skips other entries. A null table gives an empty panel whose refresh is
    // never called. With ownsTable the panel destroys the table (made with
    // vyn::mem::New) when it is destroyed.
    CStatsMonitorCtrl(double timeStamp, ::qor::CPropTable* table, const TRefresh& refresh, bool ownsTable);
    ~CStatsMonitorCtrl() override;

    void BeginVarGroup(const char* name);
    // Closes the current group; nothing without one. The name is not used.
    void EndVarGroup(const char* name);
    void AddSeparator(const char* name);
    void AddVar(IStatBase* var);

    // Refreshes the table and takes the time stamp, resolves the rows' value
    // addresses, then updates the rows; true.
    bool Update(double dt) override;

    double GetTimeStamp() const { return mTimeStamp; }
    ::qor::CPropTable* GetPropTable() const { return mTable; }

private:
    void Add(ICtrl* ctrl);

    double mTimeStamp;
    ::qor::CPropTable* mTable;
    bool mOwnsTable;
    TRefresh mRefresh;
    ::qor::dtl::svector<CStatVarGroupCtrl*> mGroupStack;
    ::qor::dtl::svector<IStatVarCtrl_Simple*> mTableRows; // rows made from the table, resolved each update
};

} // namespace qor::vyn::dbg::dsk
