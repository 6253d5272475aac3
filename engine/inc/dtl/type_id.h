#pragma once
// Run-time identity of a C++ type.
//
// A type id is the address of a static object that exists once per type in
// the program, so two types share an id only when they are the same type.
// Ids are pointer-sized: an address never fits a 32-bit number on a 64-bit
// machine. They are stable for one run only and must never be written to a
// file or sent over the network.

#include <cstdint>

namespace qor::dtl {

using TTypeId = std::uintptr_t;

template <class T> TTypeId TypeId()
{
    // One byte per type is enough: only its address matters. An inline
    // template's static is merged across translation units by the linker.
    static unsigned char sType;
    return reinterpret_cast<TTypeId>(&sType);
}

} // namespace qor::dtl
