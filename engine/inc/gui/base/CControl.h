#pragma once
// The base of every GUI control: here, its property store. A control keeps
// its whole state in a property table of named, typed values that each
// control class registers in a fixed order, so that a property is addressed
// by its handle, its position in the table. The thirteen base properties
// take handles 0 to 12; each widget registers its own from 13 on.
//
// On top of the table a real property may be animated (its shown value
// glides to the stored one, GuiPropAnimation.h) and any property may be
// bound to game data (its value then comes from a query, GameDataQuery.h).
// Handles from 64 on can be neither. The animations and the queries are
// kept in handle order, one per set bit of a 64-bit mask.
//
// Value types: real (float), bool, colour (gal::TColor), StrId (a
// case-insensitive interned string: names, ids, file names) and TextId (a
// case-sensitive interned string: texts shown to the player).
//
// Getters never fail: a handle past the table, or an entry of another type,
// gives the getter's zero value. Setters check the entry's type and write
// nothing into an entry of another type. Every write marks the entry
// modified and counts one change in the table's value counter.
//
// Around the store the base control adds its creation from a resource
// dictionary (property values, animations, data sources and the
// "offscreen" and "background" value sets), the per-frame step that
// refreshes its canvas section only when something changed, geometry,
// focus, touch with its click rule, and drawing into a canvas. A control
// reaches its layout through IControlLayout. Main thread only.
#include <bit>
#include <cstdint>
#include <cstring>

#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gui/base/GuiPropAnimation.h"
#include "gui/game/GameDataQuery.h"
#include "numeric/vector.h"
#include "res/resFileId.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
}
// The application framework's key codes (vyn/InputEvents.h), which the
// GUI library does not link: declared by their type alone.
namespace qor::vyn::input {
enum EKeyCode : std::uint32_t;
}

namespace qor::gui {

class CGameDataManager;
// Built by the GUI context, canvas and layout work; the control factory is
// ControlFactory.h. Only pointers are kept here.
class CContext;
class CCanvas;
class IControlLayout;
class CControlFactory;
class CControlDefaults;
struct TControlDefaults;

// How a spring of a layout stretches; kept as a real in "hspring" and
// "vspring".
enum ESpringType : int {
    eSpringHard = 0,
    eSpringSoft = 1,
};

// The type word of a property definition: "TReal", "StrId", "TextId", or
// "Unknown" for every other type (booleans and colours included).
const char* GetPropertyTypeAsStr(const CPropDef& definition);
// The value of a number node as a real (0 for any other node).
float AsReal(const res::CResLock& node);

class CControl {
public:
    using StrId = vyn::HashString<vyn::CHStrMgrNS>;
    using TextId = vyn::HashString<vyn::CHStrMgrCS>;

    static constexpr unsigned kNoProperty = 0xF0DEAD;
    // Masks have one bit per handle.
    static constexpr unsigned kMaxMaskedHandles = 64;

    enum EBaseProperty : unsigned {
        ePropName = 0,
        ePropType,
        ePropX,
        ePropY,
        ePropWidth,
        ePropHeight,
        ePropVSpring,
        ePropHSpring,
        ePropAlpha,
        ePropFocusable,
        ePropOmniFocus,
        ePropFocused,
        ePropCenterHotspot,
        eBasePropertyCount,
    };

    // One entry of a value set: the set's value minus the property's value
    // when the set was loaded, and whether it is currently added.
    struct TPropertyValues {
        std::uint32_t mProperty = 0;
        float mDelta = 0.0f;
        bool mApplied = false;
    };
    CControl() = default;
    virtual ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // ---- Creation ---------------------------------------------------------------
    // A control of the type named by the resource's "type" id, from the
    // factory (ControlFactory.h), given the canvas and layout and initialised
    // from the resource. Null when the factory knows no such type, or for a
    // null factory. The caller owns the control.
    [[nodiscard]] static CControl* Create(const res::CResLock& resource, CCanvas* canvas, CContext* context,
                                          CGameDataManager* gameDataManager, IControlLayout* layout,
                                          CControlFactory* factory);
    // Keeps the context and the game-data manager, registers the properties
    // (counting pass, then the table), runs DefaultValues, and when the
    // resource is a dictionary loads it and reads the bound values. Any
    // other resource leaves the registered defaults. Widgets call this first.
    virtual void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) = 0;
    // Computed defaults of a widget; nothing here.
    virtual void DefaultValues() {}
    // The widget's class name, such as "CDock".
    virtual const char* GetClassName() const = 0;

