#pragma once
// Statistics groups: the engine's named run-time counters and tunables.
//
// A statistic is a single int, float, bool or case-insensitive hash string,
// kept in a named group. A call site resolves it once, by group and name, into
// a 32-bit id (group index << 16 | statistic index), keeps the id in a
// function-local static, and from then on reads, sets or adds through the id:
//
//   static const unsigned int stat_add_gfx_Draw_SpriteBatches =
//       qor::vyn::Stats_FindOrCreate<int>("gfx_Draw", "SpriteBatches");
//   qor::vyn::Stats_Add<int>(stat_add_gfx_Draw_SpriteBatches, 1);
//
// Each statistic has a default, a current value and a pause buffer, one entry
// each in three property tables of its group, all at the same index. A held
// group keeps its values when statistics are reset; any other group's current
// values go back to the defaults at every reset. While a group is paused,
// writes go to the pause buffer and readers see the current values stand
// still. Groups and statistics are never removed, so ids stay valid until
// Stats_End. kStatInvalid (-1) stands for no statistic and no group; given to
// a reset it means every group.
//
// The manager exists between Stats_Init and Stats_End. The functions that say
// so answer -1, 0, false or nothing without it; the inline value access, the
// defaults and the members of CStatManager and CStatGroup need it and an id
// that Stats_FindOrCreate returned. Main thread only; the manager's vector of
// groups moves when a group is created, so no code keeps a pointer to a group.

#include <cstdint>
#include <type_traits>

#include "dtl/vector.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

using TStatName = HashString<CHStrMgrNS>;

constexpr unsigned int kStatInvalid = 0xFFFFFFFFu;
// Largest group or statistic index: 0xFFFF in both would read as kStatInvalid.
constexpr unsigned int kStatMaxIndex = 0xFFFEu;

// The value types a statistic can have.
template <class T>
inline constexpr bool is_stat_type_v =
    std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool> || std::is_same_v<T, TStatName>;

class CStatGroup {
public:
    CStatGroup(unsigned int id, const TStatName& name) : mId(id), mName(name) {}

    // The id of the statistic (name, T), created with `def` in all three tables
    // when absent. kStatInvalid when memory runs out or the group is full.
    template <class T> unsigned int FindStat(const TStatName& name, const T& def);

    // Number of statistics (entries of the defaults).
    unsigned int GetNum() const { return mDefaults.GetSize(); }
    // Definition index of the statistic's default entry; 0 for kStatInvalid
    // or a group without statistics.
    std::uint16_t GetDef(unsigned int id) const;
    void SetHold(bool hold) { mHold = hold; }
    // Writers go to the pause buffer while paused, else to the current values.
    void SetPause(bool pause);
    // Unless held, the current values become a copy of the defaults.
    void ResetStats();

    unsigned int mId;
    TStatName mName;
    CPropTable mPause; // pause buffer
    CPropTable mDefaults;
    CPropTable mValues; // current values
    CPropTable mWrite;  // a second handle on mValues, or on mPause while paused
    bool mHold = false;
    bool mPaused = false;
};

class CStatManager : public dtl::svector<CStatGroup> {
public:
    // The group of that name, created when absent; null when memory runs out
    // or no group id is left.
    CStatGroup* FindGroup(const TStatName& name);
    // The group of that name or null.
    CStatGroup* ExistsGroup(const TStatName& name);
    unsigned int GetGroupId(const TStatName& name);
    unsigned int GetGroupId(unsigned int index) const { return index << 16; }
    unsigned int GetNumStatGroups() const { return size(); }
    // 0 for an index without a group.
    unsigned int GetNumStatsInGroup(unsigned int index) const;
    unsigned int GetStatId(unsigned int groupIndex, unsigned int statIndex) const
    {
        return (groupIndex << 16) | (statIndex & 0xFFFFu);
    }
    // kStatInvalid: every group; otherwise the group with that id. Held groups
    // are never touched.
    void ResetStats(unsigned int id);
};

// The one manager; null before Stats_Init and after Stats_End.
extern CStatManager* sStatManager;

// Creates the manager without groups (nothing when it exists). False only when
// its memory cannot be had.
bool Stats_Init();
// Destroys every group and the manager.
void Stats_End();
// How many managers Stats_Init has made since the program started. An id
// kept together with this number (and a manager present) is still valid
// while the number is unchanged.
unsigned int Stats_GetGeneration();

unsigned int Stats_AddGroup(const TStatName& name);
void Stats_SetGroupHold(unsigned int id, bool hold);
void Stats_SetGroupPause(unsigned int id, bool pause);
// Without creating a group; kStatInvalid when there is none.
unsigned int Stats_GetGroupId(const TStatName& name);
unsigned int Stats_GetGroupId(unsigned int index);
unsigned int Stats_GetNumGroups();
unsigned int Stats_GetNumInGroup(unsigned int index);
unsigned int Stats_GetStatId(unsigned int groupIndex, unsigned int statIndex);

