#pragma once
// The community user of the platform game-service system, and the small
// conversions between the platform service's values and the engine's: the
// availability test, the picture conversion and the date conversion.
//
// The system creates every such user and sets its nick and friend flag
// directly; nothing in the back end marks a user online.

#include <cstdint>
#include <vector>

#include "com/ComSession.h"
#include "com/IAchievementMgr.h"
#include "vyn/time/TDateTime.h"

namespace qor::com {

class CUser_GCenter : public IUser {
public:
    ~CUser_GCenter() override;
    // Ends first, clears, starts the base and keeps the id; true.
    bool Init(HStr playerId);
    // Empty nick and id, friend and online false.
    void Clear();
    // Ends the base when initialised; the fields stay.
    void End() override;
    HStr PlayerID() const override { return mPlayerId; }
    HStr Nick() const override { return mNick; }
    bool IsYourFriend() const override { return mFriend; }
    bool IsOnline() const override { return mOnline; }

    HStr mNick;
    bool mFriend = false;
    bool mOnline = false;
    HStr mPlayerId;
};

// Whether the platform game service can be used: switched on by its
// setting, present, and reporting version "4.1" or later (numbers between
// the dots compare as numbers).
bool IsGameCenterAvailable();
// How two version texts compare, digit runs as numbers and other characters
// one by one: negative when `a` is older, 0 when equal, positive when later.
int CompareVersionNumeric(const char* a, const char* b);

// A new 1 by 1 image of the four bytes "RGBA", whatever the platform
// picture holds (which is not read); the caller takes the reference.
CComImage* Convert_UIImage_CComImage(const std::vector<std::uint8_t>* image);
// The local-calendar date of `seconds` since 1970 (universal time) packed
// into the engine's date; whole seconds, zero fraction.
vyn::TDateTime Convert_NSDate_To_TDateTime(std::int64_t seconds);

} // namespace qor::com
