// libFuzzer target: the bytes as the stand-in game service's file in the
// save folder. The store opens it or refuses it; an opened file answers
// every reader (local player, friends, players, categories, score pages in
// each scope from the best scores it keeps, achievements, pictures,
// progress) and takes a score, with every text and page within its bound,
// whatever the file holds.
// Coverage: engine/src/com/gcenter/sqlite/GameSvcStore.cpp
// Coverage: engine/src/com/gcenter/sqlite/GameSvcBoards.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzComFolder.h"
#include "com/gcenter/sqlite/GameSvcStore.h"

namespace {

using namespace qor::com::gcsvc;

constexpr std::size_t kMaxInput = 1 << 16;

void Require(bool condition)
{
    if (!condition) std::abort();
}

bool Bounded(const std::string& text) { return text.size() <= CGameSvcStore::kMaxText; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    const std::string path = std::string(qor::fuzzcom::SaveFolder()) + "/gamesvc.db";
    for (const char* extra : {"", "-wal", "-shm", "-journal"}) std::remove((path + extra).c_str());
    qor::fuzzcom::WriteFile(path, data, size);
    CGameSvcStore store;
    if (!store.Open(path.c_str())) return 0;
    TPlayer local;
    (void)store.LocalPlayer(&local);
    Require(Bounded(local.mId) && Bounded(local.mAlias));
    std::vector<std::string> friends;
    (void)store.FriendIds(local.mId, &friends);
    std::vector<TPlayer> players;
    friends.push_back(local.mId);
    (void)store.Players(friends, &players);
    Require(players.size() <= friends.size());
    std::vector<TCategory> boards;
    (void)store.Categories(&boards);
    boards.push_back({"goals", "", false});
    for (const TCategory& c : boards) {
        // All time, then a rolling scope whose kept rows the file may hold
        // for another start.
        for (std::int64_t since : {std::int64_t{0}, std::int64_t{1000}})
            for (bool friendsOnly : {false, true}) {
                TScorePage page;
                if (!store.ScorePage(local.mId, {c.mId, friendsOnly, since, 1, 1000, TScoreQuery::kDayRows}, &page))
                    continue;
                Require(page.mScores.size() <= static_cast<std::size_t>(CGameSvcStore::kMaxPage));
                for (const TScore& s : page.mScores) Require(Bounded(s.mPlayerId) && s.mRank >= 1);
                Require(page.mLocal.mRank >= 0 && page.mTotal >= 0);
            }
        if (c.mId.empty()) continue;
        TScore s;
        s.mPlayerId = "fuzz";
        s.mCategory = c.mId;
        s.mValue = 1;
        (void)store.AddScore(s);
    }
    std::vector<TAchievement> list;
    (void)store.Achievements(&list);
    for (const TAchievement& a : list) {
        Require(Bounded(a.mTitle) && Bounded(a.mAchievedText));
        std::vector<std::uint8_t> picture;
        (void)store.Picture(a.mId, &picture);
    }
    std::vector<TProgress> progress;
    (void)store.Progress(local.mId, &progress);
    for (const TProgress& p : progress) Require(p.mPercent >= 0.0 && p.mPercent <= 100.0);
    return 0;
}
