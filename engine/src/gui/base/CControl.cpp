// The base control's creation and loading: a control made by type name from
// its resource dictionary, its property values, animations, data sources and
// value sets.
#include "gui/base/CControl.h"
#include "gui/base/ControlDefaults.h"

#include <algorithm>

#include "gui/base/ControlFactory.h"
#include "gui/game/GameDataManager.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"

namespace qor::gui {

namespace {

using StrId = CControl::StrId;

bool IsNumber(const res::CResLock& node)
{
    const res::EType type = node.GetType();
    return type == res::eUnsigned || type == res::eInt || type == res::eFloat;
}

// A colour channel: a number (counted in 255ths), any other element 0.
float Channel(const res::CResLock& element) { return IsNumber(element) ? AsReal(element) / 255.0f : 0.0f; }

// At most one animation or query per maskable handle: a dictionary's count
// from a damaged file must not size the vectors.
std::uint32_t ReserveFor(std::uint32_t entries, std::uint32_t limit) { return std::min(entries, limit); }

} // namespace

CControl* CControl::Create(const res::CResLock& resource, CCanvas* canvas, CContext* context,
                           CGameDataManager* gameDataManager, IControlLayout* layout, CControlFactory* factory)
{
    if (!factory) return nullptr;
    const StrId type = resource(gid_type).AsStrId(StrId());
    CControl* control = factory->CreateControl(type);
    if (!control) return nullptr;
    control->mCanvas = canvas;
    control->mLayout = layout;
    control->mDefaults = &factory->GetDefaults();
    control->Init(resource, context, gameDataManager);
    return control;
}

void CControl::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    mContext = context;
    mGameDataManager = gameDataManager;
    BuildPropertyTable();
    DefaultValues();
    if (resource.GetType() == res::eDict) {
        LoadFromResource(resource);
        (void)UpdateDynamicProperties();
    }
}

void CControl::LoadValue(unsigned handle, const res::CResLock& node)
{
    if (node.IsEmpty()) return;
    const CPropType* type = mProperties.GetType(handle);
    if (IsPropTypeOf<float>(type)) {
        if (node.GetType() == res::eId) {
            const StrId word = node.AsStrId(StrId());
            if (word == gid_soft)
                SetPropertyTReal(handle, static_cast<float>(eSpringSoft), false);
            else if (word == gid_hard)
                SetPropertyTReal(handle, static_cast<float>(eSpringHard), false);
        } else {
            SetProperty(handle, node, true);
        }
    } else if (IsPropTypeOf<bool>(type)) {
        if (node.GetType() == res::eUnsigned) {
            SetPropertyBool(handle, node.AsUnsigned(0) != 0);
        } else if (node.GetType() == res::eId) {
            const StrId word = node.AsStrId(StrId());
            if (word == gid_true)
                SetPropertyBool(handle, true);
            else if (word == gid_false)
                SetPropertyBool(handle, false);
        }
    } else if (IsPropTypeOf<gal::TColor>(type)) {
        // Three or four channels in 255ths, alpha 1 when left out; not
        // clamped.
        if (node.GetType() != res::eArray || node.GetCount() < 3) return;
        const float alpha = node.GetCount() >= 4 ? Channel(node.ArrayVal(3)) : 1.0f;
        SetPropertyTColor(handle, gal::TColor(Channel(node.ArrayVal(0)), Channel(node.ArrayVal(1)),
                                              Channel(node.ArrayVal(2)), alpha));
    } else {
        SetProperty(handle, node, true);
    }
}

bool CControl::LoadNamedValues(const res::CResLock& dictionary, const void* const* keys, std::uint32_t pairs)
{
    // The properties the keys name, from the class's names sorted by item,
    // each with the first pair that names it; then loaded in handle order,
    // as the walk over the properties loads them. The handles found are
    // bits of a set read in order, so no list of them is searched or sorted.
    constexpr std::uint32_t kHandles = 512;
    constexpr std::uint32_t kPairs = 256; // a pair's position fits its byte
    const std::uint32_t count = mShape->mTable.GetSize();
    if (count > kHandles || pairs > kPairs) return false;
    std::uint64_t named[kHandles / 64] = {};
    std::uint8_t pairOf[kHandles];
    const auto& names = mShape->mByName;
    for (std::uint32_t i = 0; i < pairs; ++i) {
        const std::uint32_t first = mShape->FirstNamed(keys[i]);
        if (first == TControlDefaults::kNoItem) continue;
        for (auto it = names.begin() + first; it != names.end() && it->mItem == keys[i]; ++it) {
            const unsigned handle = it->mHandle;
            if (handle >= count) return false;
            std::uint64_t& word = named[handle / 64];
            const std::uint64_t bit = 1ull << (handle % 64);
            if (word & bit) continue;
            word |= bit;
            pairOf[handle] = static_cast<std::uint8_t>(i);
        }
    }
    for (std::uint32_t w = 0; w * 64 < count; ++w)
        for (std::uint64_t bits = named[w]; bits; bits &= bits - 1) {
            const unsigned handle = w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            LoadValue(handle, dictionary.DictVal(pairOf[handle]));
        }
    return true;
}

