// The watch service and the watch registry.
#include "vyn/dbg/WatchService.h"

#include <cstdio>
#include <cstring>

#include "vyn/dbg/LogRecords.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/clock.h"

namespace qor::vyn::dbg {

namespace {

// Shows named values to connected tools and keeps them up to date. A service holds its own values
// in mWatches and pointers to other tables in mTableWatches, with a copy of what was last sent
// beside each. NewClient sends the new client all current watches and starts an idle task; the
// task calls Refresh, which compares each value with its copy through RefreshProp and sends those
// that differ. This static list holds the initialized services, added by Init and taken out by
// End, and owns none of them.
dtl::svector<CDebugService_Watches*> sWatchesVector;

constexpr std::uint32_t kInvalid = CPropTable::INVALID_PROPERTY;

// "prefix/name", or the name alone without a prefix.
void WatchName(char (&out)[1024], const char* prefix, const char* name)
{
    // Prefix "cam" and name "fov" give "cam/fov"; longer text is cut to 1023 characters.
    if (prefix && prefix[0])
        std::snprintf(out, sizeof(out), "%s/%s", prefix, name);
    else
        std::snprintf(out, sizeof(out), "%s", name);
}

} // namespace

void AddWatcher(CDebugService_Watches* service) { (void)sWatchesVector.push_back(service); }

void RemoveWatcher(CDebugService_Watches* service)
{
    for (std::uint32_t i = 0; i < sWatchesVector.size();) {
        if (sWatchesVector[i] == service)
            sWatchesVector.erase(sWatchesVector.begin() + i);
        else
            ++i;
    }
    if (sWatchesVector.empty()) sWatchesVector = dtl::svector<CDebugService_Watches*>();
}

// The live list is returned, not a copy, so starting or ending a service while walking it changes
// it.
const dtl::svector<CDebugService_Watches*>& GetWatchers() { return sWatchesVector; }

CDebugService_Watches::~CDebugService_Watches() { End(); }

bool CDebugService_Watches::Init(CDebugMgr* mgr)
{
    End();
    if (!CDebugService::Init(mgr, HashString<CHStrMgrNS>("Watches"), false)) {
        End();
        return false;
    }
    mWatchMsgId = CreateMsgId("DebugWatchMsg", false);
    mRemoveWatchMsgId = CreateMsgId("RemoveDebugWatchMsg", false);
    // Starts the interval now, so the first Refresh that does work comes more than kRefreshMs
    // later.
    mLastRefresh = time::GetCurrentMili();
    AddWatcher(this);
    return true;
}

void CDebugService_Watches::End()
{
    // Order matters below: the watches are removed while messages can still be sent, and the task
    // is taken from the queue before its delegate's target goes away.
    if (!IsInitialized()) return;
    while (mWatches.GetSize() > 0) RemoveWatch(&mWatches, 0, nullptr);
    RemoveWatcher(this);
    if (mUpdateTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mUpdateTask);
    mUpdateTask = vynTask();
    CDebugService::End();
}

void CDebugService_Watches::NewClient(void* client)
{
    // The queue steps a running task again and again until the frame's
    // budget is spent, so the refresh task runs only while a client is
    // connected; without one it would take every frame's budget for nothing
    // (and never let a frame on a driven clock end).
    if (!mUpdateTask.IsOk()) {
        mUpdateTask = vynQueueManager::DefaultAsyncQueueAddTask(
            vynQueueManager::eIdle, vynTask::TDelegate(this, &CDebugService_Watches::UpdateTask), dtl::any_ptr(),
            HashString<CHStrMgrNS>("CDebugService_Watches"));
        mUpdateTask.SetPolling(true);
    }
    // Only the new client gets this snapshot; the sent copies are not touched, so the others still
    // get their changes from Refresh.
    for (std::uint32_t i = 0; i < mWatches.GetSize(); ++i) SendProp(mWatches, i, client, nullptr);
    for (std::uint32_t t = 0; t < mTableWatches.size(); ++t) {
        const TPropTableWatch& watch = mTableWatches[t];
        for (std::uint32_t i = 0; i < watch.mTable->GetSize(); ++i)
            SendProp(*watch.mTable, i, client, watch.mName.c_str());
    }
}

bool CDebugService_Watches::SetWatch(const TPropName& name, const CPropType* type, const void* value)
{
    // The value itself is stored, so value must point at an object of the direct type. Nothing is
    // sent from here; the next Refresh finds the difference.
    const CPropType* direct = type && type->mBuilder ? type->mBuilder->mDirect : nullptr;
    if (!direct || !value || !mWatches.MakeImp()) return false;
    const std::uint32_t at = mWatches.Find(name, direct);
    if (at != kInvalid) {
        direct->Copy(mWatches.GetValuePtr(at), value);
        return true;
    }
    return mWatches.AddDef(CPropDef(name, direct), value) != kInvalid;
}

bool CDebugService_Watches::RemoveWatch(const TPropName& name)
{
    for (std::uint32_t i = 0; i < mWatches.GetSize(); ++i) {
        if (mWatches.GetName(i) != name) continue;
        // The index is stale after this call, so the search stops at the first match.
        RemoveWatch(&mWatches, i, nullptr);
        return true;
    }
    return false;
}

bool CDebugService_Watches::AddTableWatch(const HashString<CHStrMgrNS>& name, CPropTable* table)
{
    if (name.IsEmpty() || !table) return false;
    TPropTableWatch watch;
    watch.mName = name;
    // Only the pointer is kept: the table must live until RemoveTableWatch, since NewClient and
    // Refresh read through it.
    watch.mTable = table;
    return mTableWatches.push_back(watch) != nullptr;
}

bool CDebugService_Watches::RemoveTableWatch(const CPropTable* table)
{
    for (std::uint32_t t = 0; t < mTableWatches.size(); ++t) {
        TPropTableWatch& watch = mTableWatches[t];
        if (watch.mTable != table) continue;
        // Every watch of the table that a tool has seen is taken away by its
        // full name.
        for (std::uint32_t i = 0; i < watch.mSent.GetSize(); ++i)
            SendRemoveProp(watch.mSent.GetName(i), watch.mName.c_str());
        mTableWatches.erase(mTableWatches.begin() + t);
        return true;
    }
    return false;
}

void CDebugService_Watches::AddWatchUpdater(const dtl::delegate<void()>& updater)
{
    // Empty delegates are refused, as Refresh calls each entry without a test.
    if (updater) (void)mUpdaters.push_back(updater);
}

void CDebugService_Watches::RemoveWatchUpdater(const dtl::delegate<void()>& updater)
{
    for (std::uint32_t i = 0; i < mUpdaters.size();) {
        if (mUpdaters[i] == updater)
            mUpdaters.erase(mUpdaters.begin() + i);
        else
            ++i;
    }
}

void CDebugService_Watches::SendProp(const CPropTableConst& table, std::uint32_t index, void* client,
                                     const char* prefix)
{
    const CPropType* type = table.GetType(index);
    if (!type) return;
    char value[512] = {};
    const void* p = table.GetValuePtr(index);
    if (p) type->ToStr(value, sizeof(value), p);
    char name[1024];
    WatchName(name, prefix, table.GetName(index).c_str());
    std::uint8_t record[kWatchMsgMax];
    const int size = BuildDebugWatchMsg(record, name, value, 0.0f, 0.0f, 0.0f);
    if (client)
        Send(mWatchMsgId, record, size, client);
    else
        Send(mWatchMsgId, record, size);
}

std::uint32_t CDebugService_Watches::RefreshProp(std::uint32_t index, const CPropTableConst& table, CPropTable* sent,
                                                 const char* prefix)
{
    const CPropType* type = table.GetType(index);
    if (!type || !sent) return kInvalid;
    const TPropName& name = table.GetName(index);
    // The copy is held directly, whatever the watch holds: a variable
    // behind a pointer is compared over its value, not its address.
    const CPropType* direct = type->mBuilder ? type->mBuilder->mDirect : nullptr;
    if (!direct) return kInvalid;
    const void* current = table.GetValuePtr(index);
    if (!current) return kInvalid; // a pointer watch whose variable is not set yet

    std::uint32_t at = sent->Find(name, direct);
    bool changed = true;
    // The first sight of a watch stores a copy and always sends; the returned index is its place
    // in sent.
    if (at == kInvalid) {
        if (!sent->MakeImp()) return kInvalid;
        at = sent->AddDef(CPropDef(name, direct), current);
        if (at == kInvalid) return kInvalid;
    } else {
        bool differs = false;
        if (CNetData::MergeVectorsInPropTable(CPropDef(name, direct), sent, table, at, index, &differs)) {
            changed = differs;
            // The merge may have changed sent, so the index is looked up again.
            at = sent->Find(name, direct);
        } else {
            const void* last = static_cast<const CPropTableConst&>(*sent).GetValuePtr(at);
            // The comparison is bitwise: 0.0 turning into -0.0 counts as a change, while a NaN
            // with the same bits does not.
            changed = std::memcmp(last, current, direct->mValueSize) != 0;
            if (changed) direct->Copy(sent->GetValuePtr(at), current);
        }
    }
    if (changed) SendProp(table, index, nullptr, prefix);
    return at;
}

void CDebugService_Watches::RemoveWatch(CPropTable* table, std::uint32_t index, const char* prefix)
{
    if (!table || index >= table->GetSize()) return;
    // Finds the watch's place in the sent copy and, if the value is new or changed, sends it one
    // last time before the removal. A watch without a value gives kInvalid, and then no removal is
    // sent.
    const std::uint32_t at = RefreshProp(index, *table, &mWatchesSent, prefix);
    if (at != kInvalid) {
        SendRemoveProp(table->GetName(index), prefix);
        mWatchesSent.Remove(at, at + 1);
    }
    table->Remove(index, index + 1);
}

void CDebugService_Watches::SendRemoveProp(const TPropName& name, const char* prefix)
{
    char text[512];
    // A table's watch is named as its "DebugWatchMsg" named it.
    if (prefix && prefix[0])
        std::snprintf(text, sizeof(text), "%s/%s", prefix, name.c_str());
    else
        std::snprintf(text, sizeof(text), "%s", name.c_str());
    const int length = CutLength(text, kMaxWatchValue);
    text[length] = 0;
    // The terminator is part of the message: "cam/fov" takes 8 bytes.
    Send(mRemoveWatchMsgId, text, length + 1);
}

vynTask::EState CDebugService_Watches::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    if (!ConnectedClients()) {
        // Clearing the handle lets NewClient start a new task for the next client.
        mUpdateTask = vynTask();
        return vynTask::eFinished;
    }
    Refresh();
    return vynTask::eRunning;
}

