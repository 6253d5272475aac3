#pragma once
// Reading the graphics back end's run-time hints (statistics of the held
// groups "gal_Hints" and "gal_Debug_Hints"). A call site resolves its hint
// once into a static id; reading checks that the statistics manager still
// holds that id, so a hint read after the statistics were ended (or before
// they started) gives the fallback instead of touching a missing group.

#include "vyn/stats.h"

namespace qor::gal {

// True when `id` names a statistic the running manager holds.
inline bool HintIsLive(unsigned int id)
{
    if (id == vyn::kStatInvalid || !vyn::sStatManager) return false;
    const unsigned int group = id >> 16;
    return group < vyn::sStatManager->size() && (id & 0xFFFFu) < vyn::sStatManager->GetNumStatsInGroup(group);
}

// The hint (group, name) of type T: `cache` keeps its id and is resolved
// again (found or created) whenever it is not live. `fallback` without a
// statistics manager.
template <class T> inline T ReadHint(unsigned int& cache, const char* group, const char* name, T fallback)
{
    if (!HintIsLive(cache)) cache = vyn::Stats_FindOrCreate<T>(vyn::TStatName(group), vyn::TStatName(name));
    return HintIsLive(cache) ? vyn::Stats_Get<T>(cache) : fallback;
}

} // namespace qor::gal