    // Every property from the entry of its name, then the "animation",
    // "datasources", "offscreen" and "background" dictionaries. Keys that
    // name nothing, and values of a kind the property does not take, are
    // ignored.
    void LoadFromResource(const res::CResLock& dictionary);
    // One property's value from its node, read by the property's type (an
    // empty node changes nothing).
    void LoadValue(unsigned handle, const res::CResLock& node);
    // LoadFromResource through the names of the class's kept defaults; false
    // (nothing loaded) when more properties match than it can hold.
    bool LoadNamedValues(const res::CResLock& dictionary, const void* const* keys, std::uint32_t pairs);
    // Property name to [ curve-id duration-ms ]: "linear" and "bezier" add
    // or change the real property's animation, another id removes it.
    // Entries naming no real property, or whose duration is missing, are
    // skipped.
    void LoadAnimationsFromResource(const res::CResLock& dictionary);
    // Property name to a query description (an array): each named property
    // (below handle 64) is bound, then its query is filled by the game-data
    // manager; an animated property rests at the bound value.
    void LoadDataSourcesFromResource(const res::CResLock& dictionary);
    // Property name to a number: appended as the number minus the
    // property's current value. Names of no property are skipped.
    void LoadPropertyValuesFromResource(const res::CResLock& dictionary, dtl::vector<TPropertyValues>& values);

    // ---- Value sets ------------------------------------------------------------------
    // Adds every delta (corrected by _FixDelta) to its property and marks it
    // applied; a second call adds them again.
    void SetValues(dtl::vector<TPropertyValues>& values, bool immediate);
    // Takes off exactly what SetValues added, for applied entries only;
    // Update once when any was.
    void RestoreValues(dtl::vector<TPropertyValues>& values, bool immediate);
    void OffScreen(bool immediate) { SetValues(mOffScreenValues, immediate); }
    void OnScreen(bool immediate) { RestoreValues(mOffScreenValues, immediate); }
    void Background(bool immediate) { SetValues(mBackgroundValues, immediate); }
    void Foreground(bool immediate) { RestoreValues(mBackgroundValues, immediate); }
    // A move in "x" or "y" lengthened, in its own direction (a zero delta
    // counts as positive), by the layout's extra width or height over its
    // configuration; other properties: the delta itself.
    float _FixDelta(unsigned property, float delta) const;

    // ---- Frame -----------------------------------------------------------------------------
    // Bound values, then animations advanced to `time` (ms); the section is
    // refreshed (Update) when either moved, the table changed since the last
    // refresh, or mRedrawRequested is set.
    virtual void OnRender(int time);
    // Re-reads the queries whose provider stamp grew past the newest seen;
    // their animated properties glide to the new values. True when any did.
    bool UpdateDynamicProperties();
    // Resizes the control's own section to its shown rectangle and redraws
    // into it; nothing without a section.
    void Update();
    // Draws the control into a sub-section of `canvas` at `offset` plus its
    // shown position, clipped to its shown size. Nothing when the section
    // cannot be opened.
    void Draw(CCanvas* canvas, GVec2<float> offset);
    // The widget draws itself into `canvas`.
    virtual void Redraw(CCanvas* canvas) = 0;
    virtual void OnTick() {}
    virtual void MoveDown() {}
    virtual void SendToBack() {}

    // ---- Input (coordinates relative to the shown position) -----------------------------------
    // True when the control takes the event.
    virtual bool OnKeyPress(vyn::input::EKeyCode) { return false; }
    virtual bool OnKeyRelease(vyn::input::EKeyCode) { return false; }
    virtual bool OnChar(unsigned) { return false; }
    // Records the press and touch position; true.
    virtual bool OnMousePress(int x, int y);
    // A release within the control grown on every side by its smaller shown
    // side is a click: OnMouseClick with the press position clamped into
    // the control. Otherwise false.
    virtual bool OnMouseRelease(int x, int y);
    // Records the touch position; true.
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnMouseDrag(int, int) { return false; }
    virtual bool OnMouseClick(int, int) { return false; }

