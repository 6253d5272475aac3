// The debug-draw object: what each operation queues, the order a frame draws
// its batches in, what happens without a camera, the batch limit, shown
// textures, and pixels that prove the drawing order.
#include <algorithm>
#include <functional>
#include <string>

#include "DebugDrawFixture.h"

namespace {

using qortest::CDebugDrawTest;
using qortest::TCommit;
using Obj = qor::gfx::CGuiDebugObj;
using V2 = qor::GVec2<float>;
using V3 = qor::GVec3<float>;
using V4 = qor::GVec4<float>;

// The vertex count of every queue, in id order.
std::vector<std::uint32_t> Counts(const Obj& d)
{
    // Every batch of a queue is summed and an empty queue still adds a 0, so the result has
    // geomCount entries and compares directly with what Only builds.
    std::vector<std::uint32_t> counts;
    for (std::uint32_t id = 0; id < Obj::geomCount; ++id) {
        std::uint32_t n = 0;
        const auto& queue = d.GetQueue(Obj::EGeomID(id));
        for (std::uint32_t k = 0; k < queue.size(); ++k) n += queue[k].GetVertexCount();
        counts.push_back(n);
    }
    return counts;
}

// Builds the expected result for Counts: an id that is not listed must hold no vertices, so a
// primitive landing in a second queue fails the comparison as surely as one missing from its own.
// An id listed twice keeps its last count.
std::vector<std::uint32_t> Only(std::initializer_list<std::pair<Obj::EGeomID, std::uint32_t>> entries)
{
    std::vector<std::uint32_t> counts(Obj::geomCount, 0);
    for (const auto& e : entries) counts[e.first] = e.second;
    return counts;
}

TEST(DebugDrawColour, BytesSaturateInsteadOfWrapping)
{
    // The product with 255 is truncated, not rounded: 0.5 gives 127.5 and so 127. Without
    // clamping, 1.5 would give 382, which wraps to 126 in a byte. NaN needs its own row because it
    // fails ordinary range comparisons and has no defined conversion to an integer.
    const struct {
        float mIn;
        unsigned char mOut;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {300.0f, 255}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(Obj::ColorByte(c.mIn), c.mOut) << c.mIn;
}

TEST(DebugDrawSort, KeysAscendAndEqualKeysKeepTheirOrder)
{
    // Distances spread over every byte of their bits, repeats among them.
    std::vector<Obj::TSortKey> keys;
    // A fixed seed makes the keys the same on each run; the unsigned multiplication below may
    // wrap, which is well defined.
    std::uint32_t seed = 7;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Every fifth key is 2.5, giving 600 equal keys to test stability. The others take 24
        // random bits, which a float holds exactly, scaled to at most about 16.8 for odd i and
        // about 1.7e10 for even i, so exponents vary as well as mantissas.
        const float key = i % 5 == 0 ? 2.5f : float(seed >> 8) * (i % 2 ? 1e-6f : 1e3f);
        keys.push_back(Obj::TSortKey(i, key));
    }
    // No key is negative, so this zero, added last, has to travel from the end of the array to the
    // front.
    keys.push_back(Obj::TSortKey(3000, 0.0f));
    // Both copies are sized before the reference sort changes keys: ours starts from the unsorted
    // input, and temp gives the sort a scratch array of equal length.
    std::vector<Obj::TSortKey> ours = keys, temp(keys.size());
    Obj::SortByKey(ours.data(), temp.data(), std::uint32_t(ours.size()));
    // The standard stable sort is the reference. Its comparison looks at the distance alone, so
    // equal keys stay in the order of their indices.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(ours[i].second, keys[i].second) << i;
        // Comparing the index is what proves stability: the 2.5 keys must come out as 0, 5, 10 and
        // so on, which equal distances alone could not show.
        ASSERT_EQ(ours[i].first, keys[i].first) << i;
    }
}

