// Figures built from body descriptions: the reader's refusals, the shape,
// skinning and texture layout of what is built, its levels of detail, and
// the tool's handling of a damaged description.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Body.h"
#include "BundleDesc.h"
#include "Mesh.h"
#include "ToolRunner.h"

using namespace qor::tools;
using tooltest::CTemp;
using tooltest::RunTool;
using tooltest::TRun;

namespace {

using V3 = std::array<float, 3>;
V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 Cross(const V3& a, const V3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// An arm on its own: shoulder at the root's child, elbow 0.3 below it, a
// wrist 0.3 below that.
const std::vector<TRigBone> kArm = {
    {"root", -1, {0, 0, 0}},       {"Chest", 0, {0, 1.4f, 0}}, {"Arm", 1, {0.2f, 0, 0}},
    {"Forearm", 2, {0, -0.3f, 0}}, {"Hand", 3, {0, -0.3f, 0}},
};

std::vector<TRigBone> RigOf(const char* qbundle)
{
    TBundleDesc desc;
    TDescError error;
    EXPECT_TRUE(ReadBundleDesc(CTemp::Read(qbundle), desc, error)) << error.mReason;
    std::vector<TRigBone> rig;
    for (const TBoneDesc& b : desc.mBones) rig.push_back({b.mName, b.mParent, {b.mPos.x, b.mPos.y, b.mPos.z}});
    return rig;
}

TMesh Build(const std::vector<TRigBone>& rig, const std::string& text, unsigned lod = 0)
{
    TBody body;
    TBodyError error;
    EXPECT_TRUE(ReadBody(text, rig, body, error)) << error.mLine << ": " << error.mReason;
    std::string buildError;
    TMesh m = MakeFigure(rig, body, lod, buildError);
    EXPECT_TRUE(buildError.empty()) << buildError;
    return m;
}

const TMeshSubset* Subset(const TMesh& m, const char* name)
{
    for (const TMeshSubset& s : m.mSubsets)
        if (s.mName == name) return &s;
    return nullptr;
}

std::size_t Triangles(const TMesh& m) { return m.mIndices.size() / 3; }

} // namespace

// Each damaged description is refused at its line with the reason; nothing
// of it is kept.
TEST(QmeshBody, DamagedDescriptionsAreRefusedAtTheirLine)
{
    const struct {
        const char* text;
        unsigned line;
        const char* says;
    } cases[] = {
        {"", 0, "no pieces"},
        {"# only a comment\n\n", 0, "no pieces"},
        {"limb skater Arm Forearm 0.1 0.1\nsphere skater Arm 0,0,0 1,1,1\n", 2, "unknown statement"},
        {"limb skater Arm Elbow 0.1 0.1\n", 1, "no bone 'Elbow'"},
        {"ball skater Neck 0,0,0 1,1,1\n", 1, "no bone 'Neck'"},
        {"limb Skater Arm Forearm 0.1 0.1\n", 1, "bad subset name"},
        {"limb skater Arm Forearm 0.1\n", 1, "limb needs"},
        {"limb skater Arm Forearm 0.1 0\n", 1, "radii"},
        {"limb skater Arm Forearm 0.1 nan\n", 1, "radii"},
        {"limb skater Arm 0,-0.3 0.1 0.1\n", 1, "end point"},
        {"limb skater Arm 0,-30,0 0.1 0.1\n", 1, "end point"},
        {"ball skater Arm 0,0,0 0.1,0.1\n", 1, "radii"},
        {"ball skater Arm 0,0,0 0.1,0.1,-1\n", 1, "radii"},
        {"box skater Arm 0,0,0 0.1,0,0.1\n", 1, "no thickness"},
        {"box skater Arm 0,0,0,0 0.1,0.1,0.1\n", 1, "corners"},
        {"\nlimb skater Arm Forearm 0.1 0.1 lod=4\n", 2, "lod needs"},
        {"limb skater Arm Forearm 0.1 0.1 shine=1\n", 1, "unknown option"},
        {"limb skater Arm Forearm 0.1 0.1 uv\n", 1, "uv needs"},
        {"limb skater Arm Forearm 0.1 0.1 lod=1 lod=2\n", 1, "given twice"},
        {"box skater Arm 0,0,0 1,1,1 at=0,1,0\n", 1, "unknown option"},
        {"texture 128 128\nlimb skater Arm Forearm 0.1 0.1 uv=0,0,129,1\n", 2, "within the texture"},
        {"limb skater Arm Forearm 0.1 0.1 uv=0,0,2,1\n", 1, "within the texture"},
        {"limb skater Arm Forearm 0.1 0.1\ntexture 64 64\n", 2, "before the pieces"},
        {"texture 64 64\ntexture 64 64\n", 2, "twice"},
        {"texture 0 64\n", 1, "width and a height"},
    };
    for (const auto& c : cases) {
        TBody body;
        body.mParts.resize(3);
        TBodyError error;
        EXPECT_FALSE(ReadBody(c.text, kArm, body, error)) << c.text;
        EXPECT_EQ(error.mLine, c.line) << c.text;
        EXPECT_NE(error.mReason.find(c.says), std::string::npos) << c.text << " -> " << error.mReason;
        EXPECT_TRUE(body.mParts.empty()) << c.text;
    }
    // A NUL byte inside the text is refused, not read as its end.
    TBody body;
    TBodyError error;
    const char withNul[] = "limb skater Arm Forearm 0.1 0.1\nbox \0 x\n";
    EXPECT_FALSE(ReadBody(std::string(withNul, sizeof withNul - 1), kArm, body, error));
    EXPECT_EQ(error.mLine, 2u);
    // Bone names match without regard to case, as the rig's ids do.
    EXPECT_TRUE(ReadBody("limb skater ARM forearm 0.1 0.1\n", kArm, body, error)) << error.mReason;
}

// A limb is the rounded hull of its two end spheres: every vertex on that
// surface, its normal pointing out of it, its triangles wound outwards, and
// the vertex normals smooth across the faces they share.
TEST(QmeshBody, ALimbIsASmoothRoundedTaperedHull)
{
    const float r0 = 0.08f, r1 = 0.05f;
    const TMesh m = Build(kArm, "limb skater Arm Forearm 0.08 0.05\n");
    ASSERT_EQ(m.mSubsets.size(), 1u);
    const V3 a{0.2f, 1.4f, 0}, b{0.2f, 1.1f, 0};
    const float length = 0.3f;
    // The hull's signed distance: the larger of the two spheres' and the
    // cone's between their tangent circles.
    float lo = 1e9f, hi = -1e9f;
    for (const TMeshVertex& v : m.mVertices) {
        const V3 p = v.mPos;
        const float t = std::clamp(Dot(Sub(p, a), Sub(b, a)) / (length * length), 0.0f, 1.0f);
        const V3 onAxis{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
        const V3 out = Sub(p, onAxis);
        const float d = std::sqrt(Dot(out, out));
        // Between the radii of the spheres at its place along the axis.
        EXPECT_LE(d, std::max(r0, r1) + 1e-4f);
        if (d > 1e-3f) EXPECT_GT(Dot(v.mNormal, out), 0.0f) << "normal points inwards";
        EXPECT_NEAR(std::sqrt(Dot(v.mNormal, v.mNormal)), 1.0f, 1e-4f);
        lo = std::min(lo, p[1]);
        hi = std::max(hi, p[1]);
    }
    // Rounded ends reach past the joints by their radii: the neighbours'
    // ends overlap there.
    EXPECT_NEAR(hi, a[1] + r0, 1e-3f);
    EXPECT_NEAR(lo, b[1] - r1, 1e-3f);
    for (std::size_t i = 0; i + 2 < m.mIndices.size(); i += 3) {
        const TMeshVertex& p = m.mVertices[m.mIndices[i]];
        const TMeshVertex& q = m.mVertices[m.mIndices[i + 1]];
        const TMeshVertex& r = m.mVertices[m.mIndices[i + 2]];
        const V3 face = Cross(Sub(q.mPos, p.mPos), Sub(r.mPos, p.mPos));
        const float area = std::sqrt(Dot(face, face));
        ASSERT_GT(area, 0.0f) << "degenerate triangle " << i / 3;
        for (const TMeshVertex* v : {&p, &q, &r})
            EXPECT_GT(Dot(face, v->mNormal) / area, 0.5f) << "triangle " << i / 3 << " wound inwards or faceted";
    }
}

// At a bending joint the vertices are shared half and half between the two
// bones, along the limb's middle they follow their own bone alone, and the
// weights always sum to one: a bend then opens no gap and tears nothing.
TEST(QmeshBody, LimbsBlendIntoTheirNeighboursAtTheJoints)
{
    const TMesh m = Build(kArm, "limb skater Arm Forearm 0.06 0.05\nlimb skater Forearm Hand 0.05 0.04\n");
    const std::size_t chest = 1, arm = 2, forearm = 3, hand = 4;
    auto weightOf = [](const TMeshVertex& v, std::size_t bone) {
        float w = 0;
        for (int k = 0; k < 4; ++k)
            if (v.mBones[k] == bone) w += v.mWeights[k];
        return w;
    };
    int atElbow = 0;
    for (const TMeshVertex& v : m.mVertices) {
        EXPECT_NEAR(v.mWeights[0] + v.mWeights[1] + v.mWeights[2] + v.mWeights[3], 1.0f, 1e-5f);
        const float y = v.mPos[1];
        if (std::fabs(y - 1.1f) < 0.005f) { // the elbow's rings, on both limbs
            ++atElbow;
            EXPECT_NEAR(weightOf(v, arm), 0.5f, 0.02f);
            EXPECT_NEAR(weightOf(v, forearm), 0.5f, 0.02f);
        }
        if (std::fabs(y - 1.25f) < 0.02f) EXPECT_NEAR(weightOf(v, arm), 1.0f, 1e-4f) << "mid upper arm";
        if (y > 1.4f) EXPECT_GT(weightOf(v, chest), 0.49f) << "the shoulder follows the chest";
        if (y < 0.8f) EXPECT_NEAR(weightOf(v, hand), 0.5f, 1e-4f) << "the wrist follows the hand";
    }
    EXPECT_GT(atElbow, 0);
    // A thing held (started away from the joint) and a limb to a point
    // follow their bone alone.
    const TMesh held = Build(kArm, "limb stick Forearm 0,-1,0.5 0.02 0.02 at=0,-0.3,0\n");
    for (const TMeshVertex& v : held.mVertices) EXPECT_EQ(weightOf(v, forearm), 1.0f);
}

// The figures of the game: every piece of the kit is there, the jersey's
// number place lies on the back's middle and the skates' blades stand on
// the ice, and each level of detail is a lighter mesh than the one before,
// the farthest a few hundred triangles.
TEST(QmeshBody, TheGameFiguresAreDressedAndLighterFarAway)
{
    const struct {
        const char* rig;
        const char* body;
        std::vector<const char*> subsets;
    } figures[] = {
        {QOR_DATA_SOURCE "/pak/skater/skater.qbundle",
         QOR_DATA_SOURCE "/pak/skater/skater.qbody",
         {"skater", "pants", "skin", "helmet", "visor", "gloves", "skates", "blade", "stick"}},
        {QOR_DATA_SOURCE "/pak/skater/goalkeeper.qbundle",
         QOR_DATA_SOURCE "/pak/skater/goalkeeper.qbody",
         {"skater", "pants", "pads", "skin", "helmet", "gloves", "skates", "blade", "stick"}},
    };
    for (const auto& f : figures) {
        SCOPED_TRACE(f.body);
        const std::vector<TRigBone> rig = RigOf(f.rig);
        const std::string text = CTemp::Read(f.body);
        std::size_t previous = 0;
        for (unsigned lod = 0; lod <= kBodyMaxLod; ++lod) {
            const TMesh m = Build(rig, text, lod);
            if (lod > 0) EXPECT_LT(Triangles(m) * 3, previous * 2) << "level " << lod << " is not much lighter";
            previous = Triangles(m);
            if (lod == 0) {
                EXPECT_GT(Triangles(m), 4000u);
                for (const char* name : f.subsets) EXPECT_NE(Subset(m, name), nullptr) << name;
                for (const TMeshSubset& s : m.mSubsets) EXPECT_EQ(s.mPalette.size(), rig.size()) << s.mName;
            }
            if (lod == kBodyMaxLod) {
                EXPECT_GE(Triangles(m), 200u);
                EXPECT_LE(Triangles(m), 900u);
            }
            // The blades reach the ice and nothing goes through it.
            const TMeshSubset* blade = Subset(m, "blade");
            ASSERT_NE(blade, nullptr);
            float bladeLow = 1;
            for (std::uint32_t v = blade->mFirstVertex; v < blade->mEndVertex; ++v)
                bladeLow = std::min(bladeLow, m.mVertices[v].mPos[1]);
            EXPECT_NEAR(bladeLow, 0.0f, 0.006f);
            for (const TMeshVertex& v : m.mVertices) EXPECT_GE(v.mPos[1], -0.001f);
        }
    }
    // The jersey's layout: the back's middle at the number's height maps to
    // the number place of the composed jersey (64, 66 of 128), the front
    // to the rectangle's edge, so the number is whole and on the back.
    const TMesh m = Build(RigOf(QOR_DATA_SOURCE "/pak/skater/skater.qbundle"),
                          CTemp::Read(QOR_DATA_SOURCE "/pak/skater/skater.qbody"));
    const TMeshSubset* jersey = Subset(m, "skater");
    ASSERT_NE(jersey, nullptr);
    auto nearest = [&](const V3& p) {
        const TMeshVertex* best = nullptr;
        float bestD = 1e9f;
        for (std::uint32_t v = jersey->mFirstVertex; v < jersey->mEndVertex; ++v) {
            const V3 d = Sub(m.mVertices[v].mPos, p);
            if (Dot(d, d) < bestD) {
                bestD = Dot(d, d);
                best = &m.mVertices[v];
            }
        }
        return best;
    };
    const TMeshVertex* back = nearest({0, 1.25f, -0.2f});
    EXPECT_NEAR(back->mUV[0] * 128, 64, 6);
    EXPECT_NEAR(back->mUV[1] * 128, 66, 8);
    EXPECT_LT(back->mNormal[2], -0.9f);
    // The name and number are stamped once on the texture: only the torso's
    // back may show that part of it, not a sleeve or a sock as well.
    for (std::uint32_t v = jersey->mFirstVertex; v < jersey->mEndVertex; ++v) {
        const TMeshVertex& x = m.mVertices[v];
        if (std::fabs(x.mUV[0] * 128 - 64) < 24 && x.mUV[1] * 128 > 44 && x.mUV[1] * 128 < 76) {
            EXPECT_LT(x.mNormal[2], 0.0f) << "dorsal place off the back at vertex " << v;
            EXPECT_LT(std::fabs(x.mPos[0]), 0.17f) << "dorsal place off the torso at vertex " << v;
        }
    }
    const TMeshVertex* front = nearest({0, 1.25f, 0.2f});
    EXPECT_TRUE(front->mUV[0] * 128 < 10 || front->mUV[0] * 128 > 122) << front->mUV[0] * 128;
}

// The tool names the file and line of a fault as a compiler does, fails,
// and leaves the output as it was; a good description writes the figure.
TEST(QmeshBody, TheToolRefusesADamagedDescriptionAndWritesNothing)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    const std::string rig = QOR_DATA_SOURCE "/pak/skater/skater.qbundle";
    dir.Put("good.qbody", "# a torso\nlimb skater Spine Neck 0.15 0.1\n");
    dir.Put("bad.qbody", "# a torso\nlimb skater Spine Neck 0.15 0.1\nball skater Tail 0,0,0 1,1,1\n");
    dir.Put("kept.geo", "before");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"skater", "--rig", rig, "--body", dir / "bad.qbody", dir / "kept.geo"},
         1,
         "bad.qbody:3: error: no bone 'Tail' in the rig"},
        {{"skater", "--rig", rig, "--body", dir / "none.qbody", dir / "kept.geo"}, 1, "none.qbody"},
        {{"skater", "--rig", rig, "--body", dir / "good.qbody", "--lod", "4", dir / "kept.geo"}, 2, "--lod needs"},
        {{"skater", "--rig", rig, "--lod", "1", dir / "kept.geo"}, 2, "--lod needs --body"},
        {{"box", "--body", "good.qbody", dir / "kept.geo"}, 2, "for skater"},
    };
    for (const auto& c : cases) {
        const TRun run = RunTool(QOR_QMESH, c.args, dir);
        EXPECT_EQ(run.mStatus, c.status) << run.mErr;
        EXPECT_NE(run.mErr.find(c.says), std::string::npos) << run.mErr;
        EXPECT_EQ(dir.Get("kept.geo"), "before");
    }
    const TRun run =
        RunTool(QOR_QMESH, {"skater", "--rig", rig, "--body", dir / "good.qbody", "--lod", "2", dir / "o.geo"}, dir);
    EXPECT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_FALSE(dir.Get("o.geo").empty());
}