void CControl::LoadFromResource(const res::CResLock& dictionary)
{
    // Each property takes the value of the first pair whose key names it.
    // The keys are read once and the properties matched against them: a
    // control has several times more properties than a layout entry sets,
    // and asking the dictionary for each property walked its pairs again
    // every time. A dictionary with more pairs than kKeys is asked instead.
    constexpr std::uint32_t kKeys = 64;
    const void* keys[kKeys];
    const std::uint32_t pairs = dictionary.GetType() == res::eDict ? dictionary.GetCount() : 0u;
    // A key that is no id names no property, not even one without a name.
    static const char sNoName = 0;
    const bool matched = pairs <= kKeys && (pairs == 0 || dictionary.DictKeyItems(keys, kKeys, &sNoName));
    const unsigned count = mProperties.GetSize();
    if (matched && mShape && mShape->mTable.GetSize() == count && LoadNamedValues(dictionary, keys, pairs)) {
        // done through the class's names
    } else {
        for (unsigned handle = 0; handle < count; ++handle) {
            res::CResLock node;
            if (matched) {
                const void* item = mProperties.GetName(handle).GetItem();
                std::uint32_t i = 0;
                while (i < pairs && keys[i] != item) ++i;
                if (i == pairs) continue;
                node = dictionary.DictVal(i);
            } else {
                node = dictionary(mProperties.GetName(handle));
            }
            LoadValue(handle, node);
        }
    }
    // The sections through the keys read above when they were: the value of
    // the first pair whose key is the section's id, as the dictionary's own
    // search answers.
    const auto section = [&](const StrId& name) {
        if (!matched) return dictionary(name);
        const void* item = name.GetItem();
        for (std::uint32_t i = 0; i < pairs; ++i)
            if (keys[i] == item) return dictionary.DictVal(i);
        return res::CResLock();
    };
    // Values first, so that an animation added here starts at the loaded
    // value and a bound animation then rests at the bound value.
    LoadAnimationsFromResource(section(gid_animation));
    LoadDataSourcesFromResource(section(gid_datasources));
    LoadPropertyValuesFromResource(section(gid_offscreen), mOffScreenValues);
    LoadPropertyValuesFromResource(section(gid_background), mBackgroundValues);
}

void CControl::LoadAnimationsFromResource(const res::CResLock& dictionary)
{
    if (dictionary.GetType() != res::eDict) return;
    (void)mAnimations.reserve(ReserveFor(dictionary.GetCount(), kMaxMaskedHandles));
    // A table copied from its class's defaults is searched through them:
    // indexed once, where each control's own table would build an index for
    // the few searches of its load.
    const CPropTableConst& names =
        mShape && mShape->mTable.GetSize() == mProperties.GetSize() ? mShape->mTable : mProperties;
    for (std::uint32_t i = 0; i < dictionary.GetCount(); ++i) {
        const res::CResLock entry = dictionary.DictVal(i);
        if (entry.GetType() != res::eArray) continue;
        const res::CResLock head = entry.ArrayVal(0);
        if (head.GetType() != res::eId) continue;
        const StrId word = head.AsStrId(StrId());
        ECurveType curve = eCurveNone;
        int duration = 0;
        if (word == gid_linear || word == gid_bezier) {
            curve = word == gid_linear ? eCurveLinear : eCurveBezier;
            // A curve without its duration is a damaged entry: left alone.
            const res::CResLock length = entry.ArrayVal(1);
            if (!IsNumber(length)) continue;
            duration = std::max(length.AsInt(0), 0);
        }
        const unsigned handle = names.Find(dictionary.DictKey(i).AsStrId(StrId()), PropTypeOf<float>());
        if (handle == ptable_raw::INVALID_PROPERTY) continue;
        SetAnimatedPropertyParameters(handle, curve, duration);
    }
}

void CControl::LoadDataSourcesFromResource(const res::CResLock& dictionary)
{
    if (dictionary.GetType() != res::eDict) return;
    (void)mDataSources.reserve(ReserveFor(dictionary.GetCount(), kMaxMaskedHandles));
    // Every bit is set before any query is filled, so that the position of
    // each query no longer moves while the providers fill them.
    for (std::uint32_t i = 0; i < dictionary.GetCount(); ++i) {
        if (dictionary.DictVal(i).GetType() != res::eArray) continue;
        const unsigned handle = FindPropertyHandle(dictionary.DictKey(i).AsStrId(StrId()));
        if (handle != kNoProperty) (void)AddDataSource(handle);
    }
    for (std::uint32_t i = 0; i < dictionary.GetCount(); ++i) {
        const res::CResLock description = dictionary.DictVal(i);
        if (description.GetType() != res::eArray) continue;
        const unsigned handle = FindPropertyHandle(dictionary.DictKey(i).AsStrId(StrId()));
        if (handle == kNoProperty || !IsBound(handle)) continue;
        CGameDataQuery* query = &mDataSources[GetMaskPropertyHandle(handle, mBoundMask)];
        // A dictionary that names a property twice fills its query twice:
        // what the first filling attached is freed first.
        query->Reset();
        if (mGameDataManager) mGameDataManager->CreateQuery(query, description);
        if (impl::CGuiPropAnimation* animation = GetAnimation(handle)) animation->Init(query->QueryTReal());
    }
}

void CControl::LoadPropertyValuesFromResource(const res::CResLock& dictionary, dtl::vector<TPropertyValues>& values)
{
    if (dictionary.GetType() != res::eDict || dictionary.GetCount() == 0) return;
    (void)values.reserve(values.size() + ReserveFor(dictionary.GetCount(), mProperties.GetSize()));
    for (std::uint32_t i = 0; i < dictionary.GetCount(); ++i) {
        const res::CResLock node = dictionary.DictVal(i);
        const float number = IsNumber(node) ? AsReal(node) : 0.0f;
        const unsigned handle = FindPropertyHandle(dictionary.DictKey(i).AsStrId(StrId()));
        if (handle == kNoProperty) continue;
        TPropertyValues entry;
        entry.mProperty = handle;
        entry.mDelta = number - GetPropertyTReal(handle);
        if (!values.push_back(entry)) return;
    }
}

} // namespace qor::gui