TEST_F(CDebugDrawTest, EachOperationQueuesItsKindByItsColours)
{
    // The colours differ in alpha because alpha picks the queue. As the table shows, a fill of
    // exactly 1 goes to the opaque queue, other positive values to the translucent one, and 0 or
    // less queues no fill. Points and lines drawn directly are queued whatever their alpha.
    const V4 none(1, 1, 1, 0), below(1, 1, 1, -1), half(1, 1, 1, 0.5f), one(1, 1, 1, 1), above(1, 1, 1, 1.5f);
    const V3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const V2 p(1, 2), q(5, 2), r(1, 7);
    const qor::GMat3x4<float> identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    // The content flag is stated apart from the counts because the two can disagree: a triangle
    // with no visible colour queues no vertices yet marks the object as having content, while a
    // box or sphere with none leaves it unmarked.
    struct TCase {
        const char* mName;
        std::function<void(Obj&)> mDraw;
        std::vector<std::uint32_t> mCounts;
        bool mContent;
    };
    // Counts are vertices, not primitives: a line is 2, a triangle 3, an outlined triangle three
    // lines and so 6. The axis-aligned box has 12 edges of 2, making 24, and 6 faces of two
    // triangles, making 36. A ruler of 4 steps has ticks 0 to 4 plus its base line, six lines and
    // so 12.
    const TCase cases[] = {
        {"3D point, any alpha", [&](Obj& d) { d.DrawPoint(a, none); }, Only({{Obj::geomPoints3D, 1}}), true},
        {"2D point", [&](Obj& d) { d.DrawPoint(p, one); }, Only({{Obj::geomPoints2D, 1}}), true},
        {"3D line, alpha below 0", [&](Obj& d) { d.DrawLine(a, b, below); }, Only({{Obj::geomLines3D, 2}}), true},
        {"2D line", [&](Obj& d) { d.DrawLine(p, q, half); }, Only({{Obj::geomLines2D, 2}}), true},
        {"3D triangle fill 1", [&](Obj& d) { d.DrawTriangle(a, b, c, none, one); }, Only({{Obj::geomTris3D, 3}}), true},
        {"3D triangle fill 0.5", [&](Obj& d) { d.DrawTriangle(a, b, c, none, half); },
         Only({{Obj::geomTris3DAlpha, 3}}), true},
        {"3D triangle fill above 1 is translucent", [&](Obj& d) { d.DrawTriangle(a, b, c, none, above); },
         Only({{Obj::geomTris3DAlpha, 3}}), true},
        {"3D triangle outline only", [&](Obj& d) { d.DrawTriangle(a, b, c, one, none); }, Only({{Obj::geomLines3D, 6}}),
         true},
        {"3D triangle nothing visible still counts", [&](Obj& d) { d.DrawTriangle(a, b, c, below, none); }, Only({}),
         true},
        {"2D triangle both", [&](Obj& d) { d.DrawTriangle(p, q, r, one, one); },
         Only({{Obj::geomTris2D, 3}, {Obj::geomLines2D, 6}}), true},
        {"2D triangle fill 0.5", [&](Obj& d) { d.DrawTriangle(p, q, r, none, half); },
         Only({{Obj::geomTris2DAlpha, 3}}), true},
        {"2D box outline only: four lines", [&](Obj& d) { d.DrawBox2D(p, q, one, none); },
         Only({{Obj::geomLines2D, 8}}), true},
        {"2D box both: ten lines, two triangles", [&](Obj& d) { d.DrawBox2D(p, r, one, half); },
         Only({{Obj::geomLines2D, 20}, {Obj::geomTris2DAlpha, 6}}), true},
        {"2D box nothing visible", [&](Obj& d) { d.DrawBox2D(p, r, none, below); }, Only({}), false},
        {"axes", [&](Obj& d) { d.DrawAxis(identity, 2.0f); }, Only({{Obj::geomLines3D, 6}}), true},
        {"quad fill only", [&](Obj& d) { d.DrawQuad(p, r, one, none); }, Only({{Obj::geomTris2D, 6}}), true},
        {"plane fill 1", [&](Obj& d) { d.DrawPlane(identity, a, b, c, a, one); }, Only({{Obj::geomTris3D, 6}}), true},
        {"textured 3D triangle 0.5 in page 1", [&](Obj& d) { d.DrawTriangle(a, b, c, p, q, r, none, half, 1u); },
         Only({{Obj::geomTex3DAlpha, 3}}), true},
        {"sphere with nothing visible", [&](Obj& d) { d.DrawSphere(a, 1.0f, 4, 5, none, below); }, Only({}), false},
        {"sphere outline: 50 line ends", [&](Obj& d) { d.DrawSphere(a, 1.0f, 4, 5, one, none); },
         Only({{Obj::geomLines3D, 50}}), true},
        {"capsule fill 0.5: 72 fill corners", [&](Obj& d) { d.DrawCapsule(identity, 0.5f, 1.0f, 2, 3, none, half); },
         Only({{Obj::geomTris3DAlpha, 72}}), true},
        {"axis-aligned box: 12 edges, 6 faces", [&](Obj& d) { d.DrawAABB(a, V3(1, 2, 3), one, one); },
         Only({{Obj::geomLines3D, 24}, {Obj::geomTris3D, 36}}), true},
        {"ruler, majorEvery 0: five ticks and the base line",
         [&](Obj& d) { d.DrawRuler(p, V2(10, 0), 0, 4, 4.0f, one, one, one); }, Only({{Obj::geomLines2D, 12}}), true},
        {"textured 2D plane 1", [&](Obj& d) { d.DrawPlane(p, q, r, p, p, q, r, p, one, 0u); },
         Only({{Obj::geomTex2D, 6}}), true},
    };
    for (const TCase& c : cases) {
        // Each case gets its own object, since queues and the content flag would otherwise carry
        // over from the case before.
        qor::gfxGuiDebugObj fresh = mApi.GetGui().CreateDebugObj(HStr());
        ASSERT_TRUE(fresh.IsOk());
        c.mDraw(*fresh.Get());
        EXPECT_EQ(Counts(*fresh.Get()), c.mCounts) << c.mName;
        EXPECT_EQ(fresh.Get()->HasContent(), c.mContent) << c.mName;
    }
}

