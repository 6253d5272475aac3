// "cameras.config" read into cameras and groups: type names and their keys,
// flags, conversions, value groups, group entries, and the files refused
// whole with the faulty key named.
#include <string>

#include "camera_fixture.h"
#include "game/BrevinarCameraManager.h"

namespace camera_config_test {

namespace {

using namespace camtest;
using M = qor::CBrevinarCameraManager;
using playtest::HStr;

// Each test builds its managers itself and reads documents written inline, so no package or
// resource manager is needed and nothing carries over between tests.
class CameraConfig : public CCameraTest {
protected:
    // The document with `cameras` and `groups` inside and a default camera.
    bool Load(M& m, const std::string& cameras, const std::string& groups = "",
              const std::string& defaults = ".defaults { .camera A }")
    {
        // The default section names camera A, and a default that names no camera is refused. A
        // caller whose cameras do not include A must therefore pass its own defaults.
        return m.LoadDocument(Doc("{ .cameras [ " + cameras + " ] .groups [ " + groups + " ] " + defaults + " }"));
    }
    // The smallest camera entry that loads: a name and a type that needs no keys of its own.
    static constexpr const char* kA = "{ .Name A .Type Fixed }";
};

TEST_F(CameraConfig, TypeNamesInTestOrderWithTheirKeys)
{
    // Each row gives a type name, the keys that go with it and the number expected in Type. A type
    // that lacks one of its required keys makes the whole load fail, so the keys here cannot
    // simply be dropped.
    const struct {
        const char* type;
        const char* keys;
        int number;
    } cases[] = {
        {"Target", "", 0},
        {"GamePlay", "", 19},
        {"TwoSprings", "", 22},
        {"TargetGoalKeeper", "", 1},
        {"TargetDefender", "", 11},
        {"KeepDistance", "", 16},
        {"Intro", ".Points [ [ 1.0 2.0 3.0 4.0 ] ] .GradesPerFrame 1.0 .TimeMultiplier 2.0", 8},
        {"IntroRink", ".Points [ [ [ 0.0 1.0 2.0 ] [ 3.0 4.0 5.0 ] [ 0.8 ] [ 40.0 ] ] ]", 20},
        {"TargetPuck", "", 5},
        {"Fixed", "", 2},
        {"TopView", "", 4},
        {"RotateTarget", ".XRotation 5.0", 6},
        {"TargetPuckRotating", ".XRotation 5.0", 7},
        {"TargetWithMaxDistanceX", ".MaxDistanceToFollow 3.0", 3},
        {"NearWalls", ".GradesPerFrame 2.0 .GradesToRotate 30.0", 9},
        {"TargetPointRotating", ".XRotation 5.0 .SmoothSteps 3", 10},
        {"GoalKeeperToPlayer", "", 12},
        {"PlayerToGoalKeeper", "", 13},
        {"Travelling", ".ZoomDistance 4.0", 14},
        {"TravellingPuck", ".ZoomDistance 4.0", 18},
        {"Centered", "", 15},
        {"ShootingCamera",
         ".FinalRotation 1.0 .GradesPerFrame 2.0 .FinalElevation 3.0 .IncElevationPerFrame 4.0 .MaxDistance 5.0 "
         ".IncDistancePerFrame 6.0",
         17},
        {"ExternalCamera", ".Time 2.0", 21},
        {"NoSuchType", ".XRotation 5.0", 0}, // no type key read
        {"target", "", 0},                   // names compare without letter case
        {"introrink", ".Points [ [ [ 0.0 1.0 2.0 ] [ 3.0 4.0 5.0 ] [ 0.8 ] [ 40.0 ] ] ]", 20},
    };
    for (const auto& c : cases) {
        // A new manager for each row: the camera is called A every time, and a loaded manager
        // skips a name it already has, so a shared one would keep the first row's type.
        M m(nullptr);
        ASSERT_TRUE(Load(m, std::string("{ .Name A .Type ") + c.type + " " + c.keys + " }")) << c.type;
        const qor::CBrevinarCamera* cam = m.FindCamera(HStr("A"));
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->Type, c.number) << c.type;
        // An unknown type name ends up as 0, the same number as Target, so the number alone does
        // not tell them apart. The NoSuchType row supplies an XRotation of 5.0 to show that the
        // fallback leaves it unread.
        if (c.number == 0) EXPECT_EQ(cam->XRotation, 0.0f) << c.type;
    }
}

TEST_F(CameraConfig, TypeKeysLandInTheirFields)
{
    M m(nullptr);
    // Seven cameras in one document, each covering another family of keys. They are looked up by
    // name below, so their order in the list does not matter.
    ASSERT_TRUE(
        Load(m, "{ .Name A .Type Intro .Points [ [ 1.0 2.0 3.0 4.0 ] [ 5.0 6.0 7.0 8.0 ] ] .GradesPerFrame 1.5"
                "  .TimeMultiplier 2.0 .Eye [ 9.0 9.0 9.0 ] }"
                "{ .Name R .Type IntroRink .Points [ [ [ 0.0 1.0 2.0 ] [ 3.0 4.0 5.0 ] [ 0.8 ] [ 40.0 ] ] ] }"
                "{ .Name P .Type TargetPointRotating .XRotation 5.0 .SmoothSteps 3 .InitialRotation 10.0"
                "  .FinalRotation 20.0 .GradesPerFrame 0.5 .InitialElevation 1.0 .FinalElevation 2.0 }"
                "{ .Name S .Type TwoSprings .DistanceTimeForceSmoothIncrement [ [ 5.0 2.0 1.0 0.0 ] [ 5 2 1 0 ] ] }"
                "{ .Name T .Type Travelling .ZoomDistance 4.0 .Side Select }"
                "{ .Name U .Type Centered .Side Elsewhere }"
                "{ .Name V .Type Fixed .Up [ 0.0 1.0 0.0 ] .MaxY 30 .Vibration 300.0 .SmoothOnStart 1 }"));
    const qor::CBrevinarCamera& a = *m.FindCamera(HStr("A"));
    ASSERT_EQ(a.IntroPoints.size(), 2u);
    EXPECT_EQ(a.PointIndex, 1);
    EXPECT_EQ(a.Eye, V3(9, 9, 9)); // a present "Eye" replaces the first point until Init
    EXPECT_EQ(a.GradesPerFrame, 1.5f);
    EXPECT_EQ(a.TimeMultiplier, 2.0f);
    const qor::CBrevinarCamera& r = *m.FindCamera(HStr("R"));
    ASSERT_EQ(r.RinkPoints.size(), 1u);
    // The point's four lists are eye, look-at, time and field of view. The time is converted on
    // loading, 0.8 in the file becoming 2.0 here, while the field of view of 40 is stored as
    // written.
    EXPECT_FLOAT_EQ(r.RinkPoints[0].Time, 2.0f);
    EXPECT_EQ(r.RinkPoints[0].FOV, 40.0f);
    EXPECT_EQ(r.RinkPoints[0].LookAt, V3(3, 4, 5));
    const qor::CBrevinarCamera& p = *m.FindCamera(HStr("P"));
    // One key fills two fields: SmoothSteps keeps the authored number and SmoothStep starts equal
    // to it. In the same way CurrentRotation starts at InitialRotation.
    EXPECT_EQ(p.SmoothSteps, 3);
    EXPECT_EQ(p.SmoothStep, 3);
    EXPECT_EQ(p.InitialRotation, 10.0f);
    EXPECT_EQ(p.CurrentRotation, 10.0f);
    EXPECT_EQ(p.GradesPerFrame, 0.5f);
    // The elevation group lacks "IncElevationPerFrame": none of it is taken.
    EXPECT_EQ(p.InitialElevation, 10.0f);
    // The file says 1.0 and 2.0 for the elevations, so a 10 in both fields shows that the camera
    // kept the values it had before reading. The rotation group above has all three of its keys
    // and is taken.
    EXPECT_EQ(p.FinalElevation, 10.0f);
    EXPECT_EQ(p.IncElevationPerFrame, 0.0f);
    // The four columns are distance, time, force and smooth. The second row repeats the first in
    // integers: its 5 still becomes 5.0, but its 1 does not set Force. This is the reverse of the
    // single flags such as SmoothOnStart, which need the integer 1.
    const qor::CBrevinarCamera& s = *m.FindCamera(HStr("S"));
    ASSERT_EQ(s.Increments.size(), 2u);
    EXPECT_EQ(s.Increments[0].Distance, 5.0f);
    EXPECT_EQ(s.Increments[0].Time, 2.0f);
    EXPECT_TRUE(s.Increments[0].Force);
    EXPECT_FALSE(s.Increments[0].Smooth);
    EXPECT_EQ(s.Increments[1].Distance, 5.0f); // an integer converted, not reinterpreted
    EXPECT_FALSE(s.Increments[1].Force);       // flags need exactly 1.0
    // Select is stored as 2. A side name that is not known gives 0 and does not refuse the file.
    EXPECT_EQ(m.FindCamera(HStr("T"))->Side, 2);
    EXPECT_EQ(m.FindCamera(HStr("U"))->Side, 0);
    // Giving Up also switches UseDefaultUp off. Numbers convert both ways if nothing is lost: the
    // integer 30 becomes 30.0 for MaxY, and 300.0 becomes 300 for Vibration, whereas a Vibration
    // of 2.5 is refused.
    const qor::CBrevinarCamera& v = *m.FindCamera(HStr("V"));
    EXPECT_FALSE(v.UseDefaultUp);
    EXPECT_EQ(v.Up, V3(0, 1, 0));
    EXPECT_EQ(v.MaxY, 30.0f);
    EXPECT_EQ(v.Vibration, 300);
    EXPECT_TRUE(v.SmoothOnStart);
}

TEST_F(CameraConfig, FlagsAreTrueOnlyForTheInteger1)
{
    // A flag with a wrong value or type reads as false and the file still loads, unlike a number
    // key such as MaxY, where a word refuses the whole file.
    const struct {
        const char* value;
        bool flag;
    } cases[] = {{"1", true}, {"2", false}, {"1.0", false}, {"0", false}, {"yes", false}, {"-1", false}};
    for (const auto& c : cases) {
        M m(nullptr);
        ASSERT_TRUE(Load(m, std::string("{ .Name A .Type GamePlay .InclineUp ") + c.value + " .Override " + c.value +
                                " .InclineUpWhenFast " + c.value + " }"));
        const qor::CBrevinarCamera& a = *m.FindCamera(HStr("A"));
        EXPECT_EQ(a.InclineUp, c.flag) << c.value;
        EXPECT_EQ(a.Override, c.flag) << c.value;
        EXPECT_EQ(a.InclineUpWhenFast, c.flag) << c.value;
        EXPECT_FALSE(a.ChangeFOV); // absent
    }
}

TEST_F(CameraConfig, FreezeCountIsStoredAsASwitch)
{
    // The 12 is reduced to 1, so the authored number of states cannot be read back from the
    // camera. A missing key counts as 0.
    const struct {
        const char* keys;
        int count;
    } cases[] = {{".NumStatesToStopWithADekeAndSpin 12", 1}, {".NumStatesToStopWithADekeAndSpin 0", 0}, {"", 0}};
    for (const auto& c : cases) {
        M m(nullptr);
        ASSERT_TRUE(Load(m, std::string("{ .Name A .Type GamePlay ") + c.keys + " }"));
        EXPECT_EQ(m.FindCamera(HStr("A"))->NumStatesToStopWithADekeAndSpin, c.count) << c.keys;
    }
}

TEST_F(CameraConfig, GroupEntries)
{
    M m(nullptr);
    // Only camera A exists here, yet the groups also name X, B and C. The load succeeds, so group
    // names are not checked against the cameras, and whoever switches to one must expect it to be
    // absent.
    ASSERT_TRUE(Load(m, kA,
                     "{ .Name G .Start X .cameras [ { .Name A .Time 1.5 .NextCamera Random .ActiveCondition NearWalls"
                     "    .VibrationTime 200 }"
                     "  { .Name B .Time 2 .NextCamera A .ActiveCondition Elsewhere .VibrationTime 300"
                     "    .ActiveVibration Check } ] }"
                     "{ .Name G .Start B .cameras [ { .Name C .Time 1.0 .NextCamera A .ActiveCondition None } ] }"
                     "{ .Name H .Start 5 }"));
    const qor::CBrevinarCameraGroup& g = *m.FindGroup(HStr("G"));
    ASSERT_EQ(g.mCameraRecords.size(), 2u); // the second entry adds no cameras
    EXPECT_EQ(g.mStartCamera, HStr("B"));   // but its start replaces the first
    const auto& a = g.mCameraRecords[0];
    EXPECT_EQ(a.mName, HStr("A"));
    EXPECT_EQ(a.mTime, 1.5f);
    EXPECT_EQ(a.mActivationCondition, qor::CBrevinarCameraGroup::NearWalls);
    EXPECT_EQ(a.mVibrationTime, 0u); // only with both vibration keys
    EXPECT_EQ(a.mActiveVibration, 0);
    const auto& b = g.mCameraRecords[1];
    EXPECT_EQ(b.mTime, 2.0f); // an integer time converted
    // An unknown condition name falls back to None. Leaving the key out is different: that refuses
    // the file.
    EXPECT_EQ(b.mActivationCondition, qor::CBrevinarCameraGroup::None);
    EXPECT_EQ(b.mVibrationTime, 300u);
    EXPECT_EQ(b.mActiveVibration, qor::CBrevinarCameraGroup::eVibrationCheck);
    EXPECT_EQ(m.FindGroup(HStr("H"))->mStartCamera, HStr("")); // not an id: absent
}

TEST_F(CameraConfig, DefaultCameraAndRepeatedNames)
{
    M m(nullptr);
    // The types tell the two entries apart: Fixed is 2 and Target is 0, so the 2 below proves that
    // the first entry won.
    ASSERT_TRUE(Load(m, "{ .Name A .Type Fixed .Eye [ 1.0 1.0 1.0 ] } { .Name A .Type Target .Eye [ 2.0 2.0 2.0 ] }"));
    EXPECT_EQ(m.mCameras.size(), 1u);
    EXPECT_EQ(m.FindCamera(HStr("A"))->Type, 2); // the repeated entry is skipped whole
    // Loading also makes the default camera the current one, with no separate switch needed.
    EXPECT_EQ(m.mCurrentCamera, m.FindCamera(HStr("A")));
    EXPECT_EQ(m.mCurrentCameraName, HStr("A"));
    EXPECT_EQ(m.mDefaultCamera, HStr("A"));
    // A second load adds only new names and keeps the cameras it has.
    m.FindCamera(HStr("A"))->Eye = V3(7, 7, 7);
    ASSERT_TRUE(Load(m, "{ .Name A .Type Target } { .Name B .Type Target }", "", ".defaults { .camera B }"));
    EXPECT_EQ(m.mCameras.size(), 2u);
    EXPECT_EQ(m.FindCamera(HStr("A"))->Eye, V3(7, 7, 7));
    EXPECT_EQ(m.mDefaultCamera, HStr("B"));
}

TEST_F(CameraConfig, FaultyFilesAreRefusedWholeNamingTheKey)
{
    // Each row has one fault, and key is the name the log must mention. An empty Points list is
    // treated like a missing one, and a vector with too few numbers is blamed on the key that
    // holds it.
    const struct {
        std::string cameras, groups, defaults;
        const char* key;
    } cases[] = {
        {kA, "", "", "defaults"},
        {kA, "", ".defaults { }", "camera"},
        {kA, "", ".defaults { .camera Nobody }", "camera"},
        {"{ .Type Fixed }", "", ".defaults { .camera A }", "Name"},
        {"{ .Name A }", "", ".defaults { .camera A }", "Type"},
        {"{ .Name A .Type Intro .GradesPerFrame 1.0 .TimeMultiplier 1.0 }", "", ".defaults { .camera A }", "Points"},
        {"{ .Name A .Type Intro .Points [ ] .GradesPerFrame 1.0 .TimeMultiplier 1.0 }", "", ".defaults { .camera A }",
         "Points"},
        {"{ .Name A .Type Intro .Points [ [ 1.0 2.0 3.0 4.0 ] ] .TimeMultiplier 1.0 }", "", ".defaults { .camera A }",
         "GradesPerFrame"},
        {"{ .Name A .Type Intro .Points [ [ 1.0 2.0 3.0 4.0 ] ] .GradesPerFrame 1.0 }", "", ".defaults { .camera A }",
         "TimeMultiplier"},
        {"{ .Name A .Type IntroRink }", "", ".defaults { .camera A }", "Points"},
        {"{ .Name A .Type IntroRink .Points [ [ [ 0.0 1.0 ] [ 3.0 4.0 5.0 ] [ 0.8 ] [ 40.0 ] ] ] }", "",
         ".defaults { .camera A }", "Points"},
        {"{ .Name A .Type RotateTarget }", "", ".defaults { .camera A }", "XRotation"},
        {"{ .Name A .Type Fixed .MaxY high }", "", ".defaults { .camera A }", "MaxY"},
        {"{ .Name A .Type Fixed .Vibration 2.5 }", "", ".defaults { .camera A }", "Vibration"},
        {"{ .Name A .Type Fixed .Eye [ 1.0 2.0 ] }", "", ".defaults { .camera A }", "Eye"},
        {"{ .Name A .Type TargetPointRotating .XRotation 1.0 .SmoothSteps 1.5 }", "", ".defaults { .camera A }",
         "SmoothSteps"},
        {kA, "{ .Name G .cameras [ { .Name A .Time 1.0 .NextCamera A } ] }", ".defaults { .camera A }",
         "ActiveCondition"},
        {kA, "{ .cameras [ ] }", ".defaults { .camera A }", "Name"},
    };
    for (const auto& c : cases) {
        M m(nullptr);
        // The capture must exist before Load runs, since the message is logged during the call.
        playtest::CLogCapture log;
        EXPECT_FALSE(Load(m, c.cameras, c.groups, c.defaults)) << c.key << " " << c.cameras;
        EXPECT_TRUE(log.Has({"cameras.config", c.key})) << c.key;
        // Several rows have a good camera A and a fault only in the groups or defaults. The
        // manager must still be empty afterwards, so a loader that adds cameras as it reads them
        // would fail here.
        EXPECT_EQ(m.mCameras.size(), 0u) << c.key; // nothing of a refused file is kept
        EXPECT_EQ(m.mGroups.size(), 0u) << c.key;
        EXPECT_EQ(m.mCurrentCamera, nullptr) << c.key;
    }
}

} // namespace

} // namespace camera_config_test
