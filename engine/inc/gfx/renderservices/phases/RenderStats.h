#pragma once
// Access to the render pipeline's statistics: tunables of the held group
// "RenderService_Hints" and counters of "RenderService". The free functions
// look the id up at each use; a TStat keeps it and looks it up again only
// when the statistics manager was made anew (the runtime core can end and
// start again, and a kept id would then name another statistic). Without a
// statistics manager reads give the fallback and writes do nothing.

#include "vyn/stats.h"

namespace qor::gfx::rstat {

inline constexpr const char* kHints = "RenderService_Hints";
inline constexpr const char* kCounters = "RenderService";

template <class T> unsigned Id(const char* group, const char* name)
{
    return vyn::Stats_FindOrCreate<T>(vyn::TStatName(group), vyn::TStatName(name));
}

// Writes value as the statistic's default and current value.
template <class T> void Init(const char* group, const char* name, const T& value)
{
    const unsigned id = Id<T>(group, name);
    if (id == vyn::kStatInvalid) return;
    vyn::Stats_SetDefault<T>(id, value);
    vyn::Stats_Set<T>(id, value);
}

template <class T> T Get(const char* group, const char* name, const T& fallback)
{
    const unsigned id = Id<T>(group, name);
    return id == vyn::kStatInvalid ? fallback : vyn::Stats_Get<T>(id);
}

template <class T> void Set(const char* group, const char* name, const T& value)
{
    const unsigned id = Id<T>(group, name);
    if (id != vyn::kStatInvalid) vyn::Stats_Set<T>(id, value);
}

template <class T> void Add(const char* group, const char* name, const T& delta)
{
    const unsigned id = Id<T>(group, name);
    if (id != vyn::kStatInvalid) vyn::Stats_Add<T>(id, delta);
}

// One statistic read or written every frame.
template <class T> class TStat {
public:
    TStat(const char* group, const char* name) : mGroup(group), mName(name) {}

    T Get(const T& fallback) const
    {
        const unsigned id = Id();
        return id == vyn::kStatInvalid ? fallback : vyn::Stats_Get<T>(id);
    }
    void Set(const T& value) const
    {
        const unsigned id = Id();
        if (id != vyn::kStatInvalid) vyn::Stats_Set<T>(id, value);
    }
    void Add(const T& delta) const
    {
        const unsigned id = Id();
        if (id != vyn::kStatInvalid) vyn::Stats_Add<T>(id, delta);
    }

private:
    unsigned Id() const
    {
        if (!vyn::sStatManager) return vyn::kStatInvalid;
        const unsigned generation = vyn::Stats_GetGeneration();
        if (generation != mGeneration || mId == vyn::kStatInvalid) {
            mId = rstat::Id<T>(mGroup, mName);
            mGeneration = generation;
        }
        return mId;
    }

    const char* mGroup;
    const char* mName;
    mutable unsigned mId = vyn::kStatInvalid;
    mutable unsigned mGeneration = 0;
};

} // namespace qor::gfx::rstat
