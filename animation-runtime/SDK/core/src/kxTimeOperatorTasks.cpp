// The small time operators: global time passed on, time scaled, and time
// set from a control parameter.
#include "kxTaskIO.h"
#include "kxTimeTasks.h"

namespace KX {

using namespace taskio;

uint32_t TaskApplyGlobalTimeUpdateTimePos(Dispatcher::TaskParameters* p)
{
    const auto* in = inputAs<AttribDataUpdatePlaybackPos>(p, 0);
    if (!in)
        return 0;
    auto* out = createFixed<AttribDataUpdatePlaybackPos>(p, 1, File::kAdd);
    if (!out)
        return 0;
    out->m_isFraction = in->m_isFraction;
    out->m_isAbs = in->m_isAbs;
    out->m_value = in->m_value;
    return 1;
}

uint32_t TaskSetUpdateTimeViaControlParam(Dispatcher::TaskParameters* p)
{
    const float v = valueOr<AttribDataFloat>(p, 0, 0.0f);
    auto* out = createFixed<AttribDataUpdatePlaybackPos>(p, 1, File::kAdd);
    if (!out)
        return 0;
    out->m_isFraction = true;
    out->m_isAbs = true;
    out->m_value = v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
    return 1;
}

uint32_t TaskScaleUpdateTime(Dispatcher::TaskParameters* p)
{
    const auto* in = inputAs<AttribDataUpdatePlaybackPos>(p, 0);
    const float scale = valueOr<AttribDataFloat>(p, 1, 1.0f);
    if (!in)
        return 0;
    auto* out = createFixed<AttribDataUpdatePlaybackPos>(p, 2, File::kAdd);
    if (!out)
        return 0;
    out->m_isFraction = in->m_isFraction;
    out->m_isAbs = in->m_isAbs;
    // A fraction is a place on the clip, not a length of time: it is not scaled.
    out->m_value = in->m_isFraction ? in->m_value : in->m_value * (scale > 0.0f ? scale : 0.0f);
    return 1;
}

} // namespace KX
