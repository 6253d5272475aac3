#pragma once
// The platform game service as this machine offers it: a local stand-in kept
// in a file of the save folder (CGameSvcStore), nothing leaves the machine.
// It offers what the game-service back end asks of a platform: the local
// player and its authentication, the authentication-change notification,
// friends and players, leaderboard categories, score pages and reports,
// achievement descriptions with pictures, progress and its reports.
//
// Every call completes later: its completion is queued and runs when the
// queue is drained on the main loop (Drain, run by a task the service keeps
// on the default task-queue manager's normal queue), never inside the call.
// A completion receives what the store answers when it runs.
//
// Faults can be injected per operation: a latency of some drains, a
// connection error, a refusal (an error of another kind), never completing,
// and for pictures a failure at a chosen index.
//
// Main thread only.
//
//   qor::com::gcsvc::CGameSvc& svc = qor::com::gcsvc::CGameSvc::Shared();
//   svc.Authenticate([](qor::com::gcsvc::TSvcError e) { ... });

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "com/gcenter/sqlite/GameSvcStore.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com::gcsvc {

// What went wrong with a call: nothing, the connection (the kind the
// platform reports from its network layer), or anything else.
struct TSvcError {
    enum EKind : int { eNone = 0, eConnection, eOther };
    EKind mKind = eNone;
    bool IsError() const { return mKind != eNone; }
    bool IsConnection() const { return mKind == eConnection; }
};

enum class EOp : int {
    eAuthenticate = 0,
    eLoadFriends,
    eLoadPlayers,
    eLoadCategories,
    eLoadScores,
    eReportScore,
    eLoadAchievements,
    eLoadImage,
    eLoadProgress,
    eReportProgress,
    eCount
};

struct TFault {
    enum EKind : int { eNone = 0, eConnection, eRefuse, eNever };
    EKind mKind = eNone;
    int mLatency = 0;      // extra drains before the completion runs
    int mFailImageAt = -1; // eLoadImage: the picture index that fails
};

struct TGameSvcSettings {
    bool mEnabled = true;                 // false: the service reports itself missing
    std::string mVersion = "4.3";         // the platform version the service reports
    std::string mFolder;                  // the save folder, ending in '/'; empty: not set up, missing
    std::string mFileName = "gamesvc.db"; // a plain name inside mFolder
    std::string mSeedFile;                // the seed document of a new file (a path); empty: none
    bool mPad = false;                    // the device kind whose leaderboard ids the seed gives
    std::string mLocalId = "G:1000001";   // the local player of a new file without a seed
    std::string mLocalAlias = "Player";
};

class CGameSvc {
public:
    using TDone = std::function<void(TSvcError)>;

    // The one service of the process (platforms have one local player).
    static CGameSvc& Shared();

    CGameSvc() = default;
    ~CGameSvc();
    CGameSvc(const CGameSvc&) = delete;
    CGameSvc& operator=(const CGameSvc&) = delete;

    // Replaces the settings; closes the file so the next call opens the one
    // they name.
    void Configure(const TGameSvcSettings& settings);
    const TGameSvcSettings& Settings() const { return mSettings; }
    // Whether the service is switched on and its file opens.
    bool IsPresent();
    // The version text the service reports (empty when it is not present).
    std::string Version();

    // Opens `path` instead of the save folder's file (seeding a new one).
    // False, with nothing open, when the file is refused.
    bool Open(const char* path);
    // Closes the file; the player is no longer authenticated. Queued
    // completions still run, answering errors where they needed the file,
    // so no call is left unanswered; observers stay registered.
    void Close();
    // Forgets every queued completion without running it (for a test that
    // ends with calls in flight).
    void DropPending() { mQueue.clear(); }
    // The community systems that call the service say so while they live.
    // The service outlives every run of the program, but its drain task, the
    // task-queue manager that runs it and the queued completions belong to
    // the run: when the last user ends, the completions are dropped (they
    // answer objects going with it) and the task is taken out, so the
    // service keeps nothing of a runtime or string manager that ends next.
    void AddUser() { ++mUsers; }
    void RemoveUser();
    unsigned Users() const { return mUsers; }
    CGameSvcStore& Store() { return mStore; }

    void SetFault(EOp op, const TFault& fault);
    void ClearFaults();

    // Local player.
    bool IsAuthenticated() const { return mAuthenticated; }
    const std::string& PlayerId() const { return mLocal.mId; }
    const std::string& Alias() const { return mLocal.mAlias; }
    void Authenticate(TDone done);
    // Signs the local player out; the observers hear of it on the next drain.
    void SignOut();
    // Called (through the queue) whenever the authentication changes. The
    // id serves to remove it; 0 when nothing was added.
    int AddAuthObserver(std::function<void()> observer);
    void RemoveAuthObserver(int id);

    void LoadFriends(std::function<void(TSvcError, std::vector<std::string>)> done);
    void LoadPlayers(std::vector<std::string> ids, std::function<void(TSvcError, std::vector<TPlayer>)> done);
    void LoadCategories(std::function<void(TSvcError, std::vector<TCategory>)> done);
    void LoadScores(TScoreQuery query, std::function<void(TSvcError, TScorePage)> done);
    void ReportScore(std::string category, std::int64_t value, std::int64_t date, TDone done);
    void LoadAchievements(std::function<void(TSvcError, std::vector<TAchievement>)> done);
    // The picture of the achievement at `index` of the last description list.
    void LoadImage(std::string achievementId, int index,
                   std::function<void(TSvcError, std::vector<std::uint8_t>)> done);
    void LoadProgress(std::function<void(TSvcError, std::vector<TProgress>)> done);
    void ReportProgress(std::string achievementId, double percent, std::int64_t date, TDone done);

    // Runs the completions that are due, in the order they were queued;
    // completions queued meanwhile run on a later drain.
    void Drain();
    unsigned Pending() const { return static_cast<unsigned>(mQueue.size()); }

private:
    struct TPending {
        int mWait = 0;
        std::function<void()> mRun;
    };
    bool EnsureOpen();
    bool Seed();
    // Queues `run` under the operation's fault; on an injected error it
    // queues `fail` with that error instead.
    void Post(EOp op, std::function<void()> run, std::function<void(TSvcError)> fail);
    void Enqueue(int wait, std::function<void()> run);
    void EnsureTask();
    void RemoveTask();
    vynTask::EState TaskStep(int, vynTask, dtl::any_ptr&);
    void NotifyAuth();

    TGameSvcSettings mSettings;
    CGameSvcStore mStore;
    TPlayer mLocal;
    bool mAuthenticated = false;
    TFault mFaults[static_cast<int>(EOp::eCount)];
    std::vector<TPending> mQueue;
    std::vector<std::pair<int, std::function<void()>>> mObservers;
    int mNextObserver = 1;
    vynTask mTask;
    vynQueueManager mTaskManager; // the manager that runs mTask
    unsigned mUsers = 0;
};

} // namespace qor::com::gcsvc
