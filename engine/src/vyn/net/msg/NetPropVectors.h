#pragma once
// The ten vector element types that payload tables exchange and merge
// element by element, and a dispatch from a property type to its element
// type.

#include <type_traits>

#include "vyn/net/msg/NetPropTypes.h"

namespace qor::vyn::netimpl {

using TStrId = vyn::HashString<vyn::CHStrMgrNS>;

// Whether `type` is a vector of one of the ten element types: one look at
// a table of their builders instead of ten guarded calls, since the writer
// and the merge ask it of every entry.
inline bool IsExchangedVector(const CPropType* type)
{
    static const CPropTypeBuilderBase* const sBuilders[] = {
        &CPropTypeBuilder<dtl::vector<TStrId>>::Get(),       &CPropTypeBuilder<dtl::vector<float>>::Get(),
        &CPropTypeBuilder<dtl::vector<unsigned int>>::Get(), &CPropTypeBuilder<dtl::vector<int>>::Get(),
        &CPropTypeBuilder<dtl::vector<bool>>::Get(),         &CPropTypeBuilder<dtl::vector<unsigned short>>::Get(),
        &CPropTypeBuilder<dtl::vector<short>>::Get(),        &CPropTypeBuilder<dtl::vector<unsigned char>>::Get(),
        &CPropTypeBuilder<dtl::vector<signed char>>::Get(),  &CPropTypeBuilder<dtl::vector<vynNetInt64>>::Get(),
    };
    if (!type) return false;
    for (const CPropTypeBuilderBase* builder : sBuilders)
        if (type->mBuilder == builder) return true;
    return false;
}

// Calls f.template operator()<E>() for the element type E of `type`'s
// vector family, when it is one of the ten; answers whether it was.
template <class F> bool VisitVectorType(const CPropType* type, F&& f)
{
    if (!IsExchangedVector(type)) return false;
    if (IsPropTypeOf<dtl::vector<TStrId>>(type)) return f.template operator()<TStrId>(), true;
    if (IsPropTypeOf<dtl::vector<float>>(type)) return f.template operator()<float>(), true;
    if (IsPropTypeOf<dtl::vector<unsigned int>>(type)) return f.template operator()<unsigned int>(), true;
    if (IsPropTypeOf<dtl::vector<int>>(type)) return f.template operator()<int>(), true;
    if (IsPropTypeOf<dtl::vector<bool>>(type)) return f.template operator()<bool>(), true;
    if (IsPropTypeOf<dtl::vector<unsigned short>>(type)) return f.template operator()<unsigned short>(), true;
    if (IsPropTypeOf<dtl::vector<short>>(type)) return f.template operator()<short>(), true;
    if (IsPropTypeOf<dtl::vector<unsigned char>>(type)) return f.template operator()<unsigned char>(), true;
    if (IsPropTypeOf<dtl::vector<signed char>>(type)) return f.template operator()<signed char>(), true;
    if (IsPropTypeOf<dtl::vector<vynNetInt64>>(type)) return f.template operator()<vynNetInt64>(), true;
    return false;
}

template <class T> struct IsVector : std::false_type {};
template <class E> struct IsVector<dtl::vector<E>> : std::true_type {};
template <class T> inline constexpr bool kIsVector = IsVector<T>::value;

// Element equality of the merge: names by interned item, floats by ==
// (a NaN differs from everything, itself included), the rest by value.
template <class E> bool SameElement(const E& a, const E& b) { return a == b; }
template <> inline bool SameElement<TStrId>(const TStrId& a, const TStrId& b) { return a.GetItem() == b.GetItem(); }

// The direct property type of `type`'s value type (null for null).
inline const CPropType* DirectOf(const CPropType* type)
{
    return type && type->mBuilder ? type->mBuilder->mDirect : nullptr;
}

// Appends an entry of `name` holding the default value of `direct`'s type;
// its index, or CPropTable::INVALID_PROPERTY when memory runs out. Appended
// one entry at a time with a value, so the table's name index (kept by
// appends) stays current for the searches that follow.
std::uint32_t AppendDefault(CPropTable& table, const TPropName& name, const CPropType* direct);

// Makes room for about `entries` more entries, so that appending them one
// by one does not grow the block each time.
void ReserveEntries(CPropTable& table, std::uint32_t entries);

} // namespace qor::vyn::netimpl
