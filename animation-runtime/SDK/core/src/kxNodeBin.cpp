/*
 * Linear search over the queued task ids; the first match wins, otherwise null.
 */
#include "kxNodeBin.h"

namespace KX {

Task* NodeBin::findQueuedTask(uint32_t taskId) const
{
    for (uint32_t i = 0; i < m_numQueuedTasks; ++i)
        if (m_queuedTaskIDs[i] == taskId)
            return m_queuedTasks[i];
    return nullptr;
}

} // namespace KX
