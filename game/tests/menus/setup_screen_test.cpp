// The customiser's team and player set-up screen over a fake GUI and a
// driven clock: the controls' entry, the skater's slide and turn, the
// layer order, the camera, the choosers' synchronisation, the nick taken
// over and "has_changed", and the positions document.
#include <cmath>

#include "game/ZFCustomizer.h"
#include "game/entities/HumanEntity.h"
#include "gfx/api/IRootController.h"
#include "gui/MultiPicture.h"
#include "gui/SliderChooser.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Drives the customiser's set-up screen by hand: a test sets the host's state name, steps the
// clock and reads back positions, settings and recorded calls. Controls, settings, state and
// sounds are passed on to the shared menu host, while the layer calls go to a log of their own and
// the camera and the player are plain members. Time decides much of the outcome, since the
// controls wait 200 ms and the choosers two seconds. Entering and leaving come in pairs, as
// camera, layer and nick are taken over in one and settled in the other.
class CFakeSetupHost final : public ISetupScreenHost {
public:
    explicit CFakeSetupHost(CFakeMenuHost& menus) : mMenus(menus) {}
    gui::CControl* FindControl(const HStrNS& name) const override { return mMenus.FindControl(name); }
    gui::CSettings* GetSettings() const override { return mMenus.GetSettings(); }
    HStrNS GetCurrentStateName() const override { return mMenus.GetCurrentStateName(); }
    void PlaySound(const HStrNS& name, float volume) override { mMenus.PlaySound(name, volume); }
    CHumanEntity* GetPlayer() const override { return mPlayer; }
    void TakeGuiLayer() override { mLog.push_back("take layer"); }
    void RaiseGuiLayer() override { mLog.push_back("raise layer"); }
    void LowerGuiLayer(unsigned int places) override { mLog.push_back("lower layer " + std::to_string(places)); }
    // Leaving lowers the layer by one less than this count, hence the 4 places expected after a
    // visit.
    unsigned int GetGuiLayerCount() const override { return 5; }
    gfx::IRootController* GetCameraRootController() const override { return mCameraController; }
    void SetCameraRootController(gfx::IRootController* controller) override { mCameraController = controller; }
    void SetCameraFov(float fov) override { mFov = fov; }
    void SetCameraView(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>&) override
    {
        mEye = eye;
        mTarget = target;
    }

    // Held by reference, so changing the state or a control on the menu host is seen here at once.
    CFakeMenuHost& mMenus;
    CHumanEntity* mPlayer = nullptr;
    gfx::IRootController* mCameraController = nullptr;
    float mFov = 0.0f;
    GVec3<float> mEye{0.0f, 0.0f, 0.0f};
    GVec3<float> mTarget{0.0f, 0.0f, 0.0f};
    std::vector<std::string> mLog;
};

class CShownSkater final : public CHumanEntity {
public:
    HStrNS GetType() const override { return HStrNS("CPlayer"); }
};

// Records the queued nicks in lower case, so the expected lists do not depend on letter case.
class CNickLog final : public INickOutbox {
public:
    void QueueChangeUserNick(const HStrNS& nick) override { mNicks.push_back(CFakeMenuHost::Lower(nick.c_str())); }
    std::vector<std::string> mNicks;
};

// One community of the game service type. The nick is written even when it is empty, so only the
// return value tells whether somebody is signed in.
class CGameCenter final : public ICommunityUsers {
public:
    std::uint32_t GetCommunityCount() const override { return 1; }
    HStrNS GetCommunityType(std::uint32_t) const override { return HStrNS("GCenter"); }
    bool GetMyUserNick(std::uint32_t, HStrNS& nick) const override
    {
        nick = HStrNS(mNick);
        return *mNick != '\0';
    }
    const char* mNick = "";
};

