#pragma once
// The community catalogue: every leaderboard category and achievement the
// server knows, read from a text resource document:
//
//   {
//       .Leaderboards [ { .Id "ZF_Time_1_Rookie" .Title "Time 1" .LowerIsBetter true } ... ]
//       .Achievements [ { .Id "ZF_Hat_Trick" .Title "Hat trick" .Points 10 .Hidden false
//                         .Image "" .Achieved "..." .Unachieved "..." } ... ]
//   }
//
// Ids and texts are texts; .Points an integer; .Hidden and .LowerIsBetter
// true/false (or 1/0). Ids are compared without letter case, as the client
// compares them.

#include <cstdint>
#include <string>
#include <vector>

namespace qor::communityd {

struct TCategory {
    std::string mId;
    std::string mTitle;
    bool mLowerIsBetter = false; // times: the smaller value ranks first
};

struct TAchievement {
    std::string mId;
    std::string mTitle;
    std::string mImage;
    std::string mAchievedDesc;
    std::string mUnachievedDesc;
    int mPoints = 0;
    bool mHidden = false;
};

class CCatalogue {
public:
    // Bounds that keep one answer within a protocol payload.
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::size_t kMaxText = 200;

    // Parses the document in `text`. False, with `error` naming the line or
    // the entry and this catalogue unchanged, for a document that is not
    // text, a missing or over-long id or text, a duplicate id (any case),
    // negative points or more than kMaxEntries entries of a kind.
    [[nodiscard]] bool Parse(const std::string& text, std::string& error);
    [[nodiscard]] bool Load(const std::string& path, std::string& error);

    const std::vector<TCategory>& Categories() const { return mCategories; }
    const std::vector<TAchievement>& Achievements() const { return mAchievements; }
    // Null when unknown (compared without letter case).
    const TCategory* FindCategory(const std::string& id) const;
    const TAchievement* FindAchievement(const std::string& id) const;

private:
    std::vector<TCategory> mCategories;
    std::vector<TAchievement> mAchievements;
};

// ASCII case-insensitive equality, as the engine's interned names compare.
bool SameName(const std::string& a, const std::string& b);

} // namespace qor::communityd