void CDebugService_Watches::Refresh()
{
    // UpdateTask may run many times a frame; this test holds the work to one round per interval.
    if (time::GetCurrentMili() - mLastRefresh <= kRefreshMs || !ConnectedClients()) return;
    for (std::uint32_t i = 0; i < mWatches.GetSize(); ++i) (void)RefreshProp(i, mWatches, &mWatchesSent, nullptr);
    for (std::uint32_t t = 0; t < mTableWatches.size(); ++t) {
        TPropTableWatch& watch = mTableWatches[t];
        for (std::uint32_t i = 0; i < watch.mTable->GetSize(); ++i)
            (void)RefreshProp(i, *watch.mTable, &watch.mSent, watch.mName.c_str());
    }
    // Updaters run after the comparison, so a value they pass to SetWatch goes out at the next
    // refresh, while properties in mPending go out below at once, without comparison, and are then
    // dropped.
    for (std::uint32_t i = 0; i < mUpdaters.size(); ++i) mUpdaters[i]();
    mLastRefresh = time::GetCurrentMili();
    for (std::uint32_t i = 0; i < mPending.GetSize(); ++i) SendProp(mPending, i, nullptr, nullptr);
    if (mPending.GetSize() > 0) mPending.Remove(0, mPending.GetSize());
}

} // namespace qor::vyn::dbg
