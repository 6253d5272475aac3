// The leaderboard catalogue entries of the game-service system
// (com/gcenter/CLeaderboard_GCenter.h).
#include "com/gcenter/CLeaderboard_GCenter.h"

namespace qor::com {

// Fills the entries that a leaderboard query chooses from: Start takes the id and text, the Init
// of each type adds its own numbers, and an entry whose Start failed is ended again.
bool CLeaderboardCategory_GCenter::Init(HStr id, HStr text)
{
    const bool ok = Start(id, text);
    if (!ok) End();
    return ok;
}

bool CLeaderboardRange_GCenter::Init(HStr id, HStr text, int first, int last)
{
    const bool ok = Start(id, text);
    mFirst = first;
    // Both ends belong to the range: 1 to 100 gives 100 - 1 + 1 = 100.
    mCount = last - first + 1;
    if (!ok) End();
    return ok;
}

bool CLeaderboardTimeScope_GCenter::Init(HStr id, HStr text, int value)
{
    const bool ok = Start(id, text);
    mValue = value;
    if (!ok) End();
    return ok;
}

bool CLeaderboardPlayerScope_GCenter::Init(HStr id, HStr text, int value)
{
    const bool ok = Start(id, text);
    mValue = value;
    if (!ok) End();
    return ok;
}

} // namespace qor::com