// Paired by index with kKeys, so the order of both lists must stay the same. The names differ in
// two places: GamesetupBackground is placed by the key SetupBackground, and VrelTeamIcons by
// TeamIcons.
constexpr const char* kControls[] = {"GamesetupBackground", "TeamLogoBIG",      "PlayerNameLabel",
                                     "PlayerNumberLabel",   "PlayerNameButton", "PlayerNumberButton",
                                     "SkinSelectionTitle",  "PlayerSkinIcons",  "TeamSelectionTitle",
                                     "VrelTeamIcons",       "TeamSelectedName"};
constexpr const char* kKeys[] = {"SetupBackground",    "TeamLogoBIG",        "PlayerNameLabel",    "PlayerNumberLabel",
                                 "PlayerNameButton",   "PlayerNumberButton", "SkinSelectionTitle", "PlayerSkinIcons",
                                 "TeamSelectionTitle", "TeamIcons",          "TeamSelectedName"};

// Control k sits at (k, 1000) in the layout, goes to (10 k, 20) on screen
// and (10 k, 900) off screen.
std::string Positions()
{
    // Control 2, PlayerNameLabel, for example gets [ 20 20 ] on screen and [ 20 900 ] off screen.
    std::string on, off;
    for (int k = 0; k < 11; ++k) {
        on += std::string(" .") + kKeys[k] + " [ " + std::to_string(10 * k) + " 20 ]";
        off += std::string(" .") + kKeys[k] + " [ " + std::to_string(10 * k) + " 900 ]";
    }
    return "{ .onscreen {" + on + " } .offscreen {" + off + " } }";
}

// Builds the controls the screen looks up by name and connects the customiser to the fakes. The
// state starts as "GameSetup", and a test changes it to send the screen into a pop-up or out.
class SetupScreenTest : public MenuTest {
protected:
    SetupScreenTest()
    {
        std::string logos, options;
        // Eight logos and eight options give slide and option the same number as the team.
        for (int i = 0; i < 8; ++i) {
            logos += "@\"l" + std::to_string(i) + ".tex\" ";
            options += "@\"o" + std::to_string(i) + ".tex\" ";
        }
        for (int k = 0; k < 11; ++k) {
            const std::string name = kControls[k];
            std::string more = ".x " + std::to_string(k) + " .y 1000";
            if (name == "TeamLogoBIG")
                Add("multipicture", name, more + " .multi_pics [ " + logos + "]");
            else if (name == "PlayerSkinIcons" || name == "VrelTeamIcons")
                Add("sliderchooser", name,
                    more + " .width 300 .height 100 .optionwidth 100 .options [ " + options + "]");
            else
                Add("picture", name, more);
        }
        // Starts faint and not focusable so that the first update can be seen to change both.
        Add("touchbutton", "PlayButton", ".alpha 0.2 .focusable false");
        mHost.mState = "GameSetup";
        mScreenHost.mPlayer = &mPlayer;
        // The skater's pose is written to this controller, and SkaterTarget and the rotation
        // checks read it from there.
        mPlayer.mRootInterp = gutRootInterp(gutRootInterp::CreateRootController());
        mCustomizer.SetScreenHost(&mScreenHost);
        mCustomizer.SetNickOutbox(&mNicks);
        // Without a community the entry takes over no nick, so "player_name" keeps the value set
        // below unless a test connects one.
        mCustomizer.SetCommunity(nullptr);
        EXPECT_TRUE(mCustomizer.SetScreenPositions(mPositions.Root()));
        mSettings.SetString(HStr("player_name"), "PLAYER");
    }

    GVec2<float> Position(const char* name) { return Get(name)->GetPosition(); }
    // Centres a chooser on `option` as a redraw would find it.
    void Centre(const char* name, int option)
    {
        auto* chooser = As<gui::CSliderChooser>(name);
        // The property holds a position along the options, and the middle of option n is n + 0.5:
        // option 3 is stored as 3.5.
        chooser->SetPropertyTReal(gui::CSliderChooser::ePropSelectedOption, static_cast<float>(option) + 0.5f, true);
        chooser->OnRender(0);
    }
    float Setting(const char* key) { return mSettings.GetTReal(HStr(key)); }
    GVec3<float> SkaterTarget() { return mPlayer.mRootInterp.GetPos(); }

