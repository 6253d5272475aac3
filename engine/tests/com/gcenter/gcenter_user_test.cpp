// The game-service user, the availability test (setting and version
// compare), the picture conversion and the date's bit layout in the local
// calendar.
#include <stdlib.h>
#include <time.h>

#include "gcenter_fixture.h"

#include "com/gcenter/CUser_GCenter.h"

namespace {

using namespace qor;
using namespace qor::gctest;

TEST(GCenterVersion, NumbersBetweenTheDotsCompareAsNumbers)
{
    struct TCase {
        const char* mA;
        const char* mB;
        int mSign;
    };
    // Parts compare as integers, not text: 10 beats 9, so "4.10" is newer than "4.9", and "04"
    // equals "4". With equal leading parts the longer version wins, and an empty one loses to
    // "4.1".
    const TCase cases[] = {
        {"4.1", "4.1", 0},  {"4.0", "4.1", -1}, {"3.2", "4.1", -1}, {"4.1.2", "4.1", 1}, {"5.0", "4.1", 1},
        {"4.10", "4.1", 1}, {"4.10", "4.9", 1}, {"04.1", "4.1", 0}, {"", "4.1", -1},     {"4.1a", "4.1", 1},
    };
    for (const TCase& c : cases) {
        const int got = com::CompareVersionNumeric(c.mA, c.mB);
        // Reduces the result to -1, 0 or 1, so the comparison may return a value of any size as
        // long as its sign is right.
        EXPECT_EQ((got > 0) - (got < 0), c.mSign) << c.mA << " vs " << c.mB;
    }
}

class GCenterAvailability : public GCenterTest {};

TEST_F(GCenterAvailability, TheSettingThenTheReportedVersionDecide)
{
    struct TCase {
        bool mEnabled;
        const char* mVersion;
        bool mAvailable;
    };
    // The enabled rows put the lowest accepted version at 4.1, itself included. The last row is
    // new enough and fails on the setting alone.
    const TCase cases[] = {{true, "4.0", false}, {true, "3.2", false}, {true, "4.1", true},  {true, "4.1.2", true},
                           {true, "5.0", true},  {true, "4.10", true}, {false, "5.0", false}};
    for (const TCase& c : cases) {
        gcsvc::TGameSvcSettings s;
        s.mEnabled = c.mEnabled;
        s.mVersion = c.mVersion;
        s.mFolder = mFolder.c_str();
        Svc().Configure(s);
        EXPECT_EQ(com::IsGameCenterAvailable(), c.mAvailable) << c.mVersion << " " << c.mEnabled;
    }
}

TEST(GCenterConvert, EveryPictureBecomesTheSameOneByOneImage)
{
    const std::vector<std::uint8_t> real(64, 7);
    // Null and a filled picture must give the same four bytes, so the content handed in plays no
    // part. The cast gives both list entries one pointer type, which the braced list needs.
    for (const std::vector<std::uint8_t>* picture : {static_cast<const std::vector<std::uint8_t>*>(nullptr), &real}) {
        const comImage image(com::Convert_UIImage_CComImage(picture));
        ASSERT_TRUE(image.Get());
        EXPECT_EQ(image.Get()->mWidth, 1);
        EXPECT_EQ(image.Get()->mHeight, 1);
        ASSERT_EQ(image.Get()->RawLength(), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.Get()->mPixels), 4), "RGBA");
    }
}

TEST(GCenterConvert, DatesArePackedInTheLocalCalendar)
{
    // 2011-03-05 14:07:09 UTC.
    const std::int64_t when = 1299334029;
    const char* saved = getenv("TZ");
    // Copied because the setenv calls below may invalidate the pointer getenv returned; after them
    // `saved` only tells whether TZ was set at all.
    const std::string keep = saved ? saved : "";
    struct TCase {
        const char* mZone;
        unsigned mDay;
        unsigned mHour;
    };
    // POSIX zone strings count hours west of UTC, so "XST-11" is eleven hours ahead: 14:07 becomes
    // 01:07 on the 6th. "YST5" is five behind: 09:07 on the 5th.
    const TCase cases[] = {{"UTC0", 5, 14}, {"XST-11", 6, 1}, {"YST5", 5, 9}};
    for (const TCase& c : cases) {
        setenv("TZ", c.mZone, 1);
        tzset();
        const vyn::TDateTime d = com::Convert_NSDate_To_TDateTime(when);
        const unsigned long long v = d.GetValue();
        // From the top: year from bit 51, month 4 bits, day 5, hour 5, minute 6 from bit 31,
        // second from bit 25. Comparing the whole low 31 bits with 9 << 25 also proves that
        // everything below the seconds is zero.
        EXPECT_EQ(v >> 51, 2011u) << c.mZone;
        EXPECT_EQ((v >> 47) & 0xF, 3u) << c.mZone;
        EXPECT_EQ((v >> 42) & 0x1F, c.mDay) << c.mZone;
        EXPECT_EQ((v >> 37) & 0x1F, c.mHour) << c.mZone;
        EXPECT_EQ((v >> 31) & 0x3F, 7u) << c.mZone;
        EXPECT_EQ(v & 0x7FFFFFFF, 9ull << 25) << c.mZone;
        // The minute straddles the two words: its lowest bit is bit 31 of the low word.
        EXPECT_EQ(d.mLow >> 31, 1u) << c.mZone;
    }
    if (saved)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone is process-wide state, so it is put back and reread here, or later tests would run
    // in the last case's zone.
    tzset();
}

class GCenterUser : public ComTest {};

TEST_F(GCenterUser, InitStartsFreshAndEndIsIdempotent)
{
    const comUser handle(dtl::NewRefCounted<com::CUser_GCenter>());
    auto* user = static_cast<com::CUser_GCenter*>(handle.Get());
    ASSERT_TRUE(user->Init(HStr("G:1")));
    EXPECT_TRUE(SameText(handle.PlayerID(), "G:1"));
    EXPECT_TRUE(handle.Nick().IsEmpty());
    EXPECT_FALSE(handle.IsYourFriend());
    EXPECT_FALSE(handle.IsOnline());
    // Dirties the fields so that the second Init, called without an End between, has something to
    // clear.
    user->mNick = HStr("Ann");
    user->mFriend = true;
    ASSERT_TRUE(user->Init(HStr("G:2")));
    EXPECT_TRUE(SameText(handle.PlayerID(), "G:2"));
    EXPECT_TRUE(handle.Nick().IsEmpty());
    EXPECT_FALSE(handle.IsYourFriend());
    user->End();
    EXPECT_FALSE(user->IsInitialised());
    user->End();
    // End drops the initialised state but keeps the player id, even when called twice.
    EXPECT_TRUE(SameText(handle.PlayerID(), "G:2"));
}

} // namespace
