// Small helpers the clip, blend and closest-animation tasks share: a task
// parameter's attribute as a given type (null when absent or of another
// type), and filing a task's new output with the dispatcher.
#pragma once

#include "kxAttribData.h"
#include "kxDispatcher.h"

namespace KX {

template <typename T> T* attribAs(const TaskParameter& p)
{
    AttribData* a = p.m_attribDataHandle.m_attribData;
    return a && a->m_type == T::sm_type ? static_cast<T*>(a) : nullptr;
}

// The parameter's attribute as T when the task has that many parameters.
template <typename T> T* paramAs(const Dispatcher::TaskParameters* p, uint32_t index)
{
    return index < p->m_numParameters ? attribAs<T>(p->m_parameters[index]) : nullptr;
}

// Registers a new output under the parameter's address and lifespan and
// hands its handle on through the parameter.
inline void fileOutput(Dispatcher* d, TaskParameter& out, AttribData* a, const QVP::Memory::Format& f)
{
    const AttribDataHandle h{a, f};
    d->fileOutput(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
}

} // namespace KX