TEST_F(CDebugDrawTest, RulerTicksAndSegmentsWithoutAColour)
{
    // majorEvery 0: tick 0 is the one major tick (twice as long).
    D().DrawRuler(V2(100, 50), V2(10, 0), 0, 3, 3.0f, V4(1, 0, 0, 1), V4(0, 1, 0, 1), V4(0, 0, 1, 1));
    // The ticks are queued in order, two vertices each, and the base line comes last: vertices 0
    // and 1 are tick 0, 2 to 7 are ticks 1 to 3, and 8 and 9 are the base line.
    const auto& lines = D().GetQueue(Obj::geomLines2D)[0];
    ASSERT_EQ(lines.GetVertexCount(), 10u);
    EXPECT_EQ(lines.mColors[0], (qor::GVec4<unsigned char>(0, 255, 0, 255))) << "tick 0 is major";
    // The minor colour is red and the major one green, so a red byte of 255 is enough to tell them
    // apart.
    for (std::uint32_t v = 2; v < 8; ++v) EXPECT_EQ(lines.mColors[v].x, 255) << "ticks 1 to 3 are minor, " << v;
    EXPECT_EQ(lines.mPositions[0], V3(100, 50, 0)) << "placed at the position";
    EXPECT_EQ(lines.mPositions[9], V3(130, 50, 0)) << "the base line runs three steps";

    // Three segments and colours for one and a half: only the first is drawn.
    qor::dtl::svector<V3> ends;
    qor::dtl::svector<V4> colours;
    // Each append is asserted, so a failed one ends the test here instead of leaving a shorter
    // array that would change the counts below.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(ends.push_back(V3(float(i), 0, 0)));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(colours.push_back(V4(1, 1, 1, 1)));
    // A new object is needed because the ruler's lines already sit in the 2D line queue of the
    // fixture's own object.
    qor::gfxGuiDebugObj fresh = mApi.GetGui().CreateDebugObj(HStr());
    fresh.Get()->DrawLines2D(ends, colours, V2(0, 0));
    EXPECT_EQ(fresh.Get()->GetQueue(Obj::geomLines2D)[0].GetVertexCount(), 4u) << "segment 2 has no colour 4";
    colours.clear();
    qor::gfxGuiDebugObj empty = mApi.GetGui().CreateDebugObj(HStr());
    empty.Get()->DrawLines2D(ends, colours, V2(0, 0));
    // With no colours at all the queue has no batch, which is stricter than a batch holding zero
    // vertices.
    EXPECT_TRUE(empty.Get()->GetQueue(Obj::geomLines2D).empty());
}

