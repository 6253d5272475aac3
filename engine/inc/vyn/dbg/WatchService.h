#pragma once
// The watch service "Watches": named values that remote tools display and
// the game keeps up to date. While a tool is connected, every refresh (more
// than kRefreshMs after the last one) compares each watched value with the
// copy last sent and sends the changed ones as "DebugWatchMsg" records; a
// watch taken away is announced with "RemoveDebugWatchMsg". Pending values
// are sent once, at the next refresh, then dropped.
//
// Watches come in three kinds: values in the service's own table (a value
// held by the table, or a variable it points to, which its owner keeps
// alive), whole tables watched under a name (their watches are named
// "name/property"), and pending values.
//
// Live services stand in a registry (GetWatchers) so code can reach them.
// Main thread only.

#include "vyn/dbg/DebugService.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/time/CTask.h"

namespace qor::vyn::dbg {

class CDebugService_Watches : public CDebugService {
public:
    static constexpr long long kRefreshMs = 500;

    struct TPropTableWatch {
        HashString<CHStrMgrNS> mName;
        CPropTable* mTable = nullptr; // the owner's
        CPropTable mSent;
    };

    CDebugService_Watches() = default;
    ~CDebugService_Watches() override;

    // Registers "Watches" (not buffered) with `mgr`, takes the message ids
    // and joins the registry. The refresh task runs on the default
    // asynchronous queue (Idle) from the first client's connection until a
    // pass finds no client connected.
    bool Init(CDebugMgr* mgr);
    // Takes every own watch away (announced), leaves the registry, stops the
    // task and ends the base service.
    void End() override;
    // Starts the refresh task; sends every own watch and every table watch
    // to that client (when it is subscribed).
    void NewClient(void* client) override;

    // The service's own watches; set values through the table.
    CPropTable& GetWatches() { return mWatches; }
    template <class T> std::uint32_t WatchValue(const TPropName& name, const T& value)
    {
        return (mWatches.MakeImp() ? mWatches.AddUnique(name, value, true) : CPropTable::INVALID_PROPERTY);
    }
    template <class T> std::uint32_t WatchVariable(const TPropName& name, T* variable)
    {
        return mWatches.MakeImp() ? mWatches.AddPointer(name, variable) : CPropTable::INVALID_PROPERTY;
    }
    // Sets the own watch of that name to a copy of *value held directly (a
    // value of `type`'s family), adding it when missing. False without memory.
    bool SetWatch(const TPropName& name, const CPropType* type, const void* value);
    // Takes the first own watch of that name away; false when there is none.
    bool RemoveWatch(const TPropName& name);

    // Watches a table under a name (the table stays its owner's and must
    // outlive the watch). False without a name or table, or without memory.
    bool AddTableWatch(const HashString<CHStrMgrNS>& name, CPropTable* table);
    // Stops watching the table; its watches are announced as removed.
    bool RemoveTableWatch(const CPropTable* table);
    std::uint32_t GetTableWatchCount() const { return mTableWatches.size(); }

    // A value sent once at the next refresh with a client.
    template <class T> bool AddPending(const TPropName& name, const T& value)
    {
        return mPending.MakeImp() && mPending.Add(name, value) != CPropTable::INVALID_PROPERTY;
    }
    std::uint32_t GetPendingCount() const { return mPending.GetSize(); }

    void AddWatchUpdater(const dtl::delegate<void()>& updater);
    void RemoveWatchUpdater(const dtl::delegate<void()>& updater);

    // One property as a "DebugWatchMsg" ("prefix/name" with a prefix), to
    // one client or (null) to every subscriber.
    void SendProp(const CPropTableConst& table, std::uint32_t index, void* client, const char* prefix);
    // Sends the property when it differs from its copy in `sent` (or has
    // none), after updating the copy. Returns its index in `sent`.
    std::uint32_t RefreshProp(std::uint32_t index, const CPropTableConst& table, CPropTable* sent, const char* prefix);
    // Sends a last change, announces the removal, removes the property.
    void RemoveWatch(CPropTable* table, std::uint32_t index, const char* prefix);
    void SendRemoveProp(const TPropName& name, const char* prefix);

    // The refresh; the task queue runs it on every pass.
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    // One refresh now when it is due (what the task does).
    void Refresh();

private:
    CPropTable mWatches;
    CPropTable mWatchesSent;
    dtl::svector<TPropTableWatch> mTableWatches;
    CPropTable mPending;
    vynTask mUpdateTask;
    void* mWatchMsgId = nullptr;
    void* mRemoveWatchMsgId = nullptr;
    long long mLastRefresh = 0;
    dtl::svector<dtl::delegate<void()>> mUpdaters;
};

// The watch registry.
void AddWatcher(CDebugService_Watches* service);
void RemoveWatcher(CDebugService_Watches* service);
const dtl::svector<CDebugService_Watches*>& GetWatchers();

} // namespace qor::vyn::dbg