    // ---- Geometry and state ---------------------------------------------------------------
    // Logical values: the binding, else the table.
    GVec2<float> GetPosition() const;
    GVec2<float> GetSize() const;
    // Shown values: the animation first. With "center_hotspot" the position
    // names the centre, so half the shown size is taken off.
    GVec2<float> GetVisiblePosition() const;
    GVec2<float> GetVisibleSize() const;
    void SetPosition(const GVec2<float>& position, bool immediate);
    void SetSize(const GVec2<float>& size, bool immediate);
    // SetPosition / SetSize with a new value along one axis and the other
    // axis at its logical value, without reading or setting that value when
    // setting it again would change nothing (the spring solver moves every
    // control along one axis at a time).
    void SetPositionAlong(bool vertical, float value, bool immediate);
    void SetSizeAlong(bool vertical, float value, bool immediate);
    // Any of x, y, width and height bound to a data source.
    bool _IsGeometryBound() const { return (mBoundMask >> ePropX) & 0xFu; }
    // moves[k] immediate unbound SetPositionAlong (k 0, 1) or SetSizeAlong
    // (k 2, 3) calls along x, y, width or height, the last of them setting
    // value[k], made in one pass: the same values, animations, marks and
    // change count, whatever their order. Only for controls whose geometry
    // is unbound.
    void _SetFrameAtOnce(const float value[4], const std::uint32_t moves[4]);
    // The spring reals truncated (a value beyond the integers reads as hard).
    ESpringType GetHSpringType() const;
    ESpringType GetVSpringType() const;
    void SetHSpringType(ESpringType type);
    void SetVSpringType(ESpringType type);
    StrId GetName() const { return GetPropertyStrId(ePropName); }
    // Writes "focused" in the table (a binding of it is not told).
    void Focus() { SetPropertyBool(ePropFocused, true); }
    void Blur() { SetPropertyBool(ePropFocused, false); }
    bool IsFocused() const { return GetPropertyBool(ePropFocused); }
    bool IsFocusable() const { return GetPropertyBool(ePropFocusable); }
    bool HasOmniFocus() const { return GetPropertyBool(ePropOmniFocus); }
    // Every animation at its target (exact comparison).
    bool IsAnimationFinished() const;
    // The control's layout raises `action`, or is shifted by (x, y) pixels;
    // nothing for a control without a layout.
    void RaiseLayoutAction(const StrId& action) const;
    void OffsetLayout(int x, int y) const;

    // Registers the base properties (handles 0 to 12); a widget calls this
    // first, then registers its own in handle order.
    virtual void RegisterProperties() = 0;

    // ---- Registration -----------------------------------------------------
    // One property at `handle` (the next position: callers register in
    // order). During the counting pass only its size is counted. A real
    // property that is animated gets an animation resting at the default
    // (handles below 64 only). A handle that is not the next position is
    // refused (nothing registered) so that handles always equal positions.
    template <class T>
    void RegisterProperty(unsigned handle, const StrId& name, const T& value, bool animated = false,
                          ECurveType curve = eCurveBezier, int duration = 1000);
    // Afterwards every property holds its default: copied from the defaults
    // kept for the control's class when there are some, else registered
    // (RegisterAllProperties) and kept for the next control of the class.
    void BuildPropertyTable();
    // The counting pass, the table reserved once, then the registration pass.
    void RegisterAllProperties();
    std::uint32_t GetPropertiesSize() const { return mPropertiesSize; }
    unsigned GetPropertyCount() const { return mProperties.GetSize(); }
    const CPropTable& GetProperties() const { return mProperties; }

    // ---- Getters (binding first where the type has one, then the table) ----
    bool GetPropertyBool(unsigned handle) const;
    float GetPropertyTReal(unsigned handle) const;
    gal::TColor GetPropertyTColor(unsigned handle) const;
    StrId GetPropertyStrId(unsigned handle) const;
    TextId GetPropertyTextId(unsigned handle) const;
    // The shown values: a real's animation before all else; a colour with
    // its alpha multiplied by the shown "alpha"; a text translated unless it
    // comes from a binding.
    float GetVisiblePropertyTReal(unsigned handle) const;
    gal::TColor GetVisiblePropertyTColor(unsigned handle) const;
    TextId GetVisiblePropertyTextId(unsigned handle) const;