TEST_F(CDebugDrawTest, AxesAndVerticesKeepTheirPlaceAndColour)
{
    // The quaternion (0, 0, 0, 1) is the identity rotation, so the three axes lie along x, y and z
    // and the length 2 appears unchanged in their end points.
    D().DrawAxis(V3(0, 0, 0), qor::numeric::TQuaternion<float>(0, 0, 0, 1), 2.0f);
    D().DrawPoint(V2(10, 20), V4(0.5f, 0.25f, 1, 1));
    const auto& lines = D().GetQueue(Obj::geomLines3D)[0];
    ASSERT_EQ(lines.GetVertexCount(), 6u);
    const V3 ends[3] = {V3(2, 0, 0), V3(0, 2, 0), V3(0, 0, 2)};
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(lines.mPositions[2 * axis], V3(0, 0, 0));
        EXPECT_EQ(lines.mPositions[2 * axis + 1], ends[axis]);
        // The channel with the number of the axis is full and the others are zero: x is red, y
        // green and z blue.
        const auto on = [axis](std::uint32_t c) { return static_cast<unsigned char>(c == axis ? 255 : 0); };
        const qor::GVec4<unsigned char> colour(on(0), on(1), on(2), 255);
        EXPECT_EQ(lines.mColors[2 * axis], colour);
    }
    const auto& point = D().GetQueue(Obj::geomPoints2D)[0];
    EXPECT_EQ(point.mPositions[0], V3(10, 20, 0)) << "native orientation: the point as given";
    // Truncation again: 0.5 becomes 127 and 0.25, which is 63.75, becomes 63.
    EXPECT_EQ(point.mColors[0], (qor::GVec4<unsigned char>(127, 63, 255, 255)));
    EXPECT_EQ(point.mIndices[0], 0u);
}

TEST_F(CDebugDrawTest, AFrameDrawsItsPassesAndBatchesInOrder)
{
    // SetUp creates the camera but does not give it to the debug object. Without this call the
    // frame would commit nothing and the order could not be checked.
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 opaque(1, 0, 0, 1), translucent(0, 1, 0, 0.5f), none(0, 0, 0, 0);
    // Queued in the reverse of the drawing order.
    D().DrawTriangle(V2(1, 1), V2(9, 1), V2(1, 9), none, translucent);
    D().DrawTriangle(V2(1, 1), V2(9, 1), V2(1, 9), none, opaque);
    D().DrawLine(V2(1, 1), V2(9, 9), opaque);
    D().DrawPoint(V2(3, 3), opaque);
    D().DrawTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), none, translucent);
    D().DrawPoint(V3(0, 0, 0), opaque);
    D().DrawLine(V3(0, 0, 0), V3(1, 1, 0), opaque);
    D().DrawTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), none, opaque);
    // The recorder copies positions and colours at each commit, so they can still be read after
    // the frame has emptied the queues.
    const std::vector<TCommit> commits = Frame();
    std::vector<std::string> order;
    // One string per commit keeps the whole order in a single comparison. For example 3:3:127:1 is
    // the world pass, triangles, first alpha 127 (from 0.5) and one primitive; the alpha is what
    // separates translucent triangles from opaque ones. A commit without colours shows alpha 0.
    for (const TCommit& c : commits)
        order.push_back(std::to_string(c.mPass) + ":" + std::to_string(c.mPerPrimitive) + ":" +
                        std::to_string(c.mColors.empty() ? 0 : c.mColors[0].w) + ":" +
                        std::to_string(c.mRange.y - c.mRange.x));
    // pass:vertices per primitive:first alpha:primitives.
    EXPECT_EQ(order, (std::vector<std::string>{"3:3:255:1", "3:2:255:1", "3:1:255:1", "3:3:127:1", "2:1:255:1",
                                               "2:2:255:1", "2:3:255:1", "2:3:127:1"}));
    for (std::uint32_t id = 0; id < Obj::geomCount; ++id)
        EXPECT_EQ(Counts(D())[id], 0u) << "queue " << id << " is emptied by the frame";
    EXPECT_FALSE(D().HasContent());
    EXPECT_TRUE(Frame().empty()) << "nothing queued: nothing drawn";
}

