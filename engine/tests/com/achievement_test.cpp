// Achievement progress lists built from answers, achievement descriptions,
// and images with their counted pixel blocks.
#include <climits>
#include <cstdint>
#include <cstring>

#include "com_test_system.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using res::CResLock;
using res::EditResRef;

// Adds a community system to the shared fixture. A progress list is handed this system at Init and
// uses it to turn the ids in an answer into achievements, so the tests look the same ids up
// through its manager to compare.
class AchievementTest : public ComTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as it starts the string manager behind the hashed
        // names used from here on.
        ComTest::SetUp();
        mSystem = comSystem(vyn::mem::New<CTestSystem>());
    }
    comSystem mSystem;
};

TEST_F(AchievementTest, ProgressListFromAnswer)
{
    vyn::TDateTime when;
    // 3800000000 is above 2147483647, the largest signed 32-bit value, so the date survives the
    // round trip only if the seconds stay 64-bit or unsigned.
    when.SetFromSeconds1900(3800000000LL);
    const res::CUnmanagedRes answer = Document([&](res::EditRes& doc, EditResRef& d) {
        EditResRef list = doc.Create(res::eArray);
        // The last two arguments are completed, then hidden. This entry is hidden and unfinished
        // and the next one is finished, so the checks on the first entry would catch the two flags
        // being swapped.
        com::CreateProgressRes(&d, &list, HStr("a1"), 0.25f, when, false, true);
        com::CreateProgressRes(&d, &list, HStr("unknown"), 0.75f, when, true, false);
        // An entry with no "Date" and no flags.
        EditResRef bare = doc.Create(res::eDict);
        EXPECT_TRUE(bare.AddPair(HStr("IdAchievement"), res::StrData("a2")));
        // CreateProgressRes appends its entry to the list itself; an entry built by hand has to be
        // added explicitly.
        EXPECT_TRUE(list.Add(bare));
        com::CreateRequestProgressResponse(&d, true, list);
    });
    comAchievementProgressList progress(dtl::NewRefCounted<com::CAchievementProgressList>());
    // The third argument comes back from IsOffLine and the fourth from GetDate. That date belongs
    // to the whole list and is kept apart from the date each entry carries.
    ASSERT_TRUE(progress.Get()->Init(CResLock(), CResLock(&answer), true, when, mSystem));
    EXPECT_TRUE(progress.IsOffLine());
    EXPECT_TRUE(progress.GetDate() == when);
    ASSERT_EQ(progress.GetCount(), 3);

    const comAchievementProgress first = progress.GetAchievementProgress(0);
    // The entry was written with "a1" and the manager is asked for "A1": ids match whatever their
    // letter case.
    EXPECT_TRUE(first.GetAchievement() == mSystem.AchievementMgr().GetAchievement(HStr("A1")));
    EXPECT_EQ(first.GetProgress(), 0.25f);
    EXPECT_TRUE(first.GetHidden());
    EXPECT_FALSE(first.GetCompleted());
    EXPECT_EQ(first.GetLastReportedDate().GetSecondsFrom1900(), 3800000000LL);

    // An id the manager does not know still gives an entry.
    const comAchievementProgress second = progress.GetAchievementProgress(1);
    EXPECT_FALSE(second.GetAchievement().IsOk());
    EXPECT_EQ(second.GetProgress(), 0.75f);
    EXPECT_TRUE(second.GetCompleted());

    const comAchievementProgress third = progress.GetAchievementProgress(2);
    EXPECT_TRUE(third.GetAchievement().IsOk());
    // A missing "Date" reads as 0 seconds from 1900, which differs from MIN_DATE, the value an
    // unbound entry gives.
    EXPECT_EQ(third.GetLastReportedDate().GetSecondsFrom1900(), 0);
    EXPECT_FALSE(third.GetLastReportedDate() == vyn::TDateTime::MIN_DATE);

    // With three entries the valid indexes are 0 to 2. One below, one past the end and a huge
    // index must each give an unbound handle.
    for (int i : {-1, 3, INT_MAX}) EXPECT_FALSE(progress.GetAchievementProgress(i).IsOk()) << i;

    // A failed answer leaves the list empty.
    res::CUnmanagedRes failed;
    com::CreateGenericResponse(&failed, false, HStr("TIME_OUT"), HStr());
    comAchievementProgressList empty(dtl::NewRefCounted<com::CAchievementProgressList>());
    // Init still returns true for a failed answer, so a caller learns of the missing entries from
    // the count and not from Init.
    ASSERT_TRUE(empty.Get()->Init(CResLock(), CResLock(&failed), false, when, mSystem));
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST_F(AchievementTest, UnboundHandlesAnswerNeutrally)
{
    // Handles built without an object must still answer each getter with zero, false, null or an
    // empty name, so calling code can read them without testing IsOk first.
    const comAchievementProgressList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.GetAchievementProgress(0).IsOk());
    const comAchievementProgress entry;
    EXPECT_EQ(entry.GetProgress(), 0.0f);
    EXPECT_FALSE(entry.GetHidden() || entry.GetCompleted() || entry.GetAchievement().IsOk());
    EXPECT_TRUE(entry.GetLastReportedDate() == vyn::TDateTime::MIN_DATE);
    const comAchievement achievement;
    EXPECT_TRUE(achievement.Id().IsEmpty() && achievement.Text().IsEmpty());
    EXPECT_EQ(achievement.GetMaximumPoints(), 0);
    EXPECT_FALSE(achievement.GetHidden() || achievement.GetImage().IsOk());
    const comImage image;
    EXPECT_EQ(image.GetWidth() + image.GetHeight(), 0);
    EXPECT_EQ(image.GetRaw(), nullptr);
    const comAchievementMgr manager;
    EXPECT_EQ(manager.GetAchievements().size(), 0u);
    EXPECT_FALSE(manager.GetAchievement(HStr("a1")).IsOk() || manager.GetIncompleteImage().IsOk());
    // An unbound system hands out an unbound manager, which keeps chained calls usable.
    EXPECT_FALSE(comSystem().AchievementMgr().IsOk());
}

