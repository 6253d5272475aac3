/*
 * Expands one list of value types into extern template declarations of CPropTypeBuilder, so a
 * source that includes this header refers to builders instantiated elsewhere. That matters because
 * a type check such as IsPropTypeOf compares builder addresses: two builders of one type would not
 * match each other. CPropTable.h includes this header at its own end, and this header includes
 * CPropTable.h. Whichever comes first, the include guard cuts the circle and CPropTable is fully
 * defined before the list, which names it as a value type, is expanded.
 */
#pragma once
// The value types of the runtime core that property tables carry, with their
// property types built once in the core library.
//
// Types of later subsystems (colours, render enumerations, file ids, network
// ids, bound objects, animation headers) get theirs in their own module:
// QOR_PROP_TYPE_EXTERN(T) in the module's header, QOR_PROP_TYPE_INSTANTIATE(T)
// in one of its sources, and a text form when the type has one (see
// PropToStr.h). A type nobody declares still works: its builder is then built
// wherever it is first used.

#include "numeric/matrix.h"
#include "numeric/posquat.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "vyn/ptable/CPropTable.h"

// Names are written from the global namespace because the list is expanded outside namespace qor.
// An entry must be a complete, copyable, default-constructible type aligned to at most
// kPropSlotAlign, or its direct type does not compile. Small values still take a full slot: with
// an alignment of 8, bool gives (1 + 7) & ~7 = 8 bytes. The entry `GMat4x4<float> const*` is a
// value type of its own whose value is an address, in a different family from the pointer variant
// of `GMat4x4<float>`, so a search for one does not find the other.
#define QOR_PROP_CORE_TYPES(X)                                                                                         \
    X(bool)                                                                                                            \
    X(int)                                                                                                             \
    X(unsigned int)                                                                                                    \
    X(short)                                                                                                           \
    X(unsigned short)                                                                                                  \
    X(signed char)                                                                                                     \
    X(unsigned char)                                                                                                   \
    X(long long)                                                                                                       \
    X(unsigned long long)                                                                                              \
    X(float)                                                                                                           \
    X(double)                                                                                                          \
    X(void const*)                                                                                                     \
    X(::qor::vyn::HashString<::qor::vyn::CHStrMgrNS>)                                                                  \
    X(::qor::vyn::HashString<::qor::vyn::CHStrMgrCS>)                                                                  \
    X(::qor::CPropTable)                                                                                               \
    X(::qor::GVec2<float>)                                                                                             \
    X(::qor::GVec2<int>)                                                                                               \
    X(::qor::GVec2<unsigned int>)                                                                                      \
    X(::qor::GVec2<unsigned short>)                                                                                    \
    X(::qor::GVec3<float>)                                                                                             \
    X(::qor::GVec3<unsigned char>)                                                                                     \
    X(::qor::GVec4<float>)                                                                                             \
    X(::qor::GMat4x4<float>)                                                                                           \
    X(::qor::GMat4x4<float> const*)                                                                                    \
    X(::qor::GPosQuat<float>)                                                                                          \
    X(::qor::numeric::TQuaternion<float>)                                                                              \
    X(::qor::dtl::vector<bool>)                                                                                        \
    X(::qor::dtl::vector<int>)                                                                                         \
    X(::qor::dtl::vector<unsigned int>)                                                                                \
    X(::qor::dtl::vector<short>)                                                                                       \
    X(::qor::dtl::vector<unsigned short>)                                                                              \
    X(::qor::dtl::vector<signed char>)                                                                                 \
    X(::qor::dtl::vector<unsigned char>)                                                                               \
    X(::qor::dtl::vector<long long>)                                                                                   \
    X(::qor::dtl::vector<unsigned long long>)                                                                          \
    X(::qor::dtl::vector<float>)                                                                                       \
    X(::qor::dtl::vector<::qor::vyn::HashString<::qor::vyn::CHStrMgrNS>>)

// Supplies the semicolon that QOR_PROP_TYPE_EXTERN leaves out, since the list has no separators
// between its entries: X(bool) becomes `extern template class ::qor::CPropTypeBuilder<bool>;`.
// Taking variable arguments keeps a type with a comma in its template arguments whole.
#define QOR_PROP_TYPE_EXTERN_ONE(...) QOR_PROP_TYPE_EXTERN(__VA_ARGS__);
// Each declaration here needs one matching QOR_PROP_TYPE_INSTANTIATE in the program, so a type
// added to the list without it can fail to link. The list macro stays defined afterwards, unlike
// the helper, so a source file can expand the same list again with another macro.
QOR_PROP_CORE_TYPES(QOR_PROP_TYPE_EXTERN_ONE)
#undef QOR_PROP_TYPE_EXTERN_ONE
