/*
 * Stores four keys, each a minimum and a maximum, with on/off flags for the last three, for floats
 * and three-component vectors. Init fills them from a resource dictionary, while GetProperties and
 * SetProperties pass them through a property table. The table form depends on position, so those
 * two methods must agree on entry order.
 */
#include "gfx/visuals/CRangedValue.h"

#include <cstring>

#include "res/CResData.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gfx {

namespace {

using THStr = vyn::HashString<vyn::CHStrMgrNS>;

// Element i of a two-element node as a number: a typed number array holds
// its elements as raw words of its own number kind, a plain array as nodes.
float ElemAsFloat(const res::CResLock& node, std::uint32_t i)
{
    const res::CResData* data = node.GetNode();
    if (data && data->IsNumberArray()) {
        const res::BinArray bin = node.AsBinArray(res::BinArray());
        // The copy below takes four bytes per element, so another element size or an index past
        // the end reads as 0.
        if (!bin.mData || bin.mElemSize != 4 || i >= bin.mCount) return 0.f;
        unsigned char word[4];
        // Copying bytes avoids any need for the array to be aligned; the node's type then decides
        // how the word is interpreted.
        std::memcpy(word, static_cast<const unsigned char*>(bin.mData) + std::size_t(i) * 4, 4);
        switch (node.GetType()) {
        case res::eFloat: {
            float f;
            std::memcpy(&f, word, 4);
            return f;
        }
        case res::eInt: {
            std::int32_t v;
            std::memcpy(&v, word, 4);
            return static_cast<float>(v);
        }
        case res::eUnsigned: {
            std::uint32_t v;
            std::memcpy(&v, word, 4);
            return static_cast<float>(v);
        }
        default: return 0.f;
        }
    }
    return node.ArrayVal(i).AsFloat(0.f);
}

void ReadElem(const res::CResLock& node, std::uint32_t i, float& out) { out = ElemAsFloat(node, i); }
void ReadElem(const res::CResLock& node, std::uint32_t i, GVec3<float>& out)
{
    out = node.ArrayVal(i).AsVec3({0.f, 0.f, 0.f});
}

template <class T> T Zero();
template <> float Zero<float>() { return 0.f; }
template <> GVec3<float> Zero<GVec3<float>>() { return {0.f, 0.f, 0.f}; }

// The entry's value when it holds a T, else zero.
template <class T> T EntryOr0(const CPropTable& table, unsigned int i)
{
    const T* v = table.GetValueAs<T>(i);
    return v ? *v : Zero<T>();
}

// Static names: resolved again whenever the name manager starts, so no handle
// outlives the items of a previous run.
using TStaticName = vyn::StaticHashString<vyn::CHStrMgrNS>;

const THStr& MinName(unsigned k)
{
    static const TStaticName names[4] = {TStaticName("Value 0 Min"), TStaticName("Value 1 Min"),
                                         TStaticName("Value 2 Min"), TStaticName("Value 3 Min")};
    return names[k];
}
const THStr& MaxName(unsigned k)
{
    static const TStaticName names[4] = {TStaticName("Value 0 Max"), TStaticName("Value 1 Max"),
                                         TStaticName("Value 2 Max"), TStaticName("Value 3 Max")};
    return names[k];
}
// Takes k from 1 to 3, since key 0 has no flag; the lookup shifts by one, so k = 1 gives names[0].
const THStr& EnabledName(unsigned k)
{
    static const TStaticName names[3] = {TStaticName("Value 1 Enabled"), TStaticName("Value 2 Enabled"),
                                         TStaticName("Value 3 Enabled")};
    return names[k - 1];
}

} // namespace

template <class T> CRangedValue<T>::CRangedValue()
{
    for (TRange& r : mRanges) r = {Zero<T>(), Zero<T>()};
}

// Needs exactly four pairs under "values", even for disabled keys, and an "enabled" entry. On
// false, the name and any pairs already read stay changed.
template <class T> bool CRangedValue<T>::Init(const res::CResLock& dict, const THStr& key)
{
    const res::CResLock node = dict(key);
    if (node.IsEmpty()) return false;
    mName = key;
    const res::CResLock values = node(THStr("values"));
    if (values.IsEmpty() || values.GetCount() != 4) return false;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const res::CResLock pair = values.ArrayVal(k);
        if (pair.GetCount() != 2) return false;
        ReadElem(pair, 0, mRanges[k].mMin);
        ReadElem(pair, 1, mRanges[k].mMax);
    }
    const res::CResLock enabled = node(THStr("enabled"));
    if (enabled.IsEmpty()) return false;
    const GVec3<float> flags = enabled.AsVec3({0.f, 0.f, 0.f});
    // Truncated toward zero; far out-of-range values saturate instead of
    // overflowing the conversion.
    auto toFlag = [](float f) -> std::int32_t {
        if (!(f == f)) return 0;
        // As a float this constant is 2147483648, one past the largest int32, so equality must
        // saturate too.
        if (f >= 2147483647.f) return INT32_MAX;
        if (f <= -2147483648.f) return INT32_MIN;
        // Any non-zero result counts as enabled: 0.9 becomes 0 and is off, while -1.5 becomes -1
        // and is on.
        return static_cast<std::int32_t>(f);
    };
    mEnabled[0] = toFlag(flags.x);
    mEnabled[1] = toFlag(flags.y);
    mEnabled[2] = toFlag(flags.z);
    return true;
}

template <class T> void CRangedValue<T>::GetProperties(CPropTable& table) const
{
    (void)table.Add(THStr("Category"), mName);
    for (unsigned k = 0; k < 4; ++k) {
        (void)table.Add(MinName(k), mRanges[k].mMin);
        (void)table.Add(MaxName(k), mRanges[k].mMax);
    }
    // Flags go out as bool, so a stored 5 comes back from SetProperties as 1.
    for (unsigned k = 1; k <= 3; ++k) (void)table.Add(EnabledName(k), mEnabled[k - 1] != 0);
}

// On entry index is the last entry before this group, on return the group's last flag. Starting
// from 10, "Category" is 11, the bounds are 12 to 19 and the flags 20 to 22.
template <class T> bool CRangedValue<T>::SetProperties(const CPropTable& table, unsigned int& index)
{
    index += 2; // past the "Category" entry, which is not compared
    for (unsigned k = 0; k < 4; ++k) {
        if (k > 0) ++index;
        mRanges[k].mMin = EntryOr0<T>(table, index);
        ++index;
        mRanges[k].mMax = EntryOr0<T>(table, index);
    }
    for (unsigned k = 0; k < 3; ++k) {
        ++index;
        const bool* on = table.GetValueAs<bool>(index);
        // A missing bool turns the key off, just as a missing bound becomes zero.
        mEnabled[k] = on && *on ? 1 : 0;
    }
    return true;
}

// The member bodies are defined in this source, so other sources can link only against the types
// instantiated here. A new type also needs its own Zero and ReadElem.
template class CRangedValue<float>;
template class CRangedValue<GVec3<float>>;

} // namespace qor::gfx
