#pragma once
// The ten vector element types that payload tables exchange and merge
// element by element, and a dispatch from a property type to its element
// type.

#include "vyn/net/msg/NetPropTypes.h"

namespace qor::vyn::netimpl {

using TStrId = vyn::HashString<vyn::CHStrMgrNS>;

// Calls f.template operator()<E>() for the element type E of `type`'s
// vector family, when it is one of the ten; answers whether it was.
template <class F> bool VisitVectorType(const CPropType* type, F&& f)
{
    if (!type) return false;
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

// Element equality of the merge: names by interned item, floats by ==
// (a NaN differs from everything, itself included), the rest by value.
template <class E> bool SameElement(const E& a, const E& b) { return a == b; }
template <> inline bool SameElement<TStrId>(const TStrId& a, const TStrId& b) { return a.GetItem() == b.GetItem(); }

// The direct property type of `type`'s value type (null for null).
inline const CPropType* DirectOf(const CPropType* type)
{
    return type && type->mBuilder ? type->mBuilder->mDirect : nullptr;
}

} // namespace qor::vyn::netimpl