TEST_F(AchievementTest, DescriptionInitClearsEveryField)
{
    // One object is initialised twice with its fields filled in between, so a value left over from
    // "a1" would show up under "a2".
    com::CAchievement achievement;
    ASSERT_TRUE(achievement.Init(HStr("a1"), HStr("First")));
    achievement.mAchievedDesc = HStr("done");
    achievement.mMaxPoints = 10;
    achievement.mHidden = true;
    achievement.mImage = comImage(dtl::NewRefCounted<com::CComImage>());
    ASSERT_TRUE(achievement.Init(HStr("a2"), HStr("Second")));
    EXPECT_TRUE(SameText(achievement.Id(), "a2") && SameText(achievement.Text(), "Second"));
    EXPECT_TRUE(achievement.GetAchievedDescription().IsEmpty());
    EXPECT_EQ(achievement.GetMaximumPoints(), 0);
    EXPECT_FALSE(achievement.GetHidden() || achievement.GetImage().IsOk());
}

// Reads the 32-bit byte count stored directly in front of the pixels. The argument must be a
// non-null pointer obtained from GetRaw; memcpy avoids relying on the alignment of that address.
std::uint32_t CountBefore(const signed char* raw)
{
    std::uint32_t count = 0;
    std::memcpy(&count, raw - sizeof(count), sizeof(count));
    return count;
}

TEST_F(AchievementTest, ImagePixelBlocks)
{
    comImage image(dtl::NewRefCounted<com::CComImage>());
    // The handle and this pointer share one object, so what SetRaw stores here is read back
    // through the handle.
    com::CComImage* impl = image.Get();
    impl->Init();
    impl->mWidth = 1;
    impl->mHeight = 1;
    const signed char rgba[] = {'R', 'G', 'B', 'A'};
    const signed char two[] = {1, 2};
    ASSERT_TRUE(impl->SetRaw(rgba, 4));
    // The second call replaces the first block whole: the count goes from 4 to 2, and byte 1 reads
    // 2 where it was 'G'.
    ASSERT_TRUE(impl->SetRaw(two, 2));
    ASSERT_NE(image.GetRaw(), nullptr);
    EXPECT_EQ(CountBefore(image.GetRaw()), 2u);
    EXPECT_EQ(image.GetRaw()[1], 2);

    // A negative length stores nothing and keeps the pixels held.
    EXPECT_FALSE(impl->SetRaw(rgba, -1));
    // A null source with a positive length is refused as well, and the two bytes stored before
    // stay readable.
    EXPECT_FALSE(impl->SetRaw(nullptr, 3));
    EXPECT_EQ(impl->RawLength(), 2u);
    EXPECT_EQ(image.GetRaw()[0], 1);

    // Length 0: a block holding only its count.
    ASSERT_TRUE(impl->SetRaw(rgba, 0));
    ASSERT_NE(image.GetRaw(), nullptr);
    EXPECT_EQ(CountBefore(image.GetRaw()), 0u);

    impl->End();
    EXPECT_EQ(image.GetRaw(), nullptr);
    // End on an image never initialised frees nothing; its block goes with it.
    com::CComImage loose;
    ASSERT_TRUE(loose.SetRaw(rgba, 4));
    loose.End();
    EXPECT_NE(loose.mPixels, nullptr);
}

} // namespace