TEST_F(CDebugDrawTest, TranslucentTrianglesAreSortedFarthestFirst)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 none(0, 0, 0, 0);
    // The camera is at z = 10: z = -2 is farther than z = 0 and z = 3.
    D().DrawTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), none, V4(1, 0, 0, 0.5f));
    // The distances along the view are 10, 7 and 12 in queue order, so neither that order nor its
    // reverse is the sorted one, and an unsorted or merely reversed draw fails.
    D().DrawTriangle(V3(0, 0, 3), V3(1, 0, 3), V3(0, 1, 3), none, V4(0, 1, 0, 0.5f));
    D().DrawTriangle(V3(0, 0, -2), V3(1, 0, -2), V3(0, 1, -2), none, V4(0, 0, 1, 0.5f));
    const std::vector<TCommit> commits = Frame();
    // With a single commit, the sorting can only show in the order of the vertices inside its
    // range.
    ASSERT_EQ(commits.size(), 1u) << "one run of one kind: one draw";
    ASSERT_EQ(commits[0].mPositions.size(), 9u);
    // The recorder follows the index data, so these are positions in drawing order. Entries 0, 3
    // and 6 are the first corners of the three triangles.
    EXPECT_EQ(commits[0].mPositions[0].z, -2.0f);
    EXPECT_EQ(commits[0].mPositions[3].z, 0.0f);
    EXPECT_EQ(commits[0].mPositions[6].z, 3.0f);
    // The farthest triangle is the blue one, so its colour must have moved together with its
    // positions.
    EXPECT_EQ(commits[0].mColors[0], (qor::GVec4<unsigned char>(0, 0, 255, 127)));
}

TEST_F(CDebugDrawTest, WithoutACameraTwoDIsDroppedAndThreeDWaits)
{
    const V4 red(1, 0, 0, 1), none(0, 0, 0, 0);
    D().DrawLine(V2(1, 1), V2(9, 9), red);
    D().DrawTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), none, red);
    D().DrawTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), none, V4(1, 0, 0, 0.5f));
    D().DrawLine(V3(0, 0, 0), V3(1, 1, 0), red);
    D().DrawPoint(V3(0, 0, 0), red);
    // Starting at false means the later true has to come from Render: a frame without a camera
    // succeeds although it draws nothing.
    bool rendered = false;
    EXPECT_TRUE(Frame(&rendered).empty()) << "no camera: nothing is drawn";
    EXPECT_TRUE(rendered);
    EXPECT_EQ(Counts(D()),
              Only({{Obj::geomTris3D, 3}, {Obj::geomTris3DAlpha, 3}, {Obj::geomLines3D, 2}, {Obj::geomPoints3D, 1}}))
        << "the 2D line is gone, the 3D primitives stay queued";

    // Nothing 3D is queued from here on, so the four world commits below can only be the
    // primitives kept from the frame without a camera.
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    D().DrawPoint(V2(2, 2), red);
    const std::vector<TCommit> commits = Frame();
    std::vector<std::uint32_t> passes;
    for (const TCommit& c : commits) passes.push_back(c.mPass);
    EXPECT_EQ(passes, (std::vector<std::uint32_t>{3, 3, 3, 3, 2})) << "the kept 3D, then this frame's 2D point";
    // A value of 1 means points, which shows that the screen commit is the new point and not the
    // dropped line, which would give 2.
    EXPECT_EQ(commits.back().mPerPrimitive, 1u);
}

