#include "kxNodeBin.h"

namespace KX {

bool NodeBinEntry::matches(const AttribAddress& lookup) const
{
    const AttribAddress& e = m_address;
    if (e.m_semantic != lookup.m_semantic)
        return false;
    if (lookup.m_targetNodeID != AttribAddress::kNotTargeted && e.m_targetNodeID != lookup.m_targetNodeID &&
        e.m_targetNodeID != AttribAddress::kNotTargeted)
        return false;
    if (e.m_validFrame != lookup.m_validFrame && e.m_validFrame != AttribAddress::kValidEveryFrame &&
        lookup.m_validFrame != AttribAddress::kAnyValidFrame)
        return false;
    return e.m_animSetIndex == lookup.m_animSetIndex || e.m_animSetIndex == AttribAddress::kAnyAnimSet ||
           lookup.m_animSetIndex == AttribAddress::kAnyAnimSet;
}

Task* NodeBin::findQueuedTask(uint32_t taskId) const
{
    for (uint32_t i = 0; i < m_numQueuedTasks; ++i)
        if (m_queuedTaskIDs[i] == taskId)
            return m_queuedTasks[i];
    return nullptr;
}

} // namespace KX
