// Achievements of the game-service system over its stand-in: descriptions
// with their pictures loaded in turn (the fixed image text, a failing
// picture), progress and its reports stored as the per cent given, the
// manager's checks and texts, and cancels.
#include <string>
#include <vector>

#include "gcenter_fixture.h"

#include "com/gcenter/CAchievement_GCenter.h"

namespace {

using namespace qor;
using namespace qor::gctest;
using com::CAchievementMgr_GCenter;
using gcsvc::EOp;
using gcsvc::TFault;

// Runs achievement requests through a created GCenter system and checks three places: the answer,
// the manager's own list and the service's store. A test seeds the store with Describe, sends
// requests with Run or ReportProgress, which turn the main loop until the request finishes, and
// decodes the result. Order matters, because progress needs a login first, and a report also needs
// its achievement in the manager's list, which a descriptions request fills. Faults are set on the
// shared service and stay in force until they are replaced or TearDown clears them.
class GCenterAchievementTest : public GCenterSystemTest {
protected:
    // Fills the service's store only; the manager knows none of these until RequestAchievements
    // has run. The order counts, since tests compare whole lists and pick the failing picture by
    // position.
    void Describe()
    {
        gcsvc::CGameSvcStore& store = Svc().Store();
        ASSERT_TRUE(store.PutAchievement({"first_goal", "First goal", "Scored", "Score once", 10, false}, {1, 2, 3}));
        ASSERT_TRUE(store.PutAchievement({"hat_trick", "Hat trick", "Three!", "Score three", 30, true}, {4}));
        ASSERT_TRUE(store.PutAchievement({"shutout", "Shutout", "Clean", "Keep it clean", 20, false}, {5}));
    }
    CAchievementMgr_GCenter* Mgr() const { return static_cast<CAchievementMgr_GCenter*>(Impl()->AchievementMgr()); }
    struct TDescription {
        std::string mId;
        std::string mImage;
        int mPoints;
        bool mHidden;
        bool operator==(const TDescription&) const = default;
    };
    // Reads the entries even when the answer reports failure, so a test can see how far a broken
    // request got.
    static std::vector<TDescription> Descriptions(const comQuery& q, bool* ok)
    {
        unsigned count = 0;
        res::CResLock list;
        com::LoadRequestAchievementsResponse(res::CResLock(q.Result()), ok, &count, &list);
        std::vector<TDescription> out;
        for (unsigned i = 0; i < count; ++i) {
            HStr id, title, image, achieved, unachieved;
            TDescription d{};
            com::LoadAchievement(list.ArrayVal(i), &id, &title, &image, &achieved, &unachieved, &d.mPoints, &d.mHidden);
            // The id is lowered so the expected lists hold whatever letter case the HStr carries;
            // lookups ignore case too, as the HAT_TRICK lookup shows.
            d.mId = Lower({id.c_str()})[0];
            d.mImage = image.c_str();
            out.push_back(d);
        }
        return out;
    }
    // Sends the report under the player name "someone", yet the stored progress is later found
    // under LocalId(), so the name in the parameters does not decide whose progress it is. Unlike
    // Run, it does not check that the request finished.
    comQuery ReportProgress(const char* id, float percent)
    {
        res::CUnmanagedRes params;
        com::CreateReportAchivementProgressParams(&params, HStr("someone"), HStr(id), percent);
        const comQuery q = mSystem.CreateQuery(HStr("ReportAchivementProgress"), &params, Keep());
        Pump(q);
        return q;
    }
};

TEST_F(GCenterAchievementTest, DescriptionsComeWithTheFixedImageText)
{
    bool ok = false;
    EXPECT_TRUE(Descriptions(Run("RequestAchievements"), &ok).empty());
    EXPECT_TRUE(ok); // no descriptions: an empty success
    Describe();
    const std::vector<TDescription> got = Descriptions(Run("RequestAchievements"), &ok);
    EXPECT_TRUE(ok);
    // The answer carries the same text for each picture; the loaded picture itself is reached
    // through the manager's entry, checked below.
    EXPECT_EQ(got, (std::vector<TDescription>{{"first_goal", "IMAGE", 10, false},
                                              {"hat_trick", "IMAGE", 30, true},
                                              {"shutout", "IMAGE", 20, false}}));
    ASSERT_EQ(Mgr()->GetAchievements().size(), 3u);
    const comAchievement hat = Mgr()->GetAchievement(HStr("HAT_TRICK"));
    ASSERT_TRUE(hat.IsOk());
    EXPECT_TRUE(SameText(hat.GetUnachievedDescription(), "Score three"));
    EXPECT_TRUE(hat.GetHidden());
    ASSERT_TRUE(hat.GetImage().Get());
    EXPECT_EQ(hat.GetImage().Get()->RawLength(), 4u);
    EXPECT_FALSE(Mgr()->GetIncompleteImage().Get());
    EXPECT_FALSE(Mgr()->GetPlaceholderCompletedImage().Get());
}

TEST_F(GCenterAchievementTest, AFailingPictureEndsTheAnswerWithTheEntriesBeforeIt)
{
    Describe();
    TFault fault;
    // The position counts from zero: first_goal's picture (0) loads, hat_trick's (1) fails, and so
    // one entry is left in the answer.
    fault.mFailImageAt = 1;
    Svc().SetFault(EOp::eLoadImage, fault);
    // Starts as true so that the false checked below must come from the answer.
    bool ok = true;
    const std::vector<TDescription> got = Descriptions(Run("RequestAchievements"), &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mId, "first_goal");
    EXPECT_EQ(Svc().Pending(), 0u); // the third picture was never asked for
    // The manager keeps nothing from a failed request, although the answer still lists first_goal.
    EXPECT_EQ(Mgr()->GetAchievements().size(), 0u);
}

TEST_F(GCenterAchievementTest, ProgressIsStoredAsThePerCentGiven)
{
    Describe();
    // Both steps must come before a report: without the login it is refused for want of a player
    // id, and without the descriptions for an unknown achievement.
    ASSERT_TRUE(Answer(Run("login")).mOk);
    ASSERT_TRUE(Answer(Run("RequestAchievements")).mOk);
    // The 0.5 is half of one per cent, not half of the way. It must come back as 0.5 and not
    // completed, while 100 is completed.
    for (const auto& [id, percent] :
         std::vector<std::pair<const char*, float>>{{"first_goal", 100.0f}, {"hat_trick", 0.5f}}) {
        bool ok = false;
        HStr code;
        com::LoadReportAchievementProgressResponse(res::CResLock(ReportProgress(id, percent).Result()), &ok, &code);
        EXPECT_TRUE(ok) << id;
    }
    std::vector<gcsvc::TProgress> stored;
    ASSERT_TRUE(Svc().Store().Progress(LocalId(), &stored));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].mPercent, 100.0);
    EXPECT_FLOAT_EQ(static_cast<float>(stored[1].mPercent), 0.5f);

    const comQuery q = Run("RequestAchievementProgress");
    bool ok = false;
    unsigned count = 0;
    res::CResLock list;
    com::LoadRequestProgressResponse(res::CResLock(q.Result()), &ok, &count, &list);
    EXPECT_TRUE(ok);
    ASSERT_EQ(count, 2u);
    struct TCase {
        const char* mId;
        float mProgress;
        bool mCompleted;
        bool mHidden;
    };
    // Expected in the order of the reports. The hidden flag was never part of a report; it comes
    // from the achievement's description.
    const TCase cases[] = {{"first_goal", 100.0f, true, false}, {"hat_trick", 0.5f, false, true}};
    for (unsigned i = 0; i < count; ++i) {
        HStr id;
        vyn::TDateTime date;
        float progress = -1;
        bool completed = false;
        bool hidden = false;
        com::LoadProgress(list.ArrayVal(i), &id, &date, &progress, &completed, &hidden);
        EXPECT_TRUE(SameText(id, cases[i].mId));
        EXPECT_FLOAT_EQ(progress, cases[i].mProgress);
        EXPECT_EQ(completed, cases[i].mCompleted);
        EXPECT_EQ(hidden, cases[i].mHidden);
        EXPECT_TRUE(date.IsSet());
    }
}

