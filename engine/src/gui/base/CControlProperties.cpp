// The property store of the base control: registration, typed access,
// animation parameters and data sources.

#include "gui/base/CControl.h"

#include <typeinfo>

#include <type_traits>

#include "gui/base/ControlDefaults.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Translate.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"

namespace qor::gui {

namespace {

using StrId = CControl::StrId;
using TextId = CControl::TextId;

unsigned long long Bit(unsigned handle) { return 1ull << handle; }

// The table of one control built in one insertion: the counting pass
// records each definition a registration would append, the table takes them
// all with their types' defaults at once, and the second pass writes each
// registered default into its slot. Appending one entry at a time moves
// every value before it, which made a table's building quadratic in its
// size. Building is main-thread work; a registration finds the record of
// the control it builds, and a building nested in another keeps its own.
struct TTableBuild {
    static constexpr std::uint32_t kMaxDefs = 128;
    const CControl* mControl = nullptr;
    std::uint32_t mBase = 0;  // entries the table held before
    std::uint32_t mCount = 0; // definitions recorded
    bool mOverflow = false;   // more than kMaxDefs: the entry-by-entry way
    bool mFilling = false;    // the second pass, over the inserted defaults
    std::uint32_t mCursor = 0;
    std::uint32_t mAnimated = 0; // animations the registration will add
    CPropDef mDefs[kMaxDefs];
};
TTableBuild* sBuild = nullptr;

} // namespace

const char* GetPropertyTypeAsStr(const CPropDef& definition)
{
    const CPropType* type = definition.GetType();
    if (IsPropTypeOf<float>(type)) return "TReal";
    if (IsPropTypeOf<StrId>(type)) return "StrId";
    if (IsPropTypeOf<TextId>(type)) return "TextId";
    return "Unknown";
}

float AsReal(const res::CResLock& node)
{
    switch (node.GetType()) {
    case res::eUnsigned:
    case res::eInt:
    case res::eFloat: return node.AsFloat(0.0f);
    default: return 0.0f;
    }
}

CControl::~CControl() = default;

// ---- Registration ------------------------------------------------------------------

void CControl::RegisterProperties()
{
    RegisterProperty(ePropName, gid_name, StrId());
    RegisterProperty(ePropType, gid_type, StrId());
    RegisterProperty(ePropX, gid_x, 0.0f, true, eCurveBezier, 350);
    RegisterProperty(ePropY, gid_y, 0.0f, true, eCurveBezier, 350);
    RegisterProperty(ePropWidth, gid_width, 0.0f, true, eCurveBezier, 500);
    RegisterProperty(ePropHeight, gid_height, 0.0f, true, eCurveBezier, 500);
    RegisterProperty(ePropVSpring, gid_vspring, 0.0f);
    RegisterProperty(ePropHSpring, gid_hspring, 0.0f);
    RegisterProperty(ePropAlpha, gid_alpha, 1.0f, true, eCurveBezier, 350);
    RegisterProperty(ePropFocusable, gid_focusable, false);
    RegisterProperty(ePropOmniFocus, gid_omnifocus, false);
    RegisterProperty(ePropFocused, gid_focused, false);
    RegisterProperty(ePropCenterHotspot, gid_center_hotspot, false);
}

template <class T>
void CControl::RegisterProperty(unsigned handle, const StrId& name, const T& value, bool animated, ECurveType curve,
                                int duration)
{
    TTableBuild* build = sBuild && sBuild->mControl == this ? sBuild : nullptr;
    if (mCountingProperties) {
        // A value slot and its share of the entry.
        mPropertiesSize += sizeof(T) + 4;
        // What the entry-by-entry registration would append: a handle at the
        // next position with a definition to be had.
        if (build && handle == build->mBase + build->mCount) {
            if (build->mCount == TTableBuild::kMaxDefs) {
                build->mOverflow = true;
                return;
            }
            const CPropDef def(name, PropTypeOf<T>());
            if (def.IsEmpty()) return;
            build->mDefs[build->mCount++] = def;
            if (std::is_same_v<T, float> && animated && handle < kMaxMaskedHandles) ++build->mAnimated;
        }
        return;
    }
    if (build && build->mFilling) {
        // The same calls in the same order: those the counting pass recorded
        // find their entry, holding the type's default.
        if (handle != build->mCursor || handle >= mProperties.GetSize()) return;
        ++build->mCursor;
        T* slot = mProperties.GetPTable()->mRaw.type(handle) == PropTypeOf<T>()
                      ? static_cast<T*>(mProperties.GetPTable()->mRaw.value(handle))
                      : nullptr;
        if (!slot) return;
        *slot = value;
    } else {
        if (handle != mProperties.GetSize() || !mProperties.MakeImp()) return;
        if (mProperties.Add(name, value) == ptable_raw::INVALID_PROPERTY) return;
    }
    if constexpr (std::is_same_v<T, float>) {
        if (animated && handle < kMaxMaskedHandles) {
            const unsigned at = GetMaskPropertyHandle(handle, mAnimatedMask);
            if (mAnimations.insert(mAnimations.begin() + at, impl::CGuiPropAnimation(value, curve, duration)))
                mAnimatedMask |= Bit(handle);
        }
    } else {
        (void)animated;
        (void)curve;
        (void)duration;
    }
}

template void CControl::RegisterProperty<float>(unsigned, const StrId&, const float&, bool, ECurveType, int);
template void CControl::RegisterProperty<bool>(unsigned, const StrId&, const bool&, bool, ECurveType, int);
template void CControl::RegisterProperty<gal::TColor>(unsigned, const StrId&, const gal::TColor&, bool, ECurveType,
                                                      int);
template void CControl::RegisterProperty<StrId>(unsigned, const StrId&, const StrId&, bool, ECurveType, int);
template void CControl::RegisterProperty<TextId>(unsigned, const StrId&, const TextId&, bool, ECurveType, int);

void CControl::BuildPropertyTable()
{
    // Only a control with nothing registered yet takes or gives its class's
    // defaults.
    const bool fresh = mProperties.GetSize() == 0 && mAnimations.empty() && mAnimatedMask == 0;
    if (mDefaults && fresh) {
        if (const CControlDefaults::TDefaults* kept = mDefaults->Find(typeid(*this))) {
            if (mProperties.MakeImp() && mProperties.GetPTable()->assign(kept->mTable.GetImp()->mTable) &&
                mAnimations.copy_from(kept->mAnimations)) {
                mAnimatedMask = kept->mAnimatedMask;
                mPropertiesSize = kept->mPropertiesSize;
                mShape = kept;
                return;
            }
            // Out of memory: the long way, from nothing.
            mProperties = CPropTable();
            mAnimations.clear();
        }
    }
    RegisterAllProperties();
    if (mDefaults && fresh)
        (void)mDefaults->Keep(typeid(*this), mProperties, mAnimations, mAnimatedMask, mPropertiesSize);
}

void CControl::RegisterAllProperties()
{
    TTableBuild build;
    build.mControl = this;
    build.mBase = mProperties.GetSize();
    TTableBuild* const outer = sBuild;
    sBuild = &build;
    mPropertiesSize = 0;
    mCountingProperties = true;
    RegisterProperties();
    mCountingProperties = false;
    if (!build.mOverflow && build.mCount > 0 &&
        mProperties.AddDefaults(build.mDefs, build.mCount) != ptable_raw::INVALID_PROPERTY) {
        build.mFilling = true;
        build.mCursor = build.mBase;
        // The animations go in one allocation too (a hint).
        (void)mAnimations.reserve(mAnimations.size() + build.mAnimated);
    } else {
        // Entry by entry, the table reserved once from the counted total (a
        // hint: it grows past it when needed).
        sBuild = outer;
        if (mProperties.MakeImp()) (void)mProperties.GetPTable()->mRaw.reserve(mPropertiesSize);
    }
    RegisterProperties();
    sBuild = outer;
}

// ---- Entries --------------------------------------------------------------------------

void CControl::CountChange()
{
    if (TPropTableImp* imp = mProperties.GetImp()) ++imp->mValueCounter;
}

const CGameDataQuery* CControl::QueryOf(unsigned handle) const
{
    return IsBound(handle) ? &mDataSources[GetMaskPropertyHandle(handle, mBoundMask)] : nullptr;
}

CGameDataQuery* CControl::QueryOf(unsigned handle)
{
    return IsBound(handle) ? &mDataSources[GetMaskPropertyHandle(handle, mBoundMask)] : nullptr;
}

// ---- Getters ----------------------------------------------------------------------------

bool CControl::GetPropertyBool(unsigned handle) const
{
    if (const CGameDataQuery* query = QueryOf(handle)) return query->QueryBool();
    const bool* value = ValueOf<bool>(handle);
    return value ? *value : false;
}

float CControl::GetPropertyTReal(unsigned handle) const
{
    if (const CGameDataQuery* query = QueryOf(handle)) return query->QueryTReal();
    const float* value = ValueOf<float>(handle);
    return value ? *value : 0.0f;
}

gal::TColor CControl::GetPropertyTColor(unsigned handle) const
{
    const gal::TColor* value = ValueOf<gal::TColor>(handle);
    return value ? *value : gal::TColor();
}

StrId CControl::GetPropertyStrId(unsigned handle) const
{
    if (const CGameDataQuery* query = QueryOf(handle)) return StrId(query->QueryString());
    const StrId* value = ValueOf<StrId>(handle);
    return value ? *value : StrId();
}

TextId CControl::GetPropertyTextId(unsigned handle) const
{
    if (const CGameDataQuery* query = QueryOf(handle)) return TextId(query->QueryString());
    const TextId* value = ValueOf<TextId>(handle);
    return value ? *value : TextId();
}

float CControl::GetVisiblePropertyTReal(unsigned handle) const
{
    if (IsAnimated(handle)) return mAnimations[GetMaskPropertyHandle(handle, mAnimatedMask)].Value();
    return GetPropertyTReal(handle);
}

gal::TColor CControl::GetVisiblePropertyTColor(unsigned handle) const
{
    const gal::TColor* value = ValueOf<gal::TColor>(handle);
    if (!value) return gal::TColor();
    gal::TColor shown = *value;
    shown.a *= GetVisiblePropertyTReal(ePropAlpha);
    return shown;
}

TextId CControl::GetVisiblePropertyTextId(unsigned handle) const
{
    if (const CGameDataQuery* query = QueryOf(handle)) return TextId(query->QueryString());
    const TextId* value = ValueOf<TextId>(handle);
    return value ? _GetText(value->c_str()) : TextId();
}

TextId CControl::_GetText(const char* key) const
{
    IGameDataProvider* provider = mGameDataManager ? mGameDataManager->FindProvider(gid_translate) : nullptr;
    if (auto* translate = dynamic_cast<CTranslate*>(provider)) {
        const char* text = translate->Translate(key);
        // A key without translation comes back as the interned key, spelt as
        // the name space first met it ("play" for a button's "PLAY" when a
        // control is named "play"): the text as written is shown instead.
        if (text && *text && text != vyn::HashString<vyn::CHStrMgrNS>(key).c_str()) return TextId(text);
    }
    return TextId(key ? key : "");
}

// ---- Setters --------------------------------------------------------------------------------

void CControl::SetPropertyBool(unsigned handle, const bool& value)
{
    if (bool* slot = WritableValueOf<bool>(handle)) {
        *slot = value;
        CountChange();
    }
}

void CControl::SetPropertyTColor(unsigned handle, const gal::TColor& value)
{
    if (gal::TColor* slot = WritableValueOf<gal::TColor>(handle)) {
        *slot = value;
        CountChange();
    }
}

void CControl::SetPropertyTReal(unsigned handle, const float& value, bool immediate)
{
    const float* stored = ValueOf<float>(handle);
    if (!stored) return;
    // An unchanged value is not written, so it causes no redraw.
    if (immediate || !(*stored == value)) {
        *Writable(handle, stored) = value;
        CountChange();
    }
    float target = value;
    if (CGameDataQuery* query = QueryOf(handle)) {
        query->UpdateTReal(value);
        if (IsAnimated(handle)) target = query->QueryTReal();
    }
    if (impl::CGuiPropAnimation* animation = GetAnimation(handle)) {
        if (immediate)
            animation->Init(target);
        else
            animation->Value(target, false);
    }
}

void CControl::SetVisiblePropertyTReal(unsigned handle, const float& value)
{
    if (impl::CGuiPropAnimation* animation = GetAnimation(handle))
        animation->Value(value, true);
    else
        SetPropertyTReal(handle, value, false);
}

void CControl::SetPropertyStrId(unsigned handle, const StrId& value)
{
    const StrId* stored = ValueOf<StrId>(handle);
    if (!stored) return;
    if (CGameDataQuery* query = QueryOf(handle)) {
        query->UpdateString(value.c_str());
        // The binding's provider may have changed the table: found again.
        stored = ValueOf<StrId>(handle);
        if (!stored) return;
    }
    *Writable(handle, stored) = value;
    CountChange();
}

void CControl::SetPropertyTextId(unsigned handle, const TextId& value)
{
    TextId* slot = WritableValueOf<TextId>(handle);
    if (!slot) return;
    *slot = value;
    CountChange();
    if (CGameDataQuery* query = QueryOf(handle)) query->UpdateString(value.c_str());
}

void CControl::SetProperty(unsigned handle, const res::CResLock& node, bool immediate)
{
    switch (node.GetType()) {
    case res::eUnsigned:
    case res::eInt:
    case res::eFloat: SetPropertyTReal(handle, AsReal(node), immediate); return;
    case res::eString:
    case res::eId:
    case res::eFileId: {
        // A file id reads as its full name (null when longer than 1023
        // characters: nothing is set). A name property takes it from the
        // id's names, without the case-sensitive copy of the full text that
        // AsChar keeps with the id: only a text property needs that.
        if (node.GetType() == res::eFileId && ValueOf<StrId>(handle)) {
            const resFileId* file = node.GetRes()->GetFile(node.GetNode()->GetValue());
            char full[resFileId::kFullNameSize];
            if (!file) return;
            if (file->IsEmpty())
                full[0] = 0;
            else if (!file->GetFullName(full, sizeof full) || !full[0])
                return;
            SetPropertyStrId(handle, StrId(full));
            return;
        }
        const char* text = node.AsChar(nullptr);
        if (!text) return;
        if (ValueOf<StrId>(handle))
            SetPropertyStrId(handle, node.GetType() == res::eId ? node.AsStrId(StrId()) : StrId(text));
        else if (ValueOf<TextId>(handle))
            SetPropertyTextId(handle, TextId(text));
        return;
    }
    default: return;
    }
}

// ---- Animation and binding ------------------------------------------------------------------

void CControl::SetAnimatedPropertyParameters(unsigned handle, ECurveType curve, int duration)
{
    if (IsAnimated(handle)) {
        const unsigned at = GetMaskPropertyHandle(handle, mAnimatedMask);
        if (curve == eCurveNone) {
            mAnimations.erase(mAnimations.begin() + at);
            mAnimatedMask &= ~Bit(handle);
        } else {
            mAnimations[at].SetParameters(curve, duration);
        }
        return;
    }
    if (curve == eCurveNone || handle >= kMaxMaskedHandles || handle >= mProperties.GetSize()) return;
    float value = 0.0f;
    if (const CGameDataQuery* query = QueryOf(handle))
        value = query->QueryTReal();
    else if (const float* stored = ValueOf<float>(handle))
        value = *stored;
    const unsigned at = GetMaskPropertyHandle(handle, mAnimatedMask);
    if (mAnimations.insert(mAnimations.begin() + at, impl::CGuiPropAnimation(value, curve, duration)))
        mAnimatedMask |= Bit(handle);
}

CGameDataQuery* CControl::AddDataSource(unsigned handle)
{
    if (handle >= kMaxMaskedHandles || handle >= mProperties.GetSize()) return nullptr;
    if (CGameDataQuery* query = QueryOf(handle)) {
        query->Reset(); // the provider frees what it had attached
        return query;
    }
    const unsigned at = GetMaskPropertyHandle(handle, mBoundMask);
    CGameDataQuery* query = mDataSources.insert(mDataSources.begin() + at, CGameDataQuery());
    if (query) mBoundMask |= Bit(handle);
    return query;
}

// ---- Handles ----------------------------------------------------------------------------------

unsigned CControl::FindPropertyHandle(const StrId& name) const
{
    for (unsigned i = 0; i < mProperties.GetSize(); ++i)
        if (mProperties.GetName(i) == name) return i;
    return kNoProperty;
}

unsigned CControl::GetPropertyHandleFromMask(unsigned position, unsigned long long mask) const
{
    for (unsigned bit = 0; bit < kMaxMaskedHandles; ++bit) {
        if (!((mask >> bit) & 1u)) continue;
        if (position == 0) return bit;
        --position;
    }
    return kMaxMaskedHandles;
}

} // namespace qor::gui
