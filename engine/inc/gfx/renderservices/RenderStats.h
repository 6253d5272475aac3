#pragma once
// Access to the render pipeline's statistics: tunables of the held group
// "RenderService_Hints" and counters of "RenderService". Ids are looked up
// at each use, never kept: the runtime core can end and start again, and a
// kept id would then name another statistic. Without a statistics manager
// reads give the fallback and writes do nothing.

#include "vyn/stats.h"

namespace qor::gfx::rstat {

inline constexpr const char* kHints = "RenderService_Hints";
inline constexpr const char* kCounters = "RenderService";

template <class T>
unsigned Id(const char* group, const char* name)
{
    return vyn::Stats_FindOrCreate<T>(vyn::TStatName(group), vyn::TStatName(name));
}

// Writes value as the statistic's default and current value.
template <class T>
void Init(const char* group, const char* name, const T& value)
{
    const unsigned id = Id<T>(group, name);
    if (id == vyn::kStatInvalid)
        return;
    vyn::Stats_SetDefault<T>(id, value);
    vyn::Stats_Set<T>(id, value);
}

template <class T>
T Get(const char* group, const char* name, const T& fallback)
{
    const unsigned id = Id<T>(group, name);
    return id == vyn::kStatInvalid ? fallback : vyn::Stats_Get<T>(id);
}

template <class T>
void Set(const char* group, const char* name, const T& value)
{
    const unsigned id = Id<T>(group, name);
    if (id != vyn::kStatInvalid)
        vyn::Stats_Set<T>(id, value);
}

template <class T>
void Add(const char* group, const char* name, const T& delta)
{
    const unsigned id = Id<T>(group, name);
    if (id != vyn::kStatInvalid)
        vyn::Stats_Add<T>(id, delta);
}

} // namespace qor::gfx::rstat