TEST_F(GCenterAchievementTest, AReportTheServiceCannotPlaceAnswersResponseZero)
{
    // With a player id and the "ghost" entry below, the report passes the manager's own checks, so
    // the refusal comes from the service.
    ASSERT_TRUE(Answer(Run("login")).mOk);
    // Known to the manager, not described by the service.
    Mgr()->CallBackAddAchievement(HStr("ghost"), HStr("Ghost"), HStr(), HStr(), 0, false, comImage());
    const comQuery q = ReportProgress("ghost", 10.0f);
    ASSERT_TRUE(q.IsFinished());
    EXPECT_FALSE(Answer(q).mOk);
    std::vector<gcsvc::TProgress> stored;
    ASSERT_TRUE(Svc().Store().Progress(LocalId(), &stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(GCenterAchievementTest, ManagerRefusalTextsVerbatim)
{
    Describe();
    struct TCase {
        std::function<comQuery()> mMake;
        const char* mText;
    };
    // The cases share one system and build on each other, so their order is part of the test. The
    // first two run signed out, the third logs in, and the fourth leaves a request open that keeps
    // the manager busy for the fifth. The first also shows that the player id is checked before
    // the achievement, since first_goal is not loaded then either.
    const TCase cases[] = {
        {[&] { return ReportProgress("first_goal", 1.0f); },
         "CAchievementMgr_GCenter: No puedo grabar ReportAchivementProgress porque no tengo PlayerId"},
        {[&] { return Run("RequestAchievementProgress"); },
         "CAchievementMgr_GCenter: No puedo leer RequestAchievementProgress porque no tengo PlayerId"},
        {[&] {
             EXPECT_TRUE(Answer(Run("login")).mOk);
             return ReportProgress("first_goal", 1.0f); // before the descriptions were loaded
         },
         "CAchievementMgr_GCenter: No puedo grabar ReportAchivementProgress first_goal, no existe"},
        {[&] {
             // The service never answers this load, so the first request stays open and the second
             // meets a busy manager.
             Svc().SetFault(EOp::eLoadAchievements, {TFault::eNever, 0});
             (void)Mgr()->CreateQuery(HStr("RequestAchievements"), nullptr, {});
             return Mgr()->CreateQuery(HStr("RequestAchievements"), nullptr, {});
         },
         "CAchievementMgr_GCenter: no puedo hacer RequestAchievements porque esta ocupado haciendo otra cosa"},
        {[&] { return Mgr()->CreateQuery(HStr("RequestFriends"), nullptr, {}); },
         "CAchievementMgr_GCenter: no puedo hacer RequestFriends porque esta ocupado haciendo otra cosa"},
    };
    for (const TCase& c : cases) {
        const comQuery q = c.mMake();
        Pump(q);
        const TAnswer a = Answer(q);
        EXPECT_FALSE(a.mOk) << c.mText;
        EXPECT_EQ(a.mCode, "") << c.mText;
        EXPECT_TRUE(SameText(HStr(a.mText.c_str()), c.mText)) << a.mText;
    }
    // The unanswered request from the fourth case is still open.
    EXPECT_TRUE(Mgr()->IsBusy());
}

TEST_F(GCenterAchievementTest, UnknownTypeAndCancel)
{
    // On an idle manager this type gets the "not registered" text; on a busy one, as in the test
    // above, the busy text comes first.
    const comQuery other = Mgr()->CreateQuery(HStr("RequestFriends"), nullptr, {});
    Pump(other);
    EXPECT_EQ(Answer(other).mText, "CAchievementMgr_GCenter: No tiene registrada una query del tipo RequestFriends");
    Describe();
    // No failure, only a late answer, so that the cancel arrives while a picture is still being
    // loaded.
    Svc().SetFault(EOp::eLoadImage, {TFault::eNone, 20});
    const comQuery q = Make("RequestAchievements");
    UntilServiceCalled();
    // UntilServiceCalled stops at the first pending call of whatever kind; these frames let the
    // request move on from there.
    Frames(5);
    q.Cancel(HStr("Home"));
    Pump(q);
    EXPECT_EQ(Answer(q).mCode, "Home");
    EXPECT_EQ(Answer(q).mText, "Process canceled Home");
    // Gives the late picture time to arrive. It must neither fill the manager's list nor leave it
    // busy.
    Frames(60);
    EXPECT_EQ(Svc().Pending(), 0u);
    EXPECT_EQ(Mgr()->GetAchievements().size(), 0u);
    EXPECT_FALSE(Mgr()->IsBusy());
}

} // namespace
