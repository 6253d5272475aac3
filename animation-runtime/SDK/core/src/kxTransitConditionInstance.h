// What every condition type's instance init does: place the instance at the
// resource's cursor rounded up to 4, not satisfied, with its type.
#pragma once

#include "QVMemory.h"
#include "kxStateMachine.h"
#include "kxTransitConditions.h"

#include <new>

namespace KX {

template <typename T> T* placeConditionInstance(QVP::Memory::Resource& resource, uint32_t typeID)
{
    void* at = resource.alignAndIncrease(QVP::Memory::Format(sizeof(T), 4));
    if (!at)
        return nullptr;
    T* c = new (at) T{};
    c->m_satisfied = 0;
    c->m_typeID = typeID;
    if constexpr (requires { c->m_lastValue; })
        c->m_lastValue = TransitConditionWithLastValue::kNoValue;
    return c;
}

// The record of type T when the size bytes hold it.
template <typename T> bool defFits(TransitConditionDef* def, uint32_t size) { return def && size >= sizeof(T); }

// Registers one of 602, 603, 610 and 611, the types that watch another
// node's output; false for another id.
[[nodiscard]] bool registerWatchingTransitConditionType(uint32_t typeID);
// Registers one of 606 to 609 and 612 to 617; false for another id.
[[nodiscard]] bool registerValueTransitConditionType(uint32_t typeID);

} // namespace KX
