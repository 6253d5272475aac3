// Statistics groups: the manager, groups, reset, pause and the log walk.
#include "vyn/Notify.h"
#include "vyn/stats.h"

#include "sal/libc.h"
#include "vyn/mem/memory.h"

#include <new>

namespace qor::vyn {

// Keeps named groups of statistics in one manager that exists between Stats_Init and Stats_End.
// The free functions reach it through this pointer and fall back to an invalid id, zero or doing
// nothing while it is null. An id holds a group's position in its upper 16 bits and a statistic
// within the group in its lower 16. Logging formats a group's values as text and passes them line
// by line to an installed writer.
CStatManager* sStatManager = nullptr;

namespace {

TStatsLogWriter sLogWriter = nullptr;

// The lower half of the id is ignored, so a statistic's id finds its group too: 0x00020005 gives
// index 2.
CStatGroup* GroupOfId(unsigned int id)
{
    if (!sStatManager || id == kStatInvalid) return nullptr;
    const unsigned int index = id >> 16;
    return index < sStatManager->size() ? &(*sStatManager)[index] : nullptr;
}

// The writer gets a pointer to a stack buffer that the next value overwrites, so it must copy any
// text it keeps. A value that cannot be converted is still logged, with nothing after the equals
// sign.
void LogOneGroup(const CStatGroup& g)
{
    if (!sLogWriter) return;
    char value[256];
    char line[512];
    const CPropTableConst& values = g.mValues;
    for (std::uint32_t i = 0; i < values.GetSize(); ++i) {
        const CPropType* type = values.GetType(i);
        const void* p = values.GetValuePtr(i);
        value[0] = '\0';
        if (type && p && !type->ToStr(value, sizeof(value), p)) value[0] = '\0';
        sal::SPrintf(line, sizeof(line), "%s.%s = %s", g.mName.c_str(), values.GetName(i).c_str(), value);
        sLogWriter(line);
    }
}

} // namespace

std::uint16_t CStatGroup::GetDef(unsigned int id) const
{
    if (id == kStatInvalid) return 0;
    return mDefaults.GetDef(id & 0xFFFFu).GetIndex();
}

// While paused, writes go to mPause, so mValues keeps what it held when the pause began.
void CStatGroup::SetPause(bool pause)
{
    mPaused = pause;
    mWrite = pause ? mPause : mValues;
}

void CStatGroup::ResetStats()
{
    // Assign keeps the implementation, so the write handle stays on it.
    // Assigning into an implementation that already holds the layout cannot fail.
    if (!mHold) static_cast<void>(mValues.Assign(mDefaults));
}

CStatGroup* CStatManager::FindGroup(const TStatName& name)
{
    if (CStatGroup* g = ExistsGroup(name)) return g;
    if (size() > kStatMaxIndex) return nullptr;
    // The new group's id comes from the position it is about to take: the third group gets 2 << 16
    // = 0x00020000. Removing or reordering groups would break GroupOfId.
    return push_back(CStatGroup(size() << 16, name));
}

CStatGroup* CStatManager::ExistsGroup(const TStatName& name)
{
    for (CStatGroup& g : *this)
        if (g.mName == name) return &g;
    return nullptr;
}

unsigned int CStatManager::GetGroupId(const TStatName& name)
{
    const CStatGroup* g = ExistsGroup(name);
    return g ? g->mId : kStatInvalid;
}

unsigned int CStatManager::GetNumStatsInGroup(unsigned int index) const
{
    return index < size() ? (*this)[index].GetNum() : 0u;
}

// kStatInvalid stands for all groups here. Any other id is compared whole, and held groups keep
// their values.
void CStatManager::ResetStats(unsigned int id)
{
    for (CStatGroup& g : *this)
        if (id == kStatInvalid || g.mId == id) g.ResetStats();
}

namespace {
unsigned int sGeneration = 0;
} // namespace

bool Stats_Init()
{
    if (sStatManager) return true;
    void* block = mem::Alloc(static_cast<unsigned int>(sizeof(CStatManager)), mem::kDefaultCategory);
    if (!block) return false;
    sStatManager = ::new (block) CStatManager();
    // Counts only managers really created, so a changed value tells a caller that ids it stored
    // belong to an earlier manager.
    ++sGeneration;
    return true;
}

unsigned int Stats_GetGeneration() { return sGeneration; }

void Stats_End()
{
    CStatManager* m = sStatManager;
    if (!m) return;
    // Cleared before the destructor runs, so a call made during teardown finds no manager.
    sStatManager = nullptr;
    m->~CStatManager();
    mem::Free(m);
}

unsigned int Stats_AddGroup(const TStatName& name)
{
    if (!sStatManager) return kStatInvalid;
    const CStatGroup* g = sStatManager->FindGroup(name);
    return g ? g->mId : kStatInvalid;
}

void Stats_SetGroupHold(unsigned int id, bool hold)
{
    if (CStatGroup* g = GroupOfId(id)) g->SetHold(hold);
}

void Stats_SetGroupPause(unsigned int id, bool pause)
{
    if (CStatGroup* g = GroupOfId(id)) g->SetPause(pause);
}

unsigned int Stats_GetGroupId(const TStatName& name)
{
    return sStatManager ? sStatManager->GetGroupId(name) : kStatInvalid;
}

// The index is not checked against the group count; GroupOfId does that when the id is used.
unsigned int Stats_GetGroupId(unsigned int index) { return sStatManager ? index << 16 : kStatInvalid; }

unsigned int Stats_GetNumGroups() { return sStatManager ? sStatManager->GetNumStatGroups() : 0u; }

unsigned int Stats_GetNumInGroup(unsigned int index)
{
    return sStatManager ? sStatManager->GetNumStatsInGroup(index) : 0u;
}

unsigned int Stats_GetStatId(unsigned int groupIndex, unsigned int statIndex)
{
    return sStatManager ? sStatManager->GetStatId(groupIndex, statIndex) : kStatInvalid;
}

void Stats_ResetStats(unsigned int id)
{
    if (sStatManager) sStatManager->ResetStats(id);
}

void Stats_CloseFrame(unsigned int id) { Stats_ResetStats(id); }

void Stats_LogGroup(unsigned int id, CPropTable& out)
{
    if (const CStatGroup* g = GroupOfId(id))
        (void)QOR_CHECK(out.Assign(g->mValues), "stats: group %u could not be copied out", id);
}

void Stats_LogGroup(unsigned int id)
{
    if (const CStatGroup* g = GroupOfId(id)) LogOneGroup(*g);
}

void Stats_LogAll()
{
    if (!sStatManager) return;
    for (const CStatGroup& g : *sStatManager) LogOneGroup(g);
}

TStatsLogWriter Stats_SetLogWriter(TStatsLogWriter writer)
{
    const TStatsLogWriter old = sLogWriter;
    sLogWriter = writer;
    return old;
}

void Stats_DrawGroup() {}

} // namespace qor::vyn
