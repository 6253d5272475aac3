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
// The rest of the control (creation from resources, the per-frame step,
// geometry, input, drawing) builds on this store. Main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "gal/Color.h"
#include "gui/base/GuiPropAnimation.h"
#include "gui/game/GameDataQuery.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
}

namespace qor::gui {

class CGameDataManager;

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

    CControl() = default;
    virtual ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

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
    // The counting pass, the table reserved once, then the registration
    // pass: afterwards every property holds its default.
    void BuildPropertyTable();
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
    impl::CGuiPropAnimation* GetAnimation(unsigned handle);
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
    unsigned GetMaskPropertyHandle(unsigned handle, unsigned long long mask) const;

    // The text of `key` in the current language: the translation provider
    // registered in the control's game-data manager, when there is one and
    // it has a non-empty text; otherwise the key itself.
    TextId _GetText(const char* key) const;

    // The value-change counter of the table.
    std::uint32_t GetValueCounter() const;

    // ---- Fields -----------------------------------------------------------------
    CPropTable mProperties;
    std::uint32_t mPropertiesSize = 0;
    bool mCountingProperties = false;
    dtl::vector<impl::CGuiPropAnimation> mAnimations;
    unsigned long long mAnimatedMask = 0;
    dtl::vector<CGameDataQuery> mDataSources;
    unsigned long long mBoundMask = 0;
    CGameDataManager* mGameDataManager = nullptr; // not owned

private:
    // The entry's value when it holds a T (either kind), else null.
    template <class T>
    const T* ValueOf(unsigned handle) const;
    // The entry's value for writing (marks it modified) when it holds a T.
    template <class T>
    T* WritableValueOf(unsigned handle);
    void CountChange();
    const CGameDataQuery* QueryOf(unsigned handle) const;
    CGameDataQuery* QueryOf(unsigned handle);
};

extern template void CControl::RegisterProperty<float>(unsigned, const StrId&, const float&, bool, ECurveType, int);
extern template void CControl::RegisterProperty<bool>(unsigned, const StrId&, const bool&, bool, ECurveType, int);
extern template void CControl::RegisterProperty<gal::TColor>(unsigned, const StrId&, const gal::TColor&, bool,
                                                             ECurveType, int);
extern template void CControl::RegisterProperty<CControl::StrId>(unsigned, const StrId&, const StrId&, bool,
                                                                 ECurveType, int);
extern template void CControl::RegisterProperty<CControl::TextId>(unsigned, const StrId&, const TextId&, bool,
                                                                  ECurveType, int);

} // namespace qor::gui
