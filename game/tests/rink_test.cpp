// The rink: its configuration, the boards and corners, clamping, the wall
// normal, regions, and the goal volume and colliders.
#include <cmath>

#include "game/Playfield.h"
#include "play_fixture.h"

namespace rink_test {

namespace {

using qor::CPlayfield;
using qor::GVec3;
using qor::TPlayfieldConfig;
using V = GVec3<float>;

class Rink : public playtest::CPlayTest {};

// A rink 44 x 114.46 as the game's data has it.
TPlayfieldConfig Size(float w, float l)
{
    TPlayfieldConfig c;
    c.mWidth = w;
    c.mLength = l;
    return c;
}

void ExpectNear(const V& got, const V& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(Rink, ConfigurationRealsOnlyAndRequiredArraysReported)
{
    const struct {
        const char* name;
        const char* text;
        float width, length, humans;
        V goal;
        bool ok;
        const char* reported; // key named in the report, or null
    } cases[] = {
        {"all given",
         "{ .width 44.0 .length 114.46 .humans_length 110.0 .goal [22.0 111.14 0.0] "
         ".light_direction [0.0 0.5 -1.0] .light_diffuse [1.0 1.0 0.9] }",
         44, 114.46f, 110, V(22, 111.14f, 0), true, nullptr},
        {"integers count as absent",
         "{ .width 44 .length +114 .humans_length 110 .goal [1 2 3] "
         ".light_direction [0.0 0.0 -1.0] .light_diffuse [1.0 1.0 1.0] }",
         20, 100, 90, V(1, 2, 3), true, nullptr},
        {"short goal", "{ .goal [22.0 111.14] .light_direction [0.0 0.0 -1.0] .light_diffuse [1.0 1.0 1.0] }", 20, 100,
         90, V(10, 103.91f, 0), false, "goal"},
        {"no light", "{ .goal [1.0 2.0 3.0] .light_diffuse [1.0 1.0 1.0] }", 20, 100, 90, V(1, 2, 3), false,
         "light_direction"},
        {"goal of texts", "{ .goal [\"a\" \"b\" \"c\"] .light_direction [0.0 0.0 -1.0] .light_diffuse [1.0 1.0 1.0] }",
         20, 100, 90, V(10, 103.91f, 0), false, "goal"},
    };
    for (const auto& c : cases) {
        playtest::CLogCapture log;
        TPlayfieldConfig config;
        EXPECT_EQ(qor::ReadPlayfieldConfig(Doc(c.text), config), c.ok) << c.name;
        EXPECT_FLOAT_EQ(config.mWidth, c.width) << c.name;
        EXPECT_FLOAT_EQ(config.mLength, c.length) << c.name;
        EXPECT_FLOAT_EQ(config.mHumansLength, c.humans) << c.name;
        ExpectNear(config.mGoalPos, c.goal, c.name);
        if (c.reported)
            EXPECT_TRUE(log.Has({"brevinar.config", c.reported})) << c.name;
        else
            EXPECT_TRUE(log.mLines.empty()) << c.name;
    }
}

TEST_F(Rink, CollisionWithIceBoardsAndCorners)
{
    const CPlayfield rink(Size(44, 114.46f), nullptr);
    const float L = 114.46f;
    const struct {
        const char* name;
        V p;
        bool hit;
        V normal;
        float factor;
    } cases[] = {
        {"middle of the ice", V(22, 50, 0), false, {}, 0},
        {"below the ice wins over a corner", V(0.5f, 0.5f, -0.1f), true, V(0, 0, 1), 0.3f},
        {"left board", V(-0.1f, 50, 0), true, V(1, 0, 0), 0.7f},
        {"right board", V(44.1f, 50, 0), true, V(-1, 0, 0), 0.7f},
        {"near board", V(22, -0.1f, 0), true, V(0, 1, 0), 0.7f},
        {"far board", V(22, L + 0.1f, 0), true, V(0, -1, 0), 0.7f},
        {"near-left corner beyond the arc", V(1, 1, 0), true, V(std::sqrt(0.5f), std::sqrt(0.5f), 0), 0.7f},
        {"far-right corner beyond the arc", V(43, L - 1, 0), true, V(-std::sqrt(0.5f), -std::sqrt(0.5f), 0), 0.7f},
        {"corner square inside the arc", V(5, 5, 0), false, {}, 0},
        // x = R is in no corner square (strict): the straight boards judge it.
        {"x at the corner radius", V(10, 0.5f, 0), false, {}, 0},
        {"y at the corner radius beyond the side", V(-0.5f, 10, 0), true, V(1, 0, 0), 0.7f},
    };
    for (const auto& c : cases) {
        V n(9, 9, 9);
        float f = -1;
        EXPECT_EQ(rink.Collision(c.p, n, f), c.hit) << c.name;
        if (c.hit) {
            ExpectNear(n, c.normal, c.name);
            EXPECT_FLOAT_EQ(f, c.factor) << c.name;
        } else {
            EXPECT_EQ(n, V(9, 9, 9)) << c.name << ": untouched";
            EXPECT_EQ(f, -1.0f) << c.name;
        }
    }
}

TEST_F(Rink, ClampsKeepBodiesInsideAndCornersOnTheirArc)
{
    const CPlayfield rink(Size(44, 114.46f), nullptr);
    const float r = 1.0f;
    // Straight boards: only x and y move, the height stays.
    ExpectNear(rink.ClampPositionToLimits(V(-3, 50, 2), r), V(1, 50, 2), "left board");
    ExpectNear(rink.ClampPositionToLimits(V(22, 200, 2), r), V(22, 113.46f, 2), "far board");
    EXPECT_FALSE(rink.NeedClampPositionToLimits(V(22, 50, 7), r)) << "only the height differs";
    // A corner: onto the circle of radius R - r about its centre, height 0;
    // the other form keeps the height.
    const V corner = rink.ClampPositionToLimits(V(0, 0, 2), r);
    const float d = std::hypot(corner.x - 10, corner.y - 10);
    EXPECT_NEAR(d, 9.0f, 1e-4f);
    EXPECT_EQ(corner.z, 0.0f);
    EXPECT_EQ(rink.ClampPositionToLimitsKeepingHeight(V(0, 0, 2), r).z, 2.0f);
    EXPECT_TRUE(rink.NeedClampPositionToLimits(V(0, 0, 2), r));
    // The clamp's corner steps are inclusive: x = R, y beyond the arc moves.
    const V edge = rink.ClampPositionToLimits(V(10, 0.5f, 0), r);
    EXPECT_NEAR(edge.y, 1.0f, 1e-4f) << "pulled to R - r below the centre";
    // Within R - r of the centre: nothing moves.
    ExpectNear(rink.ClampPositionToLimits(V(5, 5, 3), r), V(5, 5, 3), "inside the arc");
    // A body as wide as the corner radius, or wider, goes to the centre
    // instead of a NaN.
    for (float big : {10.0f, 12.0f}) {
        const V p = rink.ClampPositionToLimits(V(0, 0, 1), big);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << big;
    }
    ExpectNear(rink.ClampPositionToLimits(V(0, 0, 1), 10.0f), V(10, 10, 1), "radius R at the corner centre");
}

TEST_F(Rink, NearestWallNormal)
{
    const CPlayfield rink(Size(44, 114.46f), nullptr);
    const float h = std::sqrt(0.5f);
    const struct {
        V p;
        V normal;
    } cases[] = {
        {V(5, 5, 0), V(h, h, 0)},          // in a corner square, inside the arc: still towards the centre
        {V(43, 113.46f, 3), V(-h, -h, 0)}, // far right, height ignored
        {V(22, 10, 0), V(0, 1, 0)},        // y below W/2: near end
        {V(22, 100, 0), V(0, -1, 0)},      // y above L - W/2: far end
        {V(30, 50, 0), V(-1, 0, 0)},       // right half
        {V(21.9f, 50, 0), V(1, 0, 0)},     // left half
        {V(10, 10, 0), V(0, 1, 0)},        // a corner centre lies in no corner square
    };
    for (const auto& c : cases) {
        const V n = rink.GetNearestWallNormal(c.p);
        ExpectNear(n, c.normal, "normal");
        EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y)) << c.p.x << " " << c.p.y;
    }
    // A rink narrower than two corners puts a corner centre inside another
    // corner's square: still a unit vector.
    const CPlayfield narrow(Size(12, 100), nullptr);
    for (const V& p : {V(2, 10, 0), V(10, 10, 0), V(10, 90, 0), V(6, 95, 0)}) {
        const V n = narrow.GetNearestWallNormal(p);
        EXPECT_NEAR(std::hypot(n.x, n.y), 1.0f, 1e-5f) << p.x << " " << p.y;
    }
}

TEST_F(Rink, RegionsWithStrictMargins)
{
    const CPlayfield rink(Size(44, 114.46f), nullptr);
    const struct {
        V p;
        float margin;
        int region;
    } cases[] = {
        {V(1, 1, 0), 10, CPlayfield::eNearLeft},    {V(43, 1, 0), 10, CPlayfield::eNearRight},
        {V(22, 1, 0), 10, CPlayfield::eNearEnd},    {V(1, 110, 0), 10, CPlayfield::eFarLeft},
        {V(43, 110, 0), 10, CPlayfield::eFarRight}, {V(22, 110, 0), 10, CPlayfield::eFarEnd},
        {V(1, 50, 0), 10, CPlayfield::eLeft},       {V(43, 50, 0), 10, CPlayfield::eRight},
        {V(22, 50, 0), 10, CPlayfield::eMiddle},    {V(10, 10, 0), 10, CPlayfield::eMiddle}, // strict: on the margin
        {V(1.5f, 50, 0), 2, CPlayfield::eLeft},     {V(2, 50, 0), 2, CPlayfield::eMiddle},
    };
    for (const auto& c : cases) EXPECT_EQ(rink.GetRegion(c.p, c.margin), c.region) << c.p.x << " " << c.p.y;
}

TEST_F(Rink, GoalBoxAndCollidersFromTheSize)
{
    const CPlayfield rink(Size(44, 114.46f), nullptr);
    const float cx = 22, gy = 114.46f * 0.5f + 53.91f;
    ExpectNear(rink.mGoalBox.mMin, V(cx - 1.195f, gy - 0.94f, 0), "goal box min");
    ExpectNear(rink.mGoalBox.mMax, V(cx + 1.195f, gy + 0.74f, 1.35f), "goal box max");
    EXPECT_TRUE(rink.InsideGoal(rink.mGoalBox.mMax)) << "a face belongs to the goal";
    EXPECT_TRUE(rink.InsideGoal(V(cx, gy, 0.5f)));
    EXPECT_FALSE(rink.InsideGoal(V(cx, gy + 0.75f, 0.5f)));
    ASSERT_EQ(rink.mGoalColliders.size(), 7u);
    ExpectNear(rink.mGoalColliders[0].mMin, V(cx - 1.195f, gy - 0.74f, 0), "left side");
    ExpectNear(rink.mGoalColliders[1].mMax, V(cx + 1.195f, gy + 0.44f, 1.35f), "right side");
    for (int i = 0; i < 5; ++i) {
        const qor::TBox3D& step = rink.mGoalColliders[2 + i];
        ExpectNear(step.mMin, V(cx - 1.195f, gy + 0.44f - 0.08f * i, 0.27f * i), "back step");
        ExpectNear(step.mMax, V(cx + 1.195f, gy + 0.74f - 0.08f * i, 0.27f * (i + 1)), "back step");
    }
}

TEST_F(Rink, BoxCollisionNamesTheFaceOnTheSideBefore)
{
    const qor::TBox3D box{V(0, 0, 0), V(1, 1, 1)};
    const struct {
        V before;
        V normal;
    } cases[] = {
        {V(-1, 0.5f, 0.5f), V(-1, 0, 0)},  {V(2, 0.5f, 0.5f), V(1, 0, 0)},   {V(0.5f, -1, 0.5f), V(0, -1, 0)},
        {V(0.5f, 2, 0.5f), V(0, 1, 0)},    {V(0.5f, 0.5f, -1), V(0, 0, -1)}, {V(0.5f, 0.5f, 2), V(0, 0, 1)},
        {V(0.5f, 0.5f, 0.5f), V(0, 1, 0)}, // both inside
        {V(-1, 2, 2), V(-1, 0, 0)},        // x is tested first
    };
    for (const auto& c : cases) {
        V n(9, 9, 9);
        EXPECT_TRUE(box.Collision(V(0.5f, 0.5f, 0.5f), c.before, n));
        EXPECT_EQ(n, c.normal) << c.before.x << " " << c.before.y << " " << c.before.z;
    }
    V n(9, 9, 9);
    EXPECT_FALSE(box.Collision(V(1.01f, 0.5f, 0.5f), V(-1, 0, 0), n));
    EXPECT_EQ(n, V(9, 9, 9));
    EXPECT_TRUE(box.Inside(V(1, 1, 1))) << "bounds inclusive";
}

} // namespace

} // namespace rink_test