    // ---- Setters ------------------------------------------------------------
    void SetPropertyBool(unsigned handle, const bool& value);
    void SetPropertyTColor(unsigned handle, const gal::TColor& value);
    // Writes the value (unless not immediate and equal), hands it to the
    // binding, then moves the animation to the target (the binding's answer
    // when bound): at once when immediate, else over its duration.
    void SetPropertyTReal(unsigned handle, const float& value, bool immediate);
    // The shown value of an animated property at once (table and binding
    // untouched); a property without animation is set as SetPropertyTReal.
    void SetVisiblePropertyTReal(unsigned handle, const float& value);
    // StrId: the binding first, then the table. TextId: the table first,
    // then the binding.
    void SetPropertyStrId(unsigned handle, const StrId& value);
    void SetPropertyTextId(unsigned handle, const TextId& value);
    // The value of a resource node, by the node's kind: numbers go to a real
    // property; a string, an id or a file id (its full name) to a StrId or
    // TextId property, interned the way the property keeps texts. An empty
    // node, containers, calls and references change nothing.
    void SetProperty(unsigned handle, const res::CResLock& node, bool immediate);

    // ---- Animation and binding ------------------------------------------------
    // Curve eCurveNone removes the property's animation; another curve
    // changes it, or adds one resting at the property's value (the binding's
    // when bound).
    void SetAnimatedPropertyParameters(unsigned handle, ECurveType curve, int duration);
    bool IsAnimated(unsigned handle) const { return handle < kMaxMaskedHandles && (mAnimatedMask >> handle) & 1u; }
    bool IsBound(unsigned handle) const { return handle < kMaxMaskedHandles && (mBoundMask >> handle) & 1u; }
    // The animation of an animated property, else null.
    impl::CGuiPropAnimation* GetAnimation(unsigned handle)
    {
        return IsAnimated(handle) ? &mAnimations[GetMaskPropertyHandle(handle, mAnimatedMask)] : nullptr;
    }
    // An empty query for the property (replacing the one it had), for the
    // caller to bind with CGameDataManager::CreateQuery. Null for a handle
    // past the table or from 64 on.
    CGameDataQuery* AddDataSource(unsigned handle);

    // ---- Handles ------------------------------------------------------------------
    // The first property of that name, or kNoProperty.
    unsigned FindPropertyHandle(const StrId& name) const;
    // The handle of the set bit at `position` counted from bit 0; 64 when
    // the mask has no more set bits.
    unsigned GetPropertyHandleFromMask(unsigned position, unsigned long long mask) const;
    // The number of set bits of `mask` below bit `handle`.
    unsigned GetMaskPropertyHandle(unsigned handle, unsigned long long mask) const
    {
        if (handle == 0) return 0;
        const unsigned long long below = handle >= kMaxMaskedHandles ? mask : mask & ((1ull << handle) - 1);
        return static_cast<unsigned>(std::popcount(below));
    }

    // The text of `key` in the current language: the translation provider
    // registered in the control's game-data manager, when there is one and
    // it has a non-empty text; otherwise the key itself.
    TextId _GetText(const char* key) const;

    // The value-change counter of the table (inline: every frame of every
    // control reads it).
    std::uint32_t GetValueCounter() const
    {
        const TPropTableImp* imp = mProperties.GetImp();
        return imp ? imp->mValueCounter : 0u;
    }

    // GetVisiblePosition and GetVisibleSize together, each value read once.
    void _GetShownFrame(GVec2<float>& position, GVec2<float>& size) const;
    // GetVisiblePropertyTReal for x, y, width or height: their animations
    // sit among the first six handles, so where one is kept is counted from
    // a small table instead of over the whole mask.
    float _ShownGeometry(unsigned handle) const
    {
        if (!((mAnimatedMask >> handle) & 1u)) return GetPropertyTReal(handle);
        return mAnimations[_GeometryAnimationIndex(handle)].Value();
    }
    // GetAnimation for x, y, width or height, counted the same way.
    impl::CGuiPropAnimation* _GeometryAnimation(unsigned handle)
    {
        return (mAnimatedMask >> handle) & 1u ? &mAnimations[_GeometryAnimationIndex(handle)] : nullptr;
    }
    unsigned _GeometryAnimationIndex(unsigned handle) const
    {
        return kBitsBelow[static_cast<unsigned>(mAnimatedMask) & ((1u << handle) - 1u)];
    }
    // Set bits of each 5-bit mask.
    static constexpr unsigned char kBitsBelow[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                                     1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};