TEST_F(CDebugDrawTest, ABatchHoldsSixtyThousandVertices)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 red(1, 0, 0, 1), none(0, 0, 0, 0);
    // 20,001 triangles need 60,003 vertices, three more than a batch holds. The limit is a
    // multiple of three, so the last triangle is left out whole and not cut.
    for (int i = 0; i < 20001; ++i) D().DrawTriangle(V2(1, 1), V2(5, 1), V2(1, 5), none, red);
    EXPECT_EQ(D().GetQueue(Obj::geomTris2D)[0].GetVertexCount(), Obj::kMaxBatchVertices);
    std::vector<TCommit> commits = Frame();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].mRange.y - commits[0].mRange.x, 20000u) << "the 20,001st triangle is not drawn";
    // The frame emptied the full batch, so there is room again; a limit that outlived its frame
    // would leave this triangle out too.
    D().DrawTriangle(V2(1, 1), V2(5, 1), V2(1, 5), none, red);
    commits = Frame();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].mRange.y - commits[0].mRange.x, 1u) << "the next frame queues normally";
}

TEST_F(CDebugDrawTest, ShownTexturesStayOnlyWhenKept)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    // This texture is plain green with full alpha and no red or blue, which the pixel search
    // further down relies on.
    qor::galTexture a(
        Manager()->CreateTexture(HStr("A"),
                                 qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&),
                                                           &qor::gal::CRenderManager::LoadColoredTexture>(),
                                 qor::dtl::any(0xFF00FF00u), true));
    qor::galTexture b(
        Manager()->CreateTexture(HStr("B"),
                                 qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&),
                                                           &qor::gal::CRenderManager::LoadColoredTexture>(),
                                 qor::dtl::any(0xFFFF0000u), true));
    mDebug.HideTexture(a); // never shown: nothing happens
    // The last argument says whether the texture is kept after its frame. Showing the same texture
    // again moves the existing entry, so a stays at index 0 with its new position.
    mDebug.ShowTexture(a, V2(0, 0), V2(4, 4), true);
    mDebug.ShowTexture(a, V2(8, 8), V2(2, 2), true);
    mDebug.ShowTexture(b, V2(0, 0), V2(4, 4), false);
    ASSERT_EQ(D().GetTextures().size(), 2u) << "one entry per texture";
    EXPECT_EQ(D().GetTextures()[0].mPos, V2(8, 8));
    EXPECT_FALSE(D().HasContent()) << "showing a texture is not content";

    // A frame with nothing else queued still draws the shown textures: the
    // kept one (green) where it was moved to, the one-frame one (red) once.
    const TImage first = Pixels();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(D().GetTextures().size(), 1u) << "the one-frame texture is gone after its frame";
    EXPECT_EQ(D().GetTextures()[0].mTexture.Get(), a.Get());
    // Both images have the same size, so they can differ only in what was drawn.
    const TImage kept = Pixels();
    EXPECT_NE(first, kept) << "the one-frame texture was drawn in the first frame only";
    bool any = false;
    // Pixels are RGBA, so i is red and i + 1 is green. The search stops at the first green pixel;
    // an empty image, which would pass the comparison above, leaves the flag false and fails here.
    for (std::size_t i = 0; i + 3 < kept.size() && !any; i += 4) any = kept[i + 1] > 200 && kept[i] < 50;
    EXPECT_TRUE(any) << "the kept texture is drawn while nothing else is";

    bool rendered = false;
    D().DrawPoint(V2(1, 1), V4(1, 1, 1, 1));
    // This frame goes to the recording target, showing that the kept texture also outlasts a frame
    // that draws other primitives.
    Frame(&rendered);
    EXPECT_TRUE(rendered);
    ASSERT_EQ(D().GetTextures().size(), 1u);
    mDebug.HideTexture(a);
    EXPECT_TRUE(D().GetTextures().empty());
}