// The id of statistic (group, name, T), creating the group and the statistic
// (zero value in all three tables) as needed. kStatInvalid without a manager.
template <class T> unsigned int Stats_FindOrCreate(const TStatName& group, const TStatName& name);
// True when the group exists and has a statistic of that name and type.
template <class T> bool Stats_Exists(const TStatName& group, const TStatName& name);
// Writes the statistic's default; the current value takes it at the next
// reset. Nothing for kStatInvalid.
template <class T> void Stats_SetDefault(unsigned int id, const T& value);

void Stats_ResetStats(unsigned int id);
void Stats_CloseFrame(unsigned int id);
// out becomes a copy of the group's current values. Nothing for kStatInvalid.
void Stats_LogGroup(unsigned int id, CPropTable& out);
// Write the statistics of one group (of every group) as text lines to the
// installed log writer; nothing is written without one. They change nothing.
void Stats_LogGroup(unsigned int id);
void Stats_LogAll();
using TStatsLogWriter = void (*)(const char* line);
TStatsLogWriter Stats_SetLogWriter(TStatsLogWriter writer);
// Drawing of statistics belongs to the debug desktop; nothing here.
void Stats_DrawGroup();

// ---- value access through an id (main thread, manager present, valid id) ----

namespace impl {
inline CStatGroup& StatGroupOf(unsigned int id) { return (*sStatManager)[id >> 16]; }
} // namespace impl

template <class T> inline T Stats_Get(unsigned int id)
{
    static_assert(is_stat_type_v<T>, "not a statistic type");
    const CPropTableConst& values = impl::StatGroupOf(id).mValues;
    return *static_cast<const T*>(values.GetValuePtr(id & 0xFFFFu));
}

template <class T> inline void Stats_Set(unsigned int id, const T& value)
{
    static_assert(is_stat_type_v<T>, "not a statistic type");
    *static_cast<T*>(impl::StatGroupOf(id).mWrite.GetValuePtr(id & 0xFFFFu)) = value;
}

template <class T> inline void Stats_Add(unsigned int id, const T& delta)
{
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>, "only numbers add up");
    *static_cast<T*>(impl::StatGroupOf(id).mWrite.GetValuePtr(id & 0xFFFFu)) += delta;
}

// ---- templates ----

template <class T> unsigned int CStatGroup::FindStat(const TStatName& name, const T& def)
{
    static_assert(is_stat_type_v<T>, "not a statistic type");
    const CPropType* type = PropTypeOf<T>();
    CPropTable* tables[3] = {&mDefaults, &mValues, &mPause};
    unsigned int index = CPropTableConst::INVALID_PROPERTY;
    bool consistent = true;
    for (CPropTable* t : tables) {
        const unsigned int i = t->Find(name, type);
        if (t == tables[0])
            index = i;
        else
            consistent = consistent && i == index;
    }
    if (!consistent) return kStatInvalid;
    if (index == CPropTableConst::INVALID_PROPERTY) {
        // The three entries go in together or not at all, so that they keep one
        // index.
        if (mDefaults.GetSize() > kStatMaxIndex) return kStatInvalid;
        index = mDefaults.GetSize();
        unsigned int added = 0;
        for (CPropTable* t : tables) {
            if (t->GetSize() != index || t->Add(name, def) != index) break;
            ++added;
        }
        if (added != 3) {
            for (unsigned int k = 0; k < added; ++k) tables[k]->Remove(index, index + 1);
            return kStatInvalid;
        }
    }
    mWrite = mPaused ? mPause : mValues;
    return mId | index;
}

template <class T> unsigned int Stats_FindOrCreate(const TStatName& group, const TStatName& name)
{
    if (!sStatManager) return kStatInvalid;
    CStatGroup* g = sStatManager->FindGroup(group);
    return g ? g->FindStat(name, T()) : kStatInvalid;
}

template <class T> bool Stats_Exists(const TStatName& group, const TStatName& name)
{
    if (!sStatManager) return false;
    const CStatGroup* g = sStatManager->ExistsGroup(group);
    return g && g->mDefaults.Find(name, PropTypeOf<T>()) != CPropTableConst::INVALID_PROPERTY;
}

template <class T> void Stats_SetDefault(unsigned int id, const T& value)
{
    static_assert(is_stat_type_v<T>, "not a statistic type");
    if (id == kStatInvalid) return;
    if (T* slot = static_cast<T*>(impl::StatGroupOf(id).mDefaults.GetValuePtr(id & 0xFFFFu))) *slot = value;
}

} // namespace qor::vyn