    guitest::CTextDoc mPositions{Positions().c_str()};
    CFakeSetupHost mScreenHost{mHost};
    CShownSkater mPlayer;
    CNickLog mNicks;
    // Declared last and so destroyed first, while the host, the player and the nick log it was
    // given pointers to still exist.
    CZFCustomizer mCustomizer{res::CResLock(), nullptr};
};

TEST_F(SetupScreenTest, ControlsWaitTwoHundredMillisecondsThenSlideInWithOneSound)
{
    mCustomizer.OnEnter();
    EXPECT_EQ(mScreenHost.mLog, std::vector<std::string>{"take layer"});
    EXPECT_FLOAT_EQ(mScreenHost.mFov, 0.53f);
    EXPECT_EQ(Alpha("PlayButton"), 0.2f);
    // Four updates reach 200 ms with the controls still where the layout put them; it is the fifth
    // that places them.
    for (int i = 1; i <= 4; ++i) {
        Step(mCustomizer);
        EXPECT_EQ(mCustomizer.GetEnterTime(), 50u * static_cast<unsigned>(i));
        EXPECT_FALSE(mCustomizer.IsOnScreen());
        EXPECT_EQ(Position("PlayerNameLabel"), GVec2<float>(2.0f, 1000.0f)) << "where the layout put it";
    }
    EXPECT_EQ(Alpha("PlayButton"), 1.0f) << "opaque and focusable from the first update";
    EXPECT_TRUE(Focusable("PlayButton"));
    Step(mCustomizer);
    EXPECT_TRUE(mCustomizer.IsOnScreen());
    EXPECT_EQ(mCustomizer.GetEnterTime(), 200u) << "the placing update adds no time";
    for (int k = 0; k < 11; ++k) EXPECT_EQ(Position(kControls[k]), GVec2<float>(10.0f * k, 20.0f)) << kControls[k];
    Step(mCustomizer, 10);
    // The first count checks name and volume, the second that no other sound was played in the ten
    // further updates.
    EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav 1.0"), 1u);
    EXPECT_EQ(mHost.Count("sound"), 1u);
    EXPECT_EQ(mScreenHost.mLog, (std::vector<std::string>{"take layer", "raise layer"}));
    // The camera looks at the skater from a fixed eye, free of any controller.
    EXPECT_EQ(mScreenHost.mEye, GVec3<float>(0.0f, 6.0f, 1.0f));
    EXPECT_EQ(mScreenHost.mTarget, GVec3<float>(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(mScreenHost.mCameraController, nullptr);
}

TEST_F(SetupScreenTest, TheSkaterSlidesInAtFiveUnitsASecondAndTurnsARadianASecond)
{
    struct TCase {
        std::uint32_t mMs;
        int mUpdates;
        float mBelowZero; // the slide's value in the update that passes 0 (0: it lands on 0)
    };
    // At 5 units a second a 50 ms update moves 0.25, so 16 updates take 4 to exactly 0. A 33 ms
    // update moves 0.165, and 25 of them make 4.125, so the slide shows -0.125 for one update
    // before it is set to 0.
    for (const TCase& c : {TCase{50, 16, 0.0f}, TCase{33, 25, -0.125f}}) {
        SCOPED_TRACE(c.mMs);
        // Placed at once where the last visit's slide left it: 4 on the first.
        const float entering = mCustomizer.GetSlideIn();
        // The second row enters with a slide of 0 and must still need 25 updates, so entering has
        // to start the slide from 4 again after placing the skater.
        mCustomizer.OnEnter();
        EXPECT_EQ(SkaterTarget(), GVec3<float>(entering + 1.4f, 0.0f, -0.1f));
        Step(mCustomizer, c.mUpdates - 1, c.mMs);
        EXPECT_GT(mCustomizer.GetSlideIn(), 0.0f);
        Step(mCustomizer, 1, c.mMs);
        EXPECT_NEAR(mCustomizer.GetSlideIn(), c.mBelowZero, 1e-4f);
        Step(mCustomizer, 3, c.mMs);
        EXPECT_EQ(mCustomizer.GetSlideIn(), 0.0f) << "and it stays";
        // The turn goes on after the slide has ended, so the three further updates count too: 19
        // updates of 50 ms make 0.95 s.
        const float t = static_cast<float>(c.mMs) * static_cast<float>(c.mUpdates + 3) / 1000.0f;
        EXPECT_NEAR(mCustomizer.GetRotationTime(), t, 1e-4f);
        const TQuatF rot = mPlayer.mRootInterp.GetRot();
        // A turn by t radians about z has the quaternion z = sin(t / 2) and w = cos(t / 2).
        EXPECT_NEAR(rot.z, std::sin(t / 2), 1e-4f);
        EXPECT_NEAR(rot.w, std::cos(t / 2), 1e-4f);
        // With the slide at 0 only the fixed offset of 1.4 is left.
        EXPECT_NEAR(SkaterTarget().x, 1.4f, 1e-5f);
        mCustomizer.OnLeave();
    }
}

TEST_F(SetupScreenTest, LeavingSlidesTheControlsOffAndTheSkaterOutToFivePointFour)
{
    mCustomizer.OnEnter();
    // The fifth of the six updates places the controls, so there is something on screen that
    // loading could disturb.
    Step(mCustomizer, 6);
    mHost.mState = "GameSetupLoad";
    const float slide = mCustomizer.GetSlideIn();
    Step(mCustomizer, 3);
    EXPECT_EQ(mCustomizer.GetSlideIn(), slide) << "loading holds still";
    EXPECT_EQ(Position("TeamSelectedName"), GVec2<float>(100.0f, 20.0f));
    for (const char* state : {"BackGameSetup", "NextGameSetup"}) {
        SCOPED_TRACE(state);
        // Enters again for each way out, so that the second state does not merely find the skater
        // and the controls already gone.
        mCustomizer.OnEnter();
        mHost.mState = state;
        Step(mCustomizer, 20);
        // The slide out stops at 4, and with the offset of 1.4 the skater ends at 5.4.
        EXPECT_EQ(mCustomizer.GetSlideOut(), 4.0f);
        EXPECT_NEAR(SkaterTarget().x, 5.4f, 1e-5f);
        for (int k = 0; k < 11; ++k) EXPECT_EQ(Position(kControls[k]), GVec2<float>(10.0f * k, 900.0f)) << kControls[k];
        mCustomizer.OnLeave();
    }
}

TEST_F(SetupScreenTest, APopUpOverTheScreenSendsItsLayerDownAndBackUp)
{
    mCustomizer.OnEnter();
    // The layer is raised in the fifth update together with the controls, so the pop-up has to
    // come after it.
    Step(mCustomizer, 5);
    mHost.mState = "GameSetupPopUp";
    // Two updates in each state, yet one log entry for each change: the layer moves when the state
    // changes and not in every update.
    Step(mCustomizer, 2);
    mHost.mState = "GameSetup";
    Step(mCustomizer, 2);
    EXPECT_EQ(mScreenHost.mLog,
              (std::vector<std::string>{"take layer", "raise layer", "lower layer 12", "raise layer"}));
    mCustomizer.OnLeave();
    EXPECT_EQ(mScreenHost.mLog.back(), "lower layer 4") << "to the bottom of five";
    EXPECT_FALSE(mPlayer.mVisible);
}

TEST_F(SetupScreenTest, TheCameraControllerIsKeptOnTheFirstVisitAndGivenBack)
{
    // The controller is the host's before the visit. The screen has to take it off while it sets
    // the view itself, and put it back on leaving.
    CRootInterpolator* own = gutRootInterp::CreateRootController();
    gutRootInterp hold(own);
    mScreenHost.mCameraController = own;
    mCustomizer.OnEnter();
    Step(mCustomizer);
    EXPECT_EQ(mScreenHost.mCameraController, nullptr);
    mCustomizer.OnLeave();
    EXPECT_EQ(mScreenHost.mCameraController, own);
    // If the second visit read the host's controller again, leaving would give back null. Getting
    // the first one back shows that it was kept.
    mScreenHost.mCameraController = nullptr;
    mCustomizer.OnEnter(); // kept from the first visit
    mCustomizer.OnLeave();
    EXPECT_EQ(mScreenHost.mCameraController, own);
}

TEST_F(SetupScreenTest, TheFirstSynchronisationMovesTheChoosersToTheStoredChoice)
{
    mSettings.SetTReal(HStr("selected_team"), 4.0f);
    mSettings.SetTReal(HStr("selected_skin"), 1.0f);
    // Both choosers start away from the stored choice, so the direction shows: on the first
    // synchronisation the settings win and the choosers move.
    Centre("VrelTeamIcons", 2);
    Centre("PlayerSkinIcons", 0);
    mCustomizer.OnEnter();
    // Already written by OnEnter, before any update has run.
    EXPECT_EQ(mSettings.GetString(HStr("team_name")), std::string("REDTAILS"));
    Step(mCustomizer);
    EXPECT_EQ(Setting("selected_team"), 4.0f);
    EXPECT_EQ(Setting("selected_skin"), 1.0f);
    EXPECT_EQ(Get("VrelTeamIcons")->GetPropertyTReal(gui::CSliderChooser::ePropSelectedOption), 4.5f);
    EXPECT_EQ(Get("PlayerSkinIcons")->GetPropertyTReal(gui::CSliderChooser::ePropSelectedOption), 1.5f);
    EXPECT_EQ(As<gui::CMultiPicture>("TeamLogoBIG")->GetShownSlide(), 4u) << "the stored team's logo";
    EXPECT_FALSE(mCustomizer.IsModelDirty());
    // Once the chooser rests there it is the choice (synchronised at every
    // update after two seconds).
    Centre("VrelTeamIcons", 4);
    // With the one update above this makes 41, or 2050 ms, and the last of them is the first past
    // the two seconds.
    Step(mCustomizer, 40);
    EXPECT_EQ(Setting("selected_team"), 4.0f);
    EXPECT_EQ(mCustomizer.GetCurrentTeam(), 4u);
}

TEST_F(SetupScreenTest, ADraggedChooserStoresItsOptionButTheModelWaitsForTheFingerToLift)
{
    mCustomizer.OnEnter();
    // Lets the model take the stored choice first, so the refresh count read below is a settled
    // starting value.
    Step(mCustomizer, 2);
    ASSERT_EQ(mCustomizer.GetCurrentTeam(), 0u);
    const std::uint32_t refreshes = mCustomizer.GetModelRefreshCount();
    auto* chooser = As<gui::CSliderChooser>("VrelTeamIcons");
    // The press lies within the 300 by 100 chooser and keeps it from being idle while the option
    // is changed underneath.
    ASSERT_TRUE(chooser->OnMousePress(150, 50));
    Centre("VrelTeamIcons", 3);
    ASSERT_FALSE(chooser->IsIdle());
    // Within the first two seconds only a dirty model synchronises; after
    // them every update does.
    Step(mCustomizer, 40);
    // Setting and model part here: the dragged option is stored at once, but the team, its logo
    // and the jersey wait for an idle chooser.
    EXPECT_EQ(Setting("selected_team"), 3.0f);
    EXPECT_EQ(mCustomizer.GetCurrentTeam(), 0u) << "the finger is still down";
    EXPECT_EQ(mCustomizer.GetModelRefreshCount(), refreshes);
    EXPECT_EQ(As<gui::CMultiPicture>("TeamLogoBIG")->GetShownSlide(), 0u);
    (void)chooser->OnMouseRelease(150, 50);
    // Centred again after the release, so that the chooser rests on option 3 whatever the release
    // did to it.
    Centre("VrelTeamIcons", 3);
    Step(mCustomizer);
    EXPECT_EQ(mCustomizer.GetCurrentTeam(), 3u);
    EXPECT_EQ(mCustomizer.GetModelRefreshCount(), refreshes + 1) << "one jersey for the lifted finger";
    EXPECT_EQ(As<gui::CMultiPicture>("TeamLogoBIG")->GetShownSlide(), 3u);
    EXPECT_EQ(mSettings.GetString(HStr("team_name")), std::string("LONGBEARDS"));
}

TEST_F(SetupScreenTest, ForTwoSecondsAChoiceWaitsUntilTheModelIsDirty)
{
    mCustomizer.OnEnter();
    Step(mCustomizer, 2);
    Centre("PlayerSkinIcons", 2);
    Step(mCustomizer, 38); // 2000 ms in all
    EXPECT_EQ(mCustomizer.GetSelectionTime(), 2000u);
    // At exactly 2000 ms the choice is still waiting. The next update, the 41st, is the first to
    // store it.
    EXPECT_EQ(Setting("selected_skin"), 0.0f);
    EXPECT_EQ(mCustomizer.GetCurrentSkin(), 0u);
    Step(mCustomizer);
    EXPECT_EQ(Setting("selected_skin"), 2.0f);
    EXPECT_EQ(mCustomizer.GetCurrentSkin(), 2u);
}

TEST_F(SetupScreenTest, TheGameCenterNickIsCutToEightCharactersAndHasChangedFollowsTheName)
{
    CGameCenter center;
    mCustomizer.SetCommunity(&center);
    struct TCase {
        const char* mWhat;
        const char* mCenterNick;
        int mHasChanged;
        const char* mRenamed; // "player_name" set while on the screen (null: kept)
        const char* mName;    // "player_name" after entering
        std::vector<std::string> mQueuedOnEnter;
        std::vector<std::string> mQueuedOnLeave;
        int mHasChangedAfter;
    };
    // With "has_changed" at 0 the game service's nick, cut to eight characters, replaces the name
    // and is queued on entering. At 1 the player's own name stays, nothing is queued on entering
    // and the name is queued on leaving instead. A rename during the visit sets the flag to 1,
    // unless only the letter case differs.
    const TCase cases[] = {
        {"an 11-character nick", "Quickskater", 0, nullptr, "Quickska", {"quickska"}, {}, 0},
        {"no game service", "", 0, nullptr, "PLAYER", {"player"}, {}, 0},
        {"a name changed before", "Quickskater", 1, nullptr, "Mine", {}, {"mine"}, 1},
        {"renamed on the screen", "", 0, "Other", "PLAYER", {"player"}, {"other"}, 1},
        {"only the letter case", "", 0, "pLaYeR", "PLAYER", {"player"}, {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        mNicks.mNicks.clear();
        center.mNick = c.mCenterNick;
        mSettings.SetString(HStr("player_name"), c.mHasChanged ? "Mine" : "PLAYER");
        mSettings.SetInt(HStr("has_changed"), c.mHasChanged);
        // No update runs between entering and leaving, so these two calls alone do all the work on
        // the nick.
        mCustomizer.OnEnter();
        EXPECT_STREQ(mSettings.GetString(HStr("player_name")), c.mName);
        EXPECT_EQ(mNicks.mNicks, c.mQueuedOnEnter);
        // Emptied so that the list checked after leaving holds only what leaving queued.
        mNicks.mNicks.clear();
        if (c.mRenamed) mSettings.SetString(HStr("player_name"), c.mRenamed);
        mCustomizer.OnLeave();
        EXPECT_EQ(mNicks.mNicks, c.mQueuedOnLeave);
        EXPECT_EQ(mSettings.GetInt(HStr("has_changed")), c.mHasChangedAfter);
    }
}

TEST(SetupScreenNick, ANickIsCutAtACharacterBoundaryNeverInsideASequence)
{
    struct TCase {
        const char* mNick;
        const char* mCut;
    };
    // The limit counts characters, not bytes: nine 2-byte letters are cut from 18 bytes to 16, and
    // seven letters with a 3-byte eighth keep all 10 bytes. Two 4-byte characters are only two and
    // stay whole.
    const TCase cases[] = {
        {"", ""},
        {"Ana", "Ana"},
        {"Quickskater", "Quickska"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},     // nine 2-byte letters
        {"abcdefg\xE2\x82\xACxyz", "abcdefg\xE2\x82\xAC"},                        // a 3-byte eighth
        {"abcdefgh\xF0\x9F\x8F\x92", "abcdefgh"},                                 // a 4-byte ninth
        {"\xF0\x9F\x8F\x92\xF0\x9F\x8F\x92", "\xF0\x9F\x8F\x92\xF0\x9F\x8F\x92"}, // short enough
    };
    for (const TCase& c : cases) EXPECT_EQ(CZFCustomizer::CutNick(c.mNick), std::string(c.mCut)) << c.mNick;
}

TEST_F(SetupScreenTest, APositionsDocumentIsRefusedUnlessEveryPositionIsTwoNumbers)
{
    struct TCase {
        const char* mDoc;
        bool mAccepted;
    };
    // An absent or empty part is accepted, as is an empty document. A position with one or three
    // entries, a quoted number or a bare number refuses the whole document.
    const TCase cases[] = {
        {"{ .onscreen { .TeamIcons [ 1 2 ] } }", true},
        {"{ .onscreen { .TeamIcons [ 1.5 -2 ] } .offscreen { } }", true},
        {"{ }", true},
        {"{ .onscreen { .TeamIcons [ 1 2 3 ] } }", false},
        {"{ .onscreen { .TeamIcons [ 1 ] } }", false},
        {"{ .offscreen { .TeamIcons [ 1 \"2\" ] } }", false},
        {"{ .offscreen { .TeamIcons 7 } }", false},
        {"{ .offscreen [ 1 2 ] }", false},
        {"[ 1 2 ]", false},
    };
    for (const TCase& c : cases) {
        guitest::CTextDoc doc(c.mDoc);
        EXPECT_EQ(mCustomizer.SetScreenPositions(doc.Root()), c.mAccepted) << c.mDoc;
        // A refused document leaves no position behind, not even one from a document accepted
        // earlier, so old and new positions cannot mix.
        if (!c.mAccepted)
            for (const auto& p : mCustomizer.GetScreenPositions()) EXPECT_FALSE(p.mHasOn || p.mHasOff) << c.mDoc;
    }
    // A control without a position stays; the others are placed.
    guitest::CTextDoc partial("{ .onscreen { .TeamIcons [ 5 6 ] } }");
    ASSERT_TRUE(mCustomizer.SetScreenPositions(partial.Root()));
    mCustomizer.OnEnter();
    // Five updates are needed, since the first four only wait out the 200 ms.
    Step(mCustomizer, 5);
    EXPECT_EQ(Position("VrelTeamIcons"), GVec2<float>(5.0f, 6.0f));
    EXPECT_EQ(Position("TeamLogoBIG"), GVec2<float>(1.0f, 1000.0f));
}

TEST_F(SetupScreenTest, MissingControlsChoosersAndPlayerAreSkipped)
{
    // Removes the controls before entering, so each lookup of the visit answers null.
    mHost.mControls.clear();
    mScreenHost.mPlayer = nullptr;
    mCustomizer.OnEnter();
    // 2500 ms takes the screen past both the 200 ms wait and the two seconds after which each
    // update synchronises the choosers.
    Step(mCustomizer, 50);
    mHost.mState = "BackGameSetup";
    Step(mCustomizer, 5);
    mCustomizer.OnLeave();
    // The entry sound does not depend on any control being there to place.
    EXPECT_EQ(mHost.Count("sound"), 1u);
    // With no player to dress, the model is still waiting for its refresh after the whole visit.
    EXPECT_TRUE(mCustomizer.IsModelDirty());
}

} // namespace
} // namespace menutest
