// The community outbox: queueing score and achievement reports that merge
// into queues of 512 items, then writing its block of the game-data file
// for 48 stored users, against the same work done with standard containers
// and RapidJSON building the same document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRequire.h"
#include "game/StuffToBeSentManager.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "rapidjson/document.h"

using namespace qor;

namespace {

using HStrNS = CStuffToBeSentManager::HStrNS;

constexpr std::uint32_t kQueued = 512;
// Split evenly between the two communities, 24 users each, so the number has to stay even.
constexpr std::uint32_t kUsers = 48;
constexpr std::uint32_t kPendingPerUser = 4;
constexpr std::uint32_t kMerges = 64;

// The full index at the end makes each name unique, so filling the queue never merges two boards.
// Board(97) is "ZF_Check_8_B97".
std::string Board(std::uint32_t i) { return "ZF_Check_" + std::to_string(i % 10 + 1) + "_B" + std::to_string(i); }

// Numbering restarts for each community, so the same ids occur in both lists and only the list
// tells the users apart.
std::string UserId(std::uint32_t u) { return "player-" + std::to_string(u); }

// Reports zero communities and answers any index with an empty or false value, so the outbox is
// run without a bound player.
class CNobody final : public IOutboxCommunities {
public:
    std::uint32_t GetCommunityCount() const override { return 0; }
    HStrNS GetCommunityType(std::uint32_t) const override { return HStrNS(); }
    bool IsPlayerBound(std::uint32_t) const override { return false; }
    HStrNS GetPlayerID(std::uint32_t) const override { return HStrNS(); }
};

// The stored users' block as text, read once into the outbox.
std::string StoredUsers(const CStuffToBeSentManager& ids)
{
    std::string text = "{";
    for (const char* community : {"Wyndell", "GameCenter"}) {
        text += std::string(" .") + community + " [";
        for (std::uint32_t u = 0; u < kUsers / 2; ++u) {
            text += " { .UserID '" + UserId(u) + "' .AchievementList {";
            // Achievement a gets the value a + 0.5, for example 2.5 for the third. The peer fills
            // its users with the same numbers, and the two must be changed together.
            for (std::uint32_t a = 0; a < CStuffToBeSentManager::kAchievementCount; ++a)
                text += " ." + std::string(ids.GetAchievementName(a, true).c_str()) + " " + std::to_string(a) + ".5";
            text += " } .PendingAchievementList [";
            for (std::uint32_t p = 0; p < kPendingPerUser; ++p)
                text += " { .ID " + std::to_string(p) + " .Value 10.0 }";
            text += " ] .PendingLeaderboardList [";
            for (std::uint32_t p = 0; p < kPendingPerUser; ++p)
                text += " { .Category '" + Board(p) + "' .Score '" + std::to_string(1000 + p) + "' }";
            text += " ] }";
        }
        text += " ]";
    }
    return text + " }";
}

// ---- The peer: the same queue and merge rule over standard containers ----------------

struct TPeerReport {
    // A report is identified by its board and mOwnBackEnd together. The score is kept as text and
    // parsed when compared, and a report with mInFlight set is passed over when merging.
    std::string mBoard;
    std::string mScore;
    bool mOwnBackEnd = false;
    bool mInFlight = false;
};

struct TPeerUser {
    // mCommunity chooses the list the user is written to. mAchievements needs a value for each
    // achievement id given to PeerSerialize, which indexes it without checking the size.
    std::string mId;
    bool mCommunity = false;
    std::vector<float> mAchievements;
    std::vector<std::pair<int, float>> mPendingAchievements;
    std::vector<TPeerReport> mPendingScores;
};

// Scans the queue from the front for a waiting report with the same board and back end, and keeps
// the higher score. With "1000" queued, "2000" replaces it and a later "1500" is dropped. Without
// a match the report is appended.
void PeerQueue(std::vector<TPeerReport>& queue, const std::string& board, const std::string& score, bool own)
{
    char* end = nullptr;
    const long long value = std::strtoll(score.c_str(), &end, 10);
    // Rejects text without digits and text with anything after the number, so "" and "12x" leave
    // the queue untouched.
    if (end == score.c_str() || *end) return;
    for (TPeerReport& report : queue) {
        if (report.mInFlight || report.mOwnBackEnd != own || report.mBoard != board) continue;
        if (value > std::strtoll(report.mScore.c_str(), nullptr, 10)) report.mScore = score;
        // Returns even when the score was not higher, otherwise the lower one would be appended as
        // a second report for the board.
        return;
    }
    queue.push_back({board, score, own, false});
}

// Walks the users once per community and builds one array for each, keeping their given order.
// Values are allocated from the document's own allocator, and AddMember and PushBack move their
// arguments, so each finished part is handed over rather than copied.
void PeerSerialize(const std::vector<const TPeerUser*>& users, const std::vector<std::string>& achievementIds,
                   rapidjson::Document& doc)
{
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    for (const bool community : {true, false}) {
        rapidjson::Value list(rapidjson::kArrayType);
        for (const TPeerUser* stored : users) {
            const TPeerUser& user = *stored;
            if (user.mCommunity != community) continue;
            rapidjson::Value entry(rapidjson::kObjectType);
            // Passing the allocator copies the string into the document, so the user's id need not
            // outlive it.
            entry.AddMember("UserID", rapidjson::Value(user.mId.c_str(), alloc), alloc);
            rapidjson::Value values(rapidjson::kObjectType);
            // StringRef stores only the pointer, so achievementIds must stay alive and unchanged
            // as long as doc is used.
            for (std::size_t a = 0; a < achievementIds.size(); ++a)
                values.AddMember(rapidjson::StringRef(achievementIds[a].c_str()), user.mAchievements[a], alloc);
            entry.AddMember("AchievementList", values, alloc);
            rapidjson::Value pending(rapidjson::kArrayType);
            for (const auto& [id, value] : user.mPendingAchievements) {
                rapidjson::Value pair(rapidjson::kObjectType);
                pair.AddMember("ID", id, alloc);
                pair.AddMember("Value", value, alloc);
                pending.PushBack(pair, alloc);
            }
            entry.AddMember("PendingAchievementList", pending, alloc);
            rapidjson::Value scores(rapidjson::kArrayType);
            for (const TPeerReport& report : user.mPendingScores) {
                rapidjson::Value pair(rapidjson::kObjectType);
                pair.AddMember("Category", rapidjson::Value(report.mBoard.c_str(), alloc), alloc);
                pair.AddMember("Score", rapidjson::Value(report.mScore.c_str(), alloc), alloc);
                scores.PushBack(pair, alloc);
            }
            entry.AddMember("PendingLeaderboardList", scores, alloc);
            list.PushBack(entry, alloc);
        }
        // These names are string literals, so referring to them without a copy is sound for any
        // lifetime of doc.
        doc.AddMember(rapidjson::StringRef(community ? "Wyndell" : "GameCenter"), list, alloc);
    }
}

// The boards and scores each iteration queues: every one merges into a
// report already queued, spread over the whole queue.
struct TInput {
    // Parallel arrays with one element per merge: plain strings for the peer and HStrNS for the
    // outbox. Both forms are built beforehand so that converting them is not timed.
    std::vector<std::string> mBoards;
    std::vector<std::string> mScores;
    std::vector<HStrNS> mBoardIds;
    std::vector<HStrNS> mScoreIds;
    std::vector<std::uint32_t> mAt;
    TInput()
    {
        for (std::uint32_t i = 0; i < kMerges; ++i) {
            // 97 and 512 share no factor, so the 64 positions are all different. For i = 6, 582 %
            // 512 = 70.
            const std::uint32_t at = (i * 97) % kQueued;
            mAt.push_back(at);
            mBoards.push_back(Board(at));
            // Scores start at 2000, above the 1000 first queued, so the first iteration raises
            // each chosen report. Later iterations bring equal scores, which still go through the
            // search and comparison.
            mScores.push_back(std::to_string(2000 + i));
            mBoardIds.emplace_back(mBoards.back().c_str());
            mScoreIds.emplace_back(mScores.back().c_str());
        }
    }
};

// A parsed document that frees its data.
class CTextDoc : public res::CBinRes {
public:
    // Frees the parsed data here, so a local document cleans up when its scope ends.
    ~CTextDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Loads the stored users and fills the queue before timing, then each iteration merges 64 reports
// and serializes the outbox into a fresh document. The document's construction and destruction are
// inside the loop, as they are for the peer.
void BM_Outbox(benchmark::State& state)
{
    // Declared before the outbox, which is given its address, so it is destroyed after it.
    CNobody nobody;
    const TInput input;
    CStuffToBeSentManager outbox;
    outbox.SetCommunities(&nobody);
    // Kept in a named variable because the stream below is given a pointer into its buffer.
    const std::string text = StoredUsers(outbox);
    CTextDoc stored;
    vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    BenchRequire(res::CTextParser::Load(&in, stored), "the stored users' block parses");
    BenchRequire(outbox.UnSerialize(res::CResLock(&stored), 1.0f), "the stored users are read");
    // Checks the count as well as the result of UnSerialize, since a shortened list would make the
    // outbox write less than the peer.
    BenchRequire(outbox.GetStoredUserCount() == kUsers, "every stored user is read");
    // Odd indices pass true for the last argument. The merges take the same parity from mAt, and a
    // mismatch there would add reports instead of merging them.
    for (std::uint32_t i = 0; i < kQueued; ++i)
        outbox.QueueLeaderboardReport(HStrNS(Board(i).c_str()), HStrNS("1000"), (i & 1) != 0);
    BenchRequire(outbox.GetQueueSize(CStuffToBeSentManager::kLeaderboardQueue) == kQueued, "the queue holds 512");
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kMerges; ++i)
            outbox.QueueLeaderboardReport(input.mBoardIds[i], input.mScoreIds[i], (input.mAt[i] & 1) != 0);
        res::EditRes doc;
        res::EditResRef root = doc.GetRoot();
        outbox.Serialize(root);
        benchmark::DoNotOptimize(doc);
    }
    // An unchanged size shows that the timed reports neither added entries nor removed any.
    BenchRequire(outbox.GetQueueSize(CStuffToBeSentManager::kLeaderboardQueue) == kQueued, "every report merged");
}
BENCHMARK(BM_Outbox);

