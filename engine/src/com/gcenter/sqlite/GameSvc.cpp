// The local platform game service (com/gcenter/sqlite/GameSvc.h).
#include "com/gcenter/sqlite/GameSvc.h"

#include <string>
#include <utility>

#include "com/gcenter/sqlite/GameSvcSeed.h"
#include "dtl/delegate.h"

#include <cstdio>

namespace qor::com::gcsvc {

// Creates the service on first use. The later calls return the same object, so its address may be
// kept.
CGameSvc& CGameSvc::Shared()
{
    // Never destroyed: completions and tasks may still name it while other
    // statics go away at exit. Its file commits every write when made.
    static CGameSvc* sShared = new CGameSvc();
    return *sShared;
}

// Waiting completions go first, before the observers and the store they use.
CGameSvc::~CGameSvc()
{
    DropPending();
    mObservers.clear();
    Close();
    RemoveTask();
}

// The store is closed so that the next IsPresent opens it again under the new settings; the login
// state is lost with it.
void CGameSvc::Configure(const TGameSvcSettings& settings)
{
    Close();
    mSettings = settings;
}

// Not a plain query: the first call may open the store and fill it from the seed.
bool CGameSvc::IsPresent() { return mSettings.mEnabled && EnsureOpen(); }

std::string CGameSvc::Version() { return IsPresent() ? mSettings.mVersion : std::string(); }

// Opens the store and seeds it only when it is empty, so existing data is kept. The local player
// is loaded too, but stays signed out until Authenticate.
bool CGameSvc::Open(const char* path)
{
    Close();
    if (!mStore.Open(path)) return false;
    if (mStore.IsEmpty() && !Seed()) {
        // Closed again so that IsOpen does not report a store without its seed; the next
        // EnsureOpen tries once more.
        mStore.Close();
        return false;
    }
    (void)mStore.LocalPlayer(&mLocal);
    return true;
}

bool CGameSvc::EnsureOpen()
{
    // An open store is accepted before the settings are looked at; IsPresent tests mEnabled
    // itself.
    if (mStore.IsOpen()) return true;
    if (!mSettings.mEnabled) return false;
    // The file name comes from the program's settings, never from outside
    // data; it must stay a plain name inside the save folder.
    const std::string& name = mSettings.mFileName;
    if (mSettings.mFolder.empty() || !IsPlainFileName(name)) return false;
    std::string path = mSettings.mFolder;
    if (path.back() != '/') path += '/';
    return Open((path + name).c_str());
}

namespace {

// A whole small file, or nothing when it is missing or larger than `limit`.
std::vector<std::uint8_t> ReadSmallFile(const std::string& path, std::size_t limit)
{
    std::vector<std::uint8_t> bytes;
    if (path.empty()) return bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::uint8_t block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        // Checked before the block is added, so a file of exactly `limit` bytes is kept, while one
        // byte more gives an empty result, the same as a missing file.
        if (bytes.size() + got > limit) {
            bytes.clear();
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(f);
    return bytes;
}

} // namespace

// Without a seed file the store gets just the local player from the settings. With one, an
// unreadable, empty or oversized file makes the seeding fail, and Open with it.
bool CGameSvc::Seed()
{
    if (mSettings.mSeedFile.empty()) return mStore.PutPlayer({mSettings.mLocalId, mSettings.mLocalAlias}, true);
    const std::vector<std::uint8_t> text = ReadSmallFile(mSettings.mSeedFile, kMaxSeedBytes);
    // The seed's picture lies beside it; the seed checked its name is plain.
    const std::size_t slash = mSettings.mSeedFile.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : mSettings.mSeedFile.substr(0, slash + 1);
    auto readPicture = [&folder](const std::string& name) { return ReadSmallFile(folder + name, kMaxSeedBytes); };
    return !text.empty() && LoadGameSvcSeed(text.data(), text.size(), mSettings.mPad, readPicture, &mStore);
}

// Signs the player out without calling the observers, unlike SignOut.
void CGameSvc::Close()
{
    mAuthenticated = false;
    mLocal = {};
    mStore.Close();
}

void CGameSvc::SetFault(EOp op, const TFault& fault)
{
    const int i = static_cast<int>(op);
    // The op indexes a fixed array, so a value outside it is ignored.
    if (i >= 0 && i < static_cast<int>(EOp::eCount)) mFaults[i] = fault;
}

void CGameSvc::ClearFaults()
{
    for (TFault& f : mFaults) f = TFault();
}

// Called on each Enqueue; it returns at once while the task is valid and the default manager is
// still the one it was added to. Otherwise the task moves to the present default.
void CGameSvc::EnsureTask()
{
    // The queue follows the program's default task-queue manager.
    if (mTask.IsOk() && vynQueueManager::GetDefault() == mTaskManager) return;
    RemoveTask();
    mTask =
        vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal, dtl::bind_method<&CGameSvc::TaskStep>(this),
                                                  dtl::any_ptr(), vyn::HashString<vyn::CHStrMgrNS>("GameSvc Drain"));
    if (mTask.IsOk()) mTaskManager = vynQueueManager::GetDefault();
}

// Uses the manager remembered in mTaskManager, since the default may have changed after the task
// was added.
void CGameSvc::RemoveTask()
{
    if (mTask.IsOk() && mTaskManager.Get()) {
        vynTaskQueue queue = mTaskManager.Get()->GetDefaultQueue(vynQueueManager::eNormal);
        (void)queue.RemoveTask(mTask);
    }
    mTask = vynTask();
    mTaskManager = vynQueueManager();
}

void CGameSvc::RemoveUser()
{
    // Only the step from 1 to 0 cleans up: with two users the first call stops at 1. A call at 0
    // is ignored, which keeps the counter from going below zero.
    if (mUsers == 0 || --mUsers > 0) return;
    // Dropped completions are not called; the references they hold are freed with them.
    DropPending();
    RemoveTask();
}

vynTask::EState CGameSvc::TaskStep(int, vynTask, dtl::any_ptr&)
{
    Drain();
    // Keeps the task going, so the queue is drained again on the next step even if it is empty
    // now.
    return vynTask::eRunning;
}

// `wait` counts the drains to let pass, and a negative one counts as 0. The work never runs inside
// this call, only from a later Drain.
void CGameSvc::Enqueue(int wait, std::function<void()> run)
{
    mQueue.push_back({wait < 0 ? 0 : wait, std::move(run)});
    EnsureTask();
}

// The common way in for the requests below: an injected fault or an absent service queues `fail`,
// otherwise `run` is queued. Both go through the queue, so a caller is never called back before
// its own request returns.
void CGameSvc::Post(EOp op, std::function<void()> run, std::function<void(TSvcError)> fail)
{
    const TFault& fault = mFaults[static_cast<int>(op)];
    switch (fault.mKind) {
    // Neither callback is queued, so the request stays unanswered.
    case TFault::eNever: return;
    case TFault::eConnection: Enqueue(fault.mLatency, [fail] { fail({TSvcError::eConnection}); }); return;
    case TFault::eRefuse: Enqueue(fault.mLatency, [fail] { fail({TSvcError::eOther}); }); return;
    case TFault::eNone: break;
    }
    // Tested when the request is made; `run` still checks the store and the login when its turn
    // comes, as both may change in between.
    if (!IsPresent()) {
        Enqueue(fault.mLatency, [fail] { fail({TSvcError::eOther}); });
        return;
    }
    Enqueue(fault.mLatency, std::move(run));
}

// Splits the queue into due and waiting entries and keeps the order in each. A wait of 2 is kept
// at 2 and at 1, then runs on the third drain, when it has reached 0.
void CGameSvc::Drain()
{
    // Only what is queued now; a completion that queues more waits a drain.
    std::vector<std::function<void()>> due;
    std::vector<TPending> keep;
    for (TPending& p : mQueue) {
        if (p.mWait-- > 0)
            keep.push_back(std::move(p));
        else
            due.push_back(std::move(p.mRun));
    }
    // Replaced before anything runs, because the completions may call Enqueue and their new
    // entries must land in the new queue.
    mQueue = std::move(keep);
    for (std::function<void()>& run : due) run();
}

// Observers are called from the queue, so whoever changed the login state finishes first. The list
// is read at that later time and includes observers added in between.
void CGameSvc::NotifyAuth()
{
    Enqueue(0, [this] {
        // A copy: an observer may remove itself or another.
        auto observers = mObservers;
        for (auto& [id, observer] : observers) observer();
    });
}

// Returns the id to pass to RemoveAuthObserver, or 0 for an empty function; callers keep 0 to mean
// not registered.
int CGameSvc::AddAuthObserver(std::function<void()> observer)
{
    if (!observer) return 0;
    mObservers.emplace_back(mNextObserver, std::move(observer));
    return mNextObserver++;
}

void CGameSvc::RemoveAuthObserver(int id)
{
    for (auto it = mObservers.begin(); it != mObservers.end(); ++it) {
        if (it->first != id) continue;
        mObservers.erase(it);
        // Leaves at once, since erasing has made the iterator invalid. An unknown id changes
        // nothing.
        return;
    }
}

// Signs in as the store's local player. A store without one answers with an error and leaves the
// login state as it was.
void CGameSvc::Authenticate(TDone done)
{
    auto fail = [done](TSvcError e) { done(e); };
    Post(
        EOp::eAuthenticate,
        [this, done] {
            TPlayer local;
            if (!mStore.LocalPlayer(&local)) {
                done({TSvcError::eOther});
                return;
            }
            // Observers hear of a first sign-in or another player; signing in again as the same
            // player stays silent.
            const bool changed = !mAuthenticated || local.mId != mLocal.mId;
            mLocal = local;
            mAuthenticated = true;
            // This only queues the call, so `done` runs before the observers although it stands
            // after it.
            if (changed) NotifyAuth();
            done({});
        },
        fail);
}

// mLocal keeps the old player, so the requests that need a login must test mAuthenticated and not
// the id.
void CGameSvc::SignOut()
{
    if (!mAuthenticated) return;
    mAuthenticated = false;
    NotifyAuth();
}

// The readers below answer from the store when the completion runs; a
// player who is not signed in gets an error of the other kind, as the
// platform answers a call it cannot serve.

void CGameSvc::LoadFriends(std::function<void(TSvcError, std::vector<std::string>)> done)
{
    Post(
        EOp::eLoadFriends,
        [this, done] {
            std::vector<std::string> ids;
            if (!mAuthenticated || !mStore.FriendIds(mLocal.mId, &ids)) return done({TSvcError::eOther}, {});
            done({}, std::move(ids));
        },
        [done](TSvcError e) { done(e, {}); });
}

// Works without a login too; then no friend ids are loaded and mIsFriend is not set here.
void CGameSvc::LoadPlayers(std::vector<std::string> ids, std::function<void(TSvcError, std::vector<TPlayer>)> done)
{
    Post(
        EOp::eLoadPlayers,
        [this, ids = std::move(ids), done] {
            std::vector<TPlayer> players;
            if (!mStore.Players(ids, &players)) return done({TSvcError::eOther}, {});
            std::vector<std::string> friends;
            if (mAuthenticated) (void)mStore.FriendIds(mLocal.mId, &friends);
            for (TPlayer& p : players)
                for (const std::string& f : friends)
                    if (f == p.mId) p.mIsFriend = true;
            done({}, std::move(players));
        },
        [done](TSvcError e) { done(e, {}); });
}

void CGameSvc::LoadCategories(std::function<void(TSvcError, std::vector<TCategory>)> done)
{
    Post(
        EOp::eLoadCategories,
        [this, done] {
            std::vector<TCategory> list;
            if (!mStore.Categories(&list)) return done({TSvcError::eOther}, {});
            done({}, std::move(list));
        },
        [done](TSvcError e) { done(e, {}); });
}

void CGameSvc::LoadScores(TScoreQuery query, std::function<void(TSvcError, TScorePage)> done)
{
    Post(
        EOp::eLoadScores,
        [this, query = std::move(query), done] {
            TScorePage page;
            // A friends-only page needs a signed-in player to know whose friends count; the open
            // page does not.
            if (query.mFriendsOnly && !mAuthenticated) return done({TSvcError::eOther}, {});
            // An empty id stands for nobody signed in, so the last player's id in mLocal is not
            // used after a sign-out.
            if (!mStore.ScorePage(mAuthenticated ? mLocal.mId : std::string(), query, &page))
                return done({TSvcError::eOther}, {});
            done({}, std::move(page));
        },
        [done](TSvcError e) { done(e, {}); });
}

void CGameSvc::ReportScore(std::string category, std::int64_t value, std::int64_t date, TDone done)
{
    Post(
        EOp::eReportScore,
        [this, category = std::move(category), value, date, done] {
            TScore s;
            // Taken when the completion runs, so the score belongs to the player signed in then,
            // not at the time of the call.
            s.mPlayerId = mLocal.mId;
            s.mCategory = category;
            s.mValue = value;
            s.mDate = date;
            // The login is tested first, so nothing is written for a signed-out player; a failed
            // write gives the same error.
            done(mAuthenticated && mStore.AddScore(s) ? TSvcError{} : TSvcError{TSvcError::eOther});
        },
        done);
}

void CGameSvc::LoadAchievements(std::function<void(TSvcError, std::vector<TAchievement>)> done)
{
    Post(
        EOp::eLoadAchievements,
        [this, done] {
            std::vector<TAchievement> list;
            if (!mStore.Achievements(&list)) return done({TSvcError::eOther}, {});
            done({}, std::move(list));
        },
        [done](TSvcError e) { done(e, {}); });
}

void CGameSvc::LoadImage(std::string achievementId, int index,
                         std::function<void(TSvcError, std::vector<std::uint8_t>)> done)
{
    const TFault& fault = mFaults[static_cast<int>(EOp::eLoadImage)];
    // Fails a single picture by its index, ahead of the fault kinds in Post. A negative
    // mFailImageAt matches no index. The index serves only this test; the store finds the picture
    // by achievement id.
    if (fault.mFailImageAt >= 0 && fault.mFailImageAt == index) {
        Enqueue(fault.mLatency, [done] { done({TSvcError::eOther}, {}); });
        return;
    }
    Post(
        EOp::eLoadImage,
        [this, id = std::move(achievementId), done] {
            std::vector<std::uint8_t> bytes;
            if (!mStore.Picture(id, &bytes)) return done({TSvcError::eOther}, {});
            done({}, std::move(bytes));
        },
        [done](TSvcError e) { done(e, {}); });
}

void CGameSvc::LoadProgress(std::function<void(TSvcError, std::vector<TProgress>)> done)
{
    Post(
        EOp::eLoadProgress,
        [this, done] {
            std::vector<TProgress> list;
            // Progress belongs to a player, so unlike the achievement list it needs a login.
            if (!mAuthenticated || !mStore.Progress(mLocal.mId, &list)) return done({TSvcError::eOther}, {});
            done({}, std::move(list));
        },
        [done](TSvcError e) { done(e, {}); });
}

// Login, known achievement and write are tested in that order, and the first failure stops the
// rest, so progress is stored only for an achievement the store has.
void CGameSvc::ReportProgress(std::string achievementId, double percent, std::int64_t date, TDone done)
{
    Post(
        EOp::eReportProgress,
        [this, id = std::move(achievementId), percent, date, done] {
            // The service knows only the achievements it describes.
            done(mAuthenticated && mStore.HasAchievement(id) &&
                         mStore.SetProgress(mLocal.mId, {id, percent, date, false})
                     ? TSvcError{}
                     : TSvcError{TSvcError::eOther});
        },
        done);
}

} // namespace qor::com::gcsvc
