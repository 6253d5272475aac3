#pragma once
// Property types of the values a payload's property table may hold beyond
// the runtime core's own.
//
// The core already builds the property types of the 8-, 16- and 64-bit
// integers and of the vectors of bools, 8-, 16-, 32- and 64-bit integers,
// floats and case-insensitive names (vyn/ptable/PropTypes.h). The net layer
// adds its id and the vector of ids, built once here:
//   vynNetInt64              Create gives the invalid id; text "0x… : High:… ; Low:…"
//   dtl::vector<vynNetInt64> each id's text and a blank, framed "[ " … " ]"
//
// Table entries are recognised by value type through the builder identity
// (IsPropTypeOf<T>), so a direct entry and a pointer entry of one type are
// the same value type to the conversion and merge code.

#include "dtl/vector.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

// Vector element text of a net id: its text followed by one blank, cut to
// `size` bytes.
template <> struct TPropVecElemText<vynNetInt64> {
    static void Write(char* scratch, unsigned int size, const vynNetInt64& element);
};

} // namespace qor

QOR_PROP_TYPE_EXTERN(::qor::vynNetInt64);
QOR_PROP_TYPE_EXTERN(::qor::dtl::vector<::qor::vynNetInt64>);