// Rebuilds the stored users in memory with the values StoredUsers writes as text, then times the
// same merges followed by PeerSerialize.
void BM_PeerStdRapidJson(benchmark::State& state)
{
    const TInput input;
    // Needed only for the achievement names, which are copied into achievementIds so that both
    // sides write the same keys.
    CStuffToBeSentManager names;
    std::vector<std::string> achievementIds;
    for (std::uint32_t a = 0; a < CStuffToBeSentManager::kAchievementCount; ++a)
        achievementIds.emplace_back(names.GetAchievementName(a, true).c_str());
    std::vector<TPeerUser> users;
    for (const bool community : {true, false})
        for (std::uint32_t u = 0; u < kUsers / 2; ++u) {
            TPeerUser user;
            user.mId = UserId(u);
            user.mCommunity = community;
            for (std::uint32_t a = 0; a < CStuffToBeSentManager::kAchievementCount; ++a)
                user.mAchievements.push_back(static_cast<float>(a) + 0.5f);
            for (std::uint32_t p = 0; p < kPendingPerUser; ++p) {
                user.mPendingAchievements.emplace_back(static_cast<int>(p), 10.0f);
                user.mPendingScores.push_back({Board(p), std::to_string(1000 + p), community, false});
            }
            users.push_back(std::move(user));
        }
    std::vector<TPeerReport> queue;
    for (std::uint32_t i = 0; i < kQueued; ++i) PeerQueue(queue, Board(i), "1000", (i & 1) != 0);
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kMerges; ++i)
            PeerQueue(queue, input.mBoards[i], input.mScores[i], (input.mAt[i] & 1) != 0);
        // The live entries hold what is queued, as the outbox's do.
        TPeerUser live[2];
        // Holds pointers only, so the stored users are not copied in each iteration. They stay
        // valid because live is a fixed array and users no longer grows once timing starts.
        std::vector<const TPeerUser*> all;
        for (const bool community : {true, false}) {
            TPeerUser& entry = live[community ? 0 : 1];
            entry.mCommunity = community;
            entry.mAchievements.assign(CStuffToBeSentManager::kAchievementCount, 0.0f);
            // Reports are copied into the entry of their back end. The queue alternates between
            // the two, so each entry receives 256 of the 512.
            for (const TPeerReport& report : queue)
                if (report.mOwnBackEnd == community) entry.mPendingScores.push_back(report);
            all.push_back(&entry);
        }
        // The two live entries come first, followed by the 48 stored users, making 50 in total.
        for (const TPeerUser& user : users) all.push_back(&user);
        rapidjson::Document doc;
        PeerSerialize(all, achievementIds, doc);
        benchmark::DoNotOptimize(doc);
    }
    // Fails if a merge missed its board or back end, because PeerQueue would then have appended a
    // report.
    BenchRequire(queue.size() == kQueued, "every report merged");
}
BENCHMARK(BM_PeerStdRapidJson);

} // namespace

BENCHMARK_MAIN();