// Two overlapping translucent triangles: blended farther first, the nearer
// colour dominates whatever order they were queued in.
TEST_F(CDebugDrawTest, OverlapColourShowsBackToFront)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 none(0, 0, 0, 0);
    // Both queue orders must give the same pixel. Each Pixels call empties the queues, so the
    // second round starts with nothing left from the first.
    for (const bool nearFirst : {true, false}) {
        const auto nearTri = [&] {
            D().DrawTriangle(V3(-3, -3, 2), V3(3, -3, 2), V3(0, 3, 2), none, V4(1, 0, 0, 0.75f));
        };
        // This triangle is 10 units from the camera and the near one 8. Both contain the point x =
        // 0, y = 0 on the view axis, so both cover the centre of the image.
        const auto farTri = [&] {
            D().DrawTriangle(V3(-3, -3, 0), V3(3, -3, 0), V3(0, 3, 0), none, V4(0, 0, 1, 0.75f));
        };
        if (nearFirst) {
            nearTri();
            farTri();
        } else {
            farTri();
            nearTri();
        }
        const qortest::CDebugDrawTest::TImage pixels = Pixels();
        const auto centre = At(pixels, mWidth / 2, mHeight / 2);
        // Far blue over black, then near red over that: red 191, blue 47.
        EXPECT_NEAR(centre[0], 191, 3) << nearFirst;
        // Blue is first 0.75 * 255 = 191, then the red on top leaves a quarter of it, about 47.
        // Drawn in the wrong order the two values would be swapped, far outside the tolerance of 3
        // that allows for rounding.
        EXPECT_NEAR(centre[2], 47, 3) << nearFirst;
    }
}

TEST_F(CDebugDrawTest, AFilledTwoDTriangleCoversALineWhateverTheOrder)
{
    mDebug.SetCamera(qor::gfxScnCam(mCamera.get()));
    const V4 green(0, 1, 0, 1), red(1, 0, 0, 1), none(0, 0, 0, 0);
    const float w = float(mWidth), h = float(mHeight);
    for (const bool lineFirst : {true, false}) {
        // The line crosses the full width at half height, so one part of it runs under the
        // triangle and the other stays outside.
        const auto line = [&] { D().DrawLine(V2(0, h / 2), V2(w, h / 2), green); };
        // Corners turning the way the shaders would cull: drawn all the same.
        const auto tri = [&] { D().DrawTriangle(V2(0, 0), V2(w, 0), V2(0, h), none, red); };
        if (lineFirst) {
            line();
            tri();
        } else {
            tri();
            line();
        }
        const qortest::CDebugDrawTest::TImage pixels = Pixels();
        // The slanted edge runs from the top right to the bottom left corner and meets half height
        // at w / 2. Column 2 is therefore inside the triangle, and column mWidth - 2 outside it.
        const auto covered = At(pixels, 2, int(h / 2));
        EXPECT_EQ(covered[0], 255) << lineFirst;
        EXPECT_EQ(covered[1], 0) << lineFirst;
        const auto bare = At(pixels, mWidth - 2, int(h / 2));
        // This pixel shows that the line really was drawn; without it, the missing green at the
        // covered pixel could also mean that there was no line at all.
        EXPECT_EQ(bare[1], 255) << "the line outside the triangle, " << lineFirst;
    }
}

} // namespace