    // ---- Fields -----------------------------------------------------------------
    // What every frame reads (the table, the section, the redraw request, the
    // animations, the masks and the version drawn) comes first, so that a
    // frame reaches few lines of each control.
    CPropTable mProperties;
    std::uint32_t mPropertiesSize = 0;
    bool mCountingProperties = false;
    bool mRedrawRequested = false;
    CCanvas* mCanvas = nullptr; // not owned; null without a section of its own
    dtl::vector<impl::CGuiPropAnimation> mAnimations;
    unsigned long long mAnimatedMask = 0;
    dtl::vector<CGameDataQuery> mDataSources;
    unsigned long long mBoundMask = 0;
    CGameDataManager* mGameDataManager = nullptr; // not owned
    std::uint32_t mLastTableVersion = 0;
    // SetPropertyTReal(handle, its logical value, immediate) for the axis a
    // one-axis move leaves alone.
    void _SetAgain(unsigned handle, bool immediate);
    void _SetAlong(unsigned along, unsigned other, float value, bool immediate);
    // _SetAlong when neither axis is bound: both writes in one pass (x, y,
    // width and height only).
    void _SetAlongUnbound(unsigned along, unsigned other, float value, bool immediate);
    std::int32_t mLastDataTimeStamp = 0;
    dtl::vector<TPropertyValues> mBackgroundValues;
    dtl::vector<TPropertyValues> mOffScreenValues;
    GVec2<float> mMousePosition{0.0f, 0.0f};
    GVec2<float> mPressPosition{0.0f, 0.0f};
    CContext* mContext = nullptr;      // not owned
    IControlLayout* mLayout = nullptr; // not owned
    // Where the defaults of this control's class are kept (its factory's
    // store); null builds the table the long way every time.
    CControlDefaults* mDefaults = nullptr; // not owned
    // The kept defaults this control's table was copied from (same entries,
    // same order): their index and names answer the control's searches by
    // name.
    const TControlDefaults* mShape = nullptr; // not owned

private:
    // The entry's value when it holds a T (either kind), else null. Inline,
    // with one look-up of the entry's type for the check and the value:
    // controls read and write their properties many times a frame.
    template <class T> const T* ValueOf(unsigned handle) const
    {
        return static_cast<const T*>(_ValueOf(handle, &CPropTypeBuilder<T>::Get()));
    }
    // The entry's value for writing (marks it modified) when it holds a T.
    template <class T> T* WritableValueOf(unsigned handle)
    {
        void* value = _ValueOf(handle, &CPropTypeBuilder<T>::Get());
        if (value) mProperties.GetImp()->mTable.mRaw.entry(handle)->mFlags = 1;
        return static_cast<T*>(value);
    }
    // A value that ValueOf found, for writing: marks its entry modified, as
    // WritableValueOf does, without looking the entry up again.
    template <class T> T* Writable(unsigned handle, const T* found)
    {
        mProperties.GetImp()->mTable.mRaw.entry(handle)->mFlags = 1;
        return const_cast<T*>(found);
    }
    // The value of entry `handle` when its type is built by `builder`.
    void* _ValueOf(unsigned handle, const CPropTypeBuilderBase* builder) const
    {
        const TPropTableImp* imp = mProperties.GetImp();
        if (!imp) return nullptr;
        return _ValueIn(imp->mTable.mRaw, handle, builder);
    }
    // _ValueOf in a table already in hand, for callers that reach several
    // entries of it.
    static void* _ValueIn(const ptable_raw& raw, unsigned handle, const CPropTypeBuilderBase* builder)
    {
        const CPropType* type = raw.type(handle); // null past the entries
        if (!type || type->mBuilder != builder) return nullptr;
        unsigned char* slot = raw.slot(handle);
        if (type->mKind != CPropType::ePointer) return slot;
        void* variable;
        std::memcpy(&variable, slot, sizeof variable);
        return variable;
    }
    void CountChange();
    const CGameDataQuery* QueryOf(unsigned handle) const;
    CGameDataQuery* QueryOf(unsigned handle);
};

extern template void CControl::RegisterProperty<float>(unsigned, const StrId&, const float&, bool, ECurveType, int);
extern template void CControl::RegisterProperty<bool>(unsigned, const StrId&, const bool&, bool, ECurveType, int);
extern template void CControl::RegisterProperty<gal::TColor>(unsigned, const StrId&, const gal::TColor&, bool,
                                                             ECurveType, int);
extern template void CControl::RegisterProperty<CControl::StrId>(unsigned, const StrId&, const StrId&, bool, ECurveType,
                                                                 int);
extern template void CControl::RegisterProperty<CControl::TextId>(unsigned, const StrId&, const TextId&, bool,
                                                                  ECurveType, int);

} // namespace qor::gui
