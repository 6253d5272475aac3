// qmesh: each shape's document loads through the engine's geometry loader
// (subsets, stored volume, skeleton) and draws on a headless context where
// the shape should be; the tool's usage and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "BundleDesc.h"
#include "Mesh.h"
#include "MeshDoc.h"
#include "ToolRes.h"
#include "ToolRunner.h"
#include "gal/Geometry.h"
#include "rendermanager_fixture.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"

using namespace qor::tools;
using qor::dtl::CRefPtr;
using qor::gal::CGeometry;
using qortest::Name;
using tooltest::CTemp;
using tooltest::RunTool;
using tooltest::TRun;
namespace Geometry = qor::gal::Geometry;

namespace {

// Width and height of the square render target. A probe is read from the single pixel it falls in,
// so it should lie more than a pixel from the edge it tells apart. In a view 4 units wide a pixel
// covers 4 / 64 = 0.0625 units; in one 160 wide it covers 2.5.
constexpr int kPx = 64;

// A view: screen x and y are the world coordinates along `mAx` and `mAy`,
// over the rectangle from (mX0, mY0) of mW x mH.
struct TView {
    // Each position is dotted with these two axes and whatever lies along the third is dropped, so
    // a view is orthographic and has no depth. Axes (1, 0, 0) and (0, 0, 1) give a plan view with
    // z running up the image.
    std::array<float, 3> mAx, mAy;
    // The far edges are outside the view: a probe at mX0 + mW would land in pixel kPx, one past
    // the last, and fail the range check before the pixel is read.
    float mX0, mY0, mW, mH;
};

// A spot in view coordinates and whether the drawn subsets cover it.
struct TProbe {
    // In the units of the view's rectangle: mU runs along mAx and mV along mAy.
    float mU, mV;
    bool mCovered;
};

// One run of qmesh and what is expected of it. mArgs starts with the shape's name and leaves out
// the output path, which Make appends. The test reads mArgs[0] and mDrawn[0] without checking, so
// neither list may be empty.
struct TShapeCase {
    std::vector<std::string> mArgs;
    // Has to list the whole mesh, not just the part of interest, because the number of subsets is
    // compared as well as each name.
    std::vector<std::string> mSubsets; // names, in order
    std::vector<std::string> mDrawn;   // the subsets drawn for the probes
    TView mView;
    std::vector<TProbe> mProbes;
};

const TView kFront{{1, 0, 0}, {0, 1, 0}, -1, -1, 2, 2};

// A shape is repeated for each subset or direction to be probed, and each entry runs the tool
// again. Subsets are drawn in the same white with no depth, so drawing one at a time is what
// tells, say, the red lines from the ice beneath them.
const TShapeCase kShapes[] = {
    {{"box", "--size", "1,0.5,1"}, {"box"}, {"box"}, kFront, {{0, 0, true}, {0, 0.4f, false}, {0.6f, 0, false}}},
    {{"plane", "--size", "2,1", "--segments", "4"},
     {"plane"},
     {"plane"},
     {{1, 0, 0}, {0, 0, 1}, -2, -2, 4, 4},
     {{0.9f, 0.4f, true}, {0, 0.7f, false}, {1.2f, 0, false}}},
    {{"cylinder", "--radius", "0.25", "--height", "1.5"},
     {"cylinder"},
     {"cylinder"},
     {{1, 0, 0}, {0, 1, 0}, -1, -0.5f, 2, 2.5f},
     {{0, 1.2f, true}, {0.2f, 0.1f, true}, {0.4f, 0.75f, false}, {0, 1.6f, false}}},
    // From above: the rounded corners leave the box corners empty.
    {{"rink"},
     {"ice", "boards", "lines_red", "lines_blue"},
     {"ice"},
     {{1, 0, 0}, {0, 0, 1}, -60, -60, 120, 120},
     {{0, 0, true}, {56.0f, 0, true}, {0, 21.0f, true}, {56.5f, 21.5f, false}, {0, 24.0f, false}}},
    // The boards from the side, along their length.
    {{"rink"},
     {"ice", "boards", "lines_red", "lines_blue"},
     {"boards"},
     {{1, 0, 0}, {0, 1, 0}, -32, -1, 64, 3},
     {{0, 0.5f, true}, {25, 0.9f, true}, {0, 1.5f, false}}},
    // The centre line but not the blue lines, zoomed on the centre.
    {{"rink"},
     {"ice", "boards", "lines_red", "lines_blue"},
     {"lines_red"},
     {{1, 0, 0}, {0, 0, 1}, -2, -2, 4, 4},
     {{0, 1.0f, true}, {1.0f, 1.0f, false}}},
    {{"rink"},
     {"ice", "boards", "lines_red", "lines_blue"},
     {"lines_blue"},
     {{1, 0, 0}, {0, 0, 1}, 5.6f, -2, 4, 4},
     {{7.6f, 1.0f, true}, {6.5f, 1.0f, false}}},
    // The goal seen from the front: posts and crossbar, an open mouth.
    {{"goal"},
     {"goal_frame", "goal_net"},
     {"goal_frame"},
     {{0, 0, 1}, {0, 1, 0}, -1.5f, -0.5f, 3, 3},
     {{0.915f, 0.6f, true}, {-0.915f, 0.6f, true}, {0, 1.22f, true}, {0, 0.6f, false}, {1.3f, 0.6f, false}}},
    // Its net from the side: behind the mouth, under the sloping back.
    {{"goal"},
     {"goal_frame", "goal_net"},
     {"goal_net"},
     {{1, 0, 0}, {0, 1, 0}, -1.5f, -0.5f, 3, 3},
     {{-0.3f, 0.6f, true}, {-0.9f, 1.0f, false}, {0.3f, 0.6f, false}}},
    // The arena from above: the stands line the sides and the far corners,
    // leave the home end and the far end's straight open, and the ice; the
    // roof covers all of it.
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"stands"},
     {{1, 0, 0}, {0, 0, 1}, -80, -45, 160, 90},
     {{0, 0, false},
      {0, 26, true},
      {0, -26, true},
      {50, 27, true},
      {-50, 27, false},
      {63, 0, false},
      {-63, 0, false},
      {0, 40, false}}},
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"roof"},
     {{1, 0, 0}, {0, 0, 1}, -80, -45, 160, 90},
     {{0, 0, true}, {40, 20, true}}},
    // From the side: the open home corners' sides closed from the ground
    // to the roof, nothing beyond the roof's end.
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"roof"},
     {{1, 0, 0}, {0, 1, 0}, -110, -1, 220, 30},
     {{-55, 2, true}, {-60, 12, true}, {-70, 12, false}, {70, 12, false}, {-55, 26, false}}},
    // From the side: the glass above the boards, the panels on them, the
    // crowd in the tiers above.
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"glass"},
     {{1, 0, 0}, {0, 1, 0}, -32, -1, 64, 4},
     {{0, 2.0f, true}, {0, 0.5f, false}, {0, 2.9f, false}}},
    // The panels round an end, seen along the rink; the sides keep bare
    // boards.
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"panels"},
     {{0, 0, 1}, {0, 1, 0}, -32, -1, 64, 4},
     {{0, 0.5f, true}, {0, 1.5f, false}, {0, 0.05f, false}}},
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"panels"},
     {{1, 0, 0}, {0, 1, 0}, -70, -1, 140, 4},
     {{0, 0.5f, false}, {53, 0.5f, true}, {-53, 0.5f, true}}},
    {{"arena"},
     {"glass", "panels", "stands", "crowd", "roof", "lights"},
     {"crowd"},
     {{1, 0, 0}, {0, 1, 0}, -70, -1, 140, 10},
     {{0, 4, true}, {0, 0.5f, false}, {0, 8.5f, false}}},
    {{"strip"}, {"strip"}, {"strip"}, {{1, 0, 0}, {0, 1, 0}, -0.5f, -0.25f, 1, 2.5f}, {{0, 1, true}, {0.3f, 1, false}}},
};

// Takes a shape from the tool to pixels: Make fills mDoc, Load builds a geometry from mDoc, and
// Draw renders chosen subsets of it. Load depends on mDoc, so Make, or code that fills mDoc itself
// as the skater test does, has to come first.
class Qmesh : public qortest::CRenderFixture {
protected:
    void TearDown() override
    {
        // Deleting a program needs a GL context, so it is done before the base fixture is torn
        // down. A test that drew nothing still has 0 here and skips it.
        if (mProgram) qor::sal::gles::GL().DeleteProgram(mProgram);
        qortest::CRenderFixture::TearDown();
    }

    // Runs qmesh and loads its document into mDoc.
    bool Make(const std::vector<std::string>& shapeArgs)
    {
        CTemp dir;
        std::vector<std::string> args = shapeArgs;
        // The output path goes last, after the shape and its options.
        args.push_back(dir / "mesh.geo");
        const TRun run = RunTool(QOR_QMESH, args, dir);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns bool. The failure is recorded here and the caller stops on the
        // false result.
        EXPECT_EQ(run.mStatus, 0) << run.mErr;
        const std::string bytes = dir.Get("mesh.geo");
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        // Replaces the document of the previous call. In the loop over kShapes the geometry made
        // from it has already gone out of scope by then.
        mDoc = std::make_unique<CToolRes>();
        // A failed run short-circuits, so whatever it left in mesh.geo is not parsed.
        return run.mStatus == 0 && qor::res::LoadRes(&in, *mDoc);
    }

    // Builds a geometry from mDoc, which the fixture keeps owning. The pointer is returned even
    // when Init failed, since the check here does not stop the test; callers assert on what they
    // need from it.
    CRefPtr<CGeometry> Load()
    {
        CRefPtr<CGeometry> g(mManager->CreateGeometry(Name("Mesh"), {}, qor::dtl::any(), false));
        EXPECT_TRUE(g && g->Init(qor::res::CResLock(mDoc.get()), ~0u));
        return g;
    }

    // Draws the named subsets of `g` white on black, flat, through `view`;
    // returns the pixels (rows bottom first).
    std::vector<std::uint8_t> Draw(const CGeometry& g, const std::vector<std::string>& subsets, const TView& view)
    {
        const auto& gl = qor::sal::gles::GL();
        std::vector<float> positions;
        std::vector<std::uint16_t> indices;
        // The streams are read only between Lock and Unlock. What the draw needs is copied into
        // positions and indices, so nothing below Unlock touches the buffer.
        EXPECT_TRUE(g.Lock(CGeometry::kWholeRange));
        const qor::gal::CGeometryData* data = g.GetBuffer()->GetData();
        // The stored indices count from the start of the vertex buffer, while positions holds just
        // this geometry's range. Subtracting the first vertex brings them into line: with a range
        // starting at 100, index 103 becomes 3.
        const std::uint32_t first = g.GetRange()->mFirstVertex;
        const qor::dtl::TStrideConstIterator<qor::GVec3<float>> pos(data->GetStream(Geometry::Position));
        const qor::dtl::TStrideConstIterator<unsigned short> idx(data->GetStream(Geometry::Index));
        // Copied out tightly packed, because the stream is walked with a stride of its own and the
        // attribute pointer below is given a stride of 0, which means three floats after three
        // floats.
        for (std::uint32_t v = 0; v < g.GetRange()->mVertexCount; ++v)
            positions.insert(positions.end(), {pos[v].x, pos[v].y, pos[v].z});
        for (std::uint32_t s = 0; s < g.GetSubSetCount(); ++s) {
            const qor::gal::CSubSet& sub = g.GetSubSet(s);
            bool wanted = false;
            // Accumulates over the list, so a subset is drawn if it matches one of the names,
            // whatever their order.
            for (const std::string& n : subsets) wanted |= sub.mName == Name(n.c_str());
            if (!wanted) continue;
            // mEndIndex is one past the last index of the subset.
            for (std::uint32_t k = sub.mFirstIndex; k < sub.mEndIndex; ++k)
                indices.push_back(static_cast<std::uint16_t>(idx[k] - first));
        }
        EXPECT_TRUE(g.Unlock());
        // A misspelt subset name would leave nothing to draw, and a black image would still
        // satisfy the probes that expect no cover.
        EXPECT_FALSE(indices.empty());

        GLuint fbo = 0, rbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.GenRenderbuffers(1, &rbo);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rbo);
        // An eight-bit format stores white as exactly 255, the value the probes compare with.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kPx, kPx);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        gl.Viewport(0, 0, kPx, kPx);
        // With depth, culling and blending off, a pixel turns white as soon as one triangle covers
        // it, whichever way the triangle faces. They are set explicitly because the context is
        // shared with the engine code that ran before.
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_BLEND);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        const GLuint program = Program();
        gl.UseProgram(program);
        // Uniforms are set on the program in use, so these calls have to follow UseProgram.
        gl.Uniform3f(gl.GetUniformLocation(program, "ax"), view.mAx[0], view.mAx[1], view.mAx[2]);
        gl.Uniform3f(gl.GetUniformLocation(program, "ay"), view.mAy[0], view.mAy[1], view.mAy[2]);
        gl.Uniform4f(gl.GetUniformLocation(program, "rect"), view.mX0, view.mY0, view.mW, view.mH);
        // With no buffer bound, GL takes the pointers given below as client memory. With one still
        // bound it would read them as offsets into that buffer.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions.data());
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        // Attribute 0 points into positions, which is freed on return, so it must not stay enabled
        // for later draws.
        gl.DisableVertexAttribArray(0);
        // Four bytes a pixel. A row is 64 * 4 = 256 bytes, a multiple of GL's default pack
        // alignment of 4, so rows follow one another without padding and can be indexed directly.
        std::vector<std::uint8_t> pixels(kPx * kPx * 4);
        gl.ReadPixels(0, 0, kPx, kPx, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL holds an error until it is asked for, so this one check covers the calls above.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rbo);
        return pixels;
    }

    // Compiled on first use and kept in mProgram, so the many draws of one test share it; TearDown
    // deletes it.
    GLuint Program()
    {
        if (mProgram) return mProgram;
        const auto& gl = qor::sal::gles::GL();
        // Maps the view's rectangle onto clip space from -1 to 1. For rect.x = -80 and a width of
        // 160, u = 50 gives 130 / 160 * 2 - 1 = 0.625, which lands on pixel 52 of 64. The test
        // computes the same pixel straight from the rectangle, so the two formulas have to agree.
        const char* vs = "attribute vec3 p; uniform vec3 ax; uniform vec3 ay; uniform vec4 rect;\n"
                         "void main() { gl_Position = vec4((dot(p, ax) - rect.x) / rect.z * 2.0 - 1.0,\n"
                         "                                 (dot(p, ay) - rect.y) / rect.w * 2.0 - 1.0, 0.0, 1.0); }\n";
        const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }\n";
        mProgram = gl.CreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            const GLuint s = gl.CreateShader(type);
            gl.ShaderSource(s, 1, &text, nullptr);
            gl.CompileShader(s);
            gl.AttachShader(mProgram, s);
            // An attached shader is only marked for deletion here and lives until the program
            // goes, so nothing else needs to remember its name.
            gl.DeleteShader(s);
        }
        // Takes effect at link time, so it must come before LinkProgram. Draw feeds the positions
        // through attribute 0.
        gl.BindAttribLocation(mProgram, 0, "p");
        gl.LinkProgram(mProgram);
        GLint linked = 0;
        // Compile results are not queried one by one: a shader that failed to compile makes the
        // link fail, and that is caught here.
        gl.GetProgramiv(mProgram, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked);
        return mProgram;
    }

    // Load hands out a lock on this document by raw pointer, so the fixture keeps it alive across
    // the test.
    std::unique_ptr<CToolRes> mDoc;
    // 0 until Program first runs.
    GLuint mProgram = 0;
};

} // namespace

TEST_F(Qmesh, EachShapeLoadsThroughTheGeometryLoaderAndDrawsWhereExpected)
{
    for (const TShapeCase& c : kShapes) {
        // Names both the shape and the subset, because several entries share a shape.
        SCOPED_TRACE(c.mArgs[0] + " drawing " + c.mDrawn[0]);
        ASSERT_TRUE(Make(c.mArgs));
        CRefPtr<CGeometry> g = Load();
        ASSERT_TRUE(g && g->GetBuffer());
        // The strip is the one shape in the table that is skinned.
        EXPECT_EQ(g->mVertexFormat, c.mArgs[0] == "strip" ? kMeshSkinnedFormat : kMeshStaticFormat);
        // Fatal, because the loop below indexes the subsets by the expected count.
        ASSERT_EQ(g->GetSubSetCount(), c.mSubsets.size());
        for (std::uint32_t s = 0; s < c.mSubsets.size(); ++s) {
            EXPECT_EQ(g->GetSubSet(s).mName, Name(c.mSubsets[s].c_str()));
            EXPECT_LT(g->GetSubSet(s).mFirstIndex, g->GetSubSet(s).mEndIndex);
        }

        // The stored volume holds every vertex.
        ASSERT_TRUE(g->Lock(CGeometry::kWholeRange));
        const qor::dtl::TStrideConstIterator<qor::GVec3<float>> pos(
            g->GetBuffer()->GetData()->GetStream(Geometry::Position));
        // The box is compared exactly, with its faces counting as inside. The sphere gets a margin
        // of one part in ten thousand, because the distance is recomputed here in floats: for a
        // radius of 60 that allows 0.006.
        for (std::uint32_t v = 0; v < g->GetRange()->mVertexCount; ++v) {
            const qor::GVec3<float> p = pos[v];
            EXPECT_TRUE(p.x >= g->mBoxMin.x && p.y >= g->mBoxMin.y && p.z >= g->mBoxMin.z);
            EXPECT_TRUE(p.x <= g->mBoxMax.x && p.y <= g->mBoxMax.y && p.z <= g->mBoxMax.z);
            const float d = std::sqrt((p.x - g->mSphereCenter.x) * (p.x - g->mSphereCenter.x) +
                                      (p.y - g->mSphereCenter.y) * (p.y - g->mSphereCenter.y) +
                                      (p.z - g->mSphereCenter.z) * (p.z - g->mSphereCenter.z));
            EXPECT_LE(d, g->mSphereRadius * 1.0001f);
        }
        // Released before Draw, which takes a lock of its own.
        EXPECT_TRUE(g->Unlock());

        const std::vector<std::uint8_t> pixels = Draw(*g, c.mDrawn, c.mView);
        for (const TProbe& p : c.mProbes) {
            // For the goal's post at (0.915, 0.6) in a view from (-1.5, -0.5) of 3 by 3, x is
            // 2.415 / 3 * 64 = 51 and y is 1.1 / 3 * 64 = 23, both rounded down. ReadPixels
            // returns the bottom row first, so y needs no flip.
            const int x = static_cast<int>((p.mU - c.mView.mX0) / c.mView.mW * kPx);
            const int y = static_cast<int>((p.mV - c.mView.mY0) / c.mView.mH * kPx);
            ASSERT_TRUE(x >= 0 && x < kPx && y >= 0 && y < kPx) << p.mU << ", " << p.mV;
            // Only the red byte is looked at: the clear leaves it 0 and the shader writes 255.
            EXPECT_EQ(pixels[(std::size_t(y) * kPx + x) * 4] == 255, p.mCovered) << "at " << p.mU << ", " << p.mV;
        }
    }
}

TEST_F(Qmesh, TheStripCarriesItsTwoBonePaletteAndSkeleton)
{
    ASSERT_TRUE(Make({"strip"}));
    CRefPtr<CGeometry> g = Load();
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetSubSetCount(), 1u);
    const qor::gal::CSubSet& sub = g->GetSubSet(0);
    // The palette turns the bone number stored in a vertex into a bone of the skeleton. Here it
    // maps 0 to 0 and 1 to 1, which is why the loop below can read 0 as the root and 1 as the tip.
    ASSERT_EQ(sub.mPalette.size(), 2u);
    EXPECT_EQ(sub.mPalette[0], 0u);
    EXPECT_EQ(sub.mPalette[1], 1u);
    ASSERT_EQ(g->mSkinPoses.size(), 2u);
    EXPECT_EQ(g->mSkinPoses[0].mName, Name("root"));
    EXPECT_EQ(g->mSkinPoses[1].mName, Name("tip"));
    EXPECT_EQ(g->mSkinPoses[1].mPos, (qor::GVec3<float>(0, 1, 0)));
    // Bind: model space into the tip's space moves down by its height.
    EXPECT_EQ(g->mSkinPoses[1].mBind.m[7], -1.0f);
    // Spheres were fitted from the vertices each bone carries.
    EXPECT_GT(g->mSkinPoses[0].mSphereRadius, 0.0f);
    EXPECT_GT(g->mSkinPoses[1].mSphereRadius, 0.0f);

    ASSERT_TRUE(g->Lock(CGeometry::kWholeRange));
    const qor::gal::CGeometryData* data = g->GetBuffer()->GetData();
    const qor::dtl::TStrideConstIterator<qor::GVec4<float>> weights(data->GetStream(Geometry::Weight));
    const qor::dtl::TStrideConstIterator<qor::GVec3<float>> pos(data->GetStream(Geometry::Position));
    const qor::dtl::TStrideConstIterator<qor::GVec4<unsigned char>> bones(data->GetStream(Geometry::Bone));
    // The first two weights already add up to 1, so two bones are enough for each vertex. Between
    // heights 0.5 and 1.5 only the sum and the order are checked, which leaves the shape of the
    // blend open.
    for (std::uint32_t v = 0; v < g->GetRange()->mVertexCount; ++v) {
        // The larger weight first; all on the root below 0.5, on the tip above 1.5.
        EXPECT_FLOAT_EQ(weights[v].x + weights[v].y, 1.0f) << v;
        EXPECT_GE(weights[v].x, weights[v].y) << v;
        if (pos[v].y < 0.5f) EXPECT_TRUE(weights[v].x == 1.0f && bones[v].x == 0) << v;
        if (pos[v].y > 1.5f) EXPECT_TRUE(weights[v].x == 1.0f && bones[v].x == 1) << v;
    }
    EXPECT_TRUE(g->Unlock());
}

// The skater's palette and skeleton are the rig of its character
// description, bone for bone, and each vertex rides mostly the bone whose
// piece it belongs to: a wrong parent, order or weight moves the figure
// apart from the animation that drives it.
TEST_F(Qmesh, TheSkaterIsSkinnedOnTheRigOfItsCharacterDescription)
{
    const std::string descPath = QOR_DATA_SOURCE "/pak/skater/skater.qbundle";
    TBundleDesc desc;
    TDescError descError;
    ASSERT_TRUE(ReadBundleDesc(CTemp::Read(descPath), desc, descError)) << descError.mReason;
    ASSERT_GE(desc.mBones.size(), 15u);
    using V3 = std::array<float, 3>;
    auto sub3 = [](const V3& a, const V3& b) { return V3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto dot = [](const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto v3 = [](const qor::GVec3<float>& p) { return V3{p.x, p.y, p.z}; };
    std::vector<V3> model;
    // Bone positions are relative to the parent, so adding the parent's model position gives the
    // bone's own: (0, 0.2, 0) under a bone at (0, 1, 0) ends at (0, 1.2, 0). This reads
    // model[parent] while model is still growing, so parents must come before their children.
    for (const TBoneDesc& b : desc.mBones) {
        V3 p{b.mPos.x, b.mPos.y, b.mPos.z};
        if (b.mParent >= 0)
            for (int c = 0; c < 3; ++c) p[c] += model[static_cast<std::size_t>(b.mParent)][c];
        model.push_back(p);
    }

    // The package's figure is what the tool makes from the description now.
    const std::string packaged = CTemp::Read(QOR_DATA_DIR "/pak/skater/skater.geo");
    ASSERT_FALSE(packaged.empty());
    {
        CTemp dir;
        const TRun run = RunTool(
            QOR_QMESH,
            {"skater", "--rig", descPath, "--body", QOR_DATA_SOURCE "/pak/skater/skater.qbody", dir / "skater.geo"},
            dir);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        // Compared byte for byte, so the tool's output has to be the same from run to run, and the
        // package has to be rebuilt whenever the tool, the rig or the body file changes the
        // result.
        EXPECT_EQ(dir.Get("skater.geo"), packaged);
    }
    qor::vyn::CMemInputStream in(packaged.data(), static_cast<unsigned int>(packaged.size()));
    mDoc = std::make_unique<CToolRes>();
    ASSERT_TRUE(qor::res::LoadRes(&in, *mDoc));
    CRefPtr<CGeometry> g = Load();
    ASSERT_TRUE(g && g->GetBuffer());
    EXPECT_EQ(g->mVertexFormat, kMeshSkinnedFormat);
    // The stick's subset is passed over below, so a single subset might leave nothing to check.
    ASSERT_GT(g->GetSubSetCount(), 1u);
    for (std::uint32_t s = 0; s < g->GetSubSetCount(); ++s) {
        // Each subset lists the whole rig in order, so a vertex's bone number is also the bone's
        // index in the description.
        ASSERT_EQ(g->GetSubSet(s).mPalette.size(), desc.mBones.size());
        for (std::size_t b = 0; b < desc.mBones.size(); ++b) EXPECT_EQ(g->GetSubSet(s).mPalette[b], b);
    }
    ASSERT_EQ(g->mSkinPoses.size(), desc.mBones.size());
    for (std::size_t b = 0; b < desc.mBones.size(); ++b) {
        EXPECT_EQ(g->mSkinPoses[b].mName, Name(desc.mBones[b].mName.c_str())) << b;
        const V3 d = sub3(v3(g->mSkinPoses[b].mPos), model[b]);
        // A squared distance, so the joint may be off by up to 0.0001 units.
        EXPECT_LT(dot(d, d), 1e-8f) << desc.mBones[b].mName;
    }

    // Distance from p to the segment a-b.
    auto toSegment = [&](const V3& p, const V3& a, const V3& b) {
        const V3 ab = sub3(b, a), ap = sub3(p, a);
        const float len2 = dot(ab, ab);
        // Clamping keeps the nearest point between the ends: for a segment from 0 to 2 and a point
        // at 3, t is 6 / 4 cut to 1 and the distance is 1. When both ends are the same point, t
        // stays 0 and the result is the distance to that point, which the joint test below relies
        // on.
        const float t = len2 > 0 ? std::clamp(dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
        const V3 q = sub3(ap, V3{ab[0] * t, ab[1] * t, ab[2] * t});
        return std::sqrt(dot(q, q));
    };
    ASSERT_TRUE(g->Lock(CGeometry::kWholeRange));
    const qor::gal::CGeometryData* data = g->GetBuffer()->GetData();
    const qor::dtl::TStrideConstIterator<qor::GVec4<float>> weights(data->GetStream(Geometry::Weight));
    const qor::dtl::TStrideConstIterator<qor::GVec3<float>> pos(data->GetStream(Geometry::Position));
    const qor::dtl::TStrideConstIterator<qor::GVec4<unsigned char>> bones(data->GetStream(Geometry::Bone));
    // Vertices per bone of the rig, counted by the bone with the leading weight.
    std::vector<int> carried(desc.mBones.size());
    for (std::uint32_t s = 0; s < g->GetSubSetCount(); ++s) {
        const qor::gal::CSubSet& sub = g->GetSubSet(s);
        // The stick is held out from the glove: it reaches far from any bone.
        if (sub.mName == Name("stick")) continue;
        for (std::uint32_t v = sub.mFirstVertex; v < sub.mEndVertex; ++v) {
            // The weights add up to 1 and the first is at least half, so the first bone is the one
            // the vertex mostly follows. The bone number is checked before it is used to index the
            // palette.
            ASSERT_NEAR(weights[v].x + weights[v].y + weights[v].z + weights[v].w, 1.0f, 1e-5f) << v;
            ASSERT_GE(weights[v].x, 0.5f) << v;
            ASSERT_LT(bones[v].x, desc.mBones.size()) << v;
            const std::size_t b = sub.mPalette[bones[v].x];
            ++carried[b];
            // Within a piece's reach of the line from the bone's joint to
            // one of the bones below it.
            bool near = toSegment(v3(pos[v]), model[b], model[b]) < 0.35f;
            // Tries each bone c that has b somewhere above it: the inner loop climbs from c's
            // parent until it meets b or runs off the root at -1. The line goes straight from b to
            // c, even across bones in between. A bone with none below it passes by its joint
            // alone.
            for (std::size_t c = 0; c < desc.mBones.size() && !near; ++c) {
                int up = desc.mBones[c].mParent;
                while (up >= 0 && up != static_cast<int>(b)) up = desc.mBones[static_cast<std::size_t>(up)].mParent;
                near = up == static_cast<int>(b) && toSegment(v3(pos[v]), model[b], model[c]) < 0.3f;
            }
            EXPECT_TRUE(near) << "vertex " << v << " on " << desc.mBones[b].mName;
        }
    }
    EXPECT_TRUE(g->Unlock());
    // The distance check says nothing about a bone that leads no vertex, so a figure hung on just
    // a few bones could pass it. These main bones must each lead at least one.
    for (const char* name : {"Hips", "Chest", "Head", "LeftArm", "RightArm", "LeftLeg", "RightLeg"}) {
        const auto it =
            std::find_if(desc.mBones.begin(), desc.mBones.end(), [&](const TBoneDesc& b) { return b.mName == name; });
        ASSERT_NE(it, desc.mBones.end()) << name;
        EXPECT_GT(carried[static_cast<std::size_t>(it - desc.mBones.begin())], 0) << name << " carries nothing";
    }
}

// Rigs a figure cannot be made on are refused with the reason.
TEST(QmeshSkater, RigsWithoutAFigureAreRefused)
{
    // MakeSkater is called directly here. The empty rig and the one of 257 bones lie just outside
    // either end of the allowed range; 256 is also as many bones as the byte indices of the bone
    // stream can tell apart.
    const struct {
        std::vector<TRigBone> rig;
        const char* says;
    } cases[] = {
        {{}, "1 to 256 bones"},
        {{{"root", -1, {0, 0, 0}}}, "no limbs"},
        {{{"root", -1, {0, 0, 0}}, {"Hips", -1, {0, 1, 0}}}, "no limbs"},
        {{{"root", -1, {0, 0, 0}}, {"Hips", 2, {0, 1, 0}}, {"Spine", 1, {0, 0.2f, 0}}}, "before its parent"},
        {std::vector<TRigBone>(257, TRigBone{"b", -1, {}}), "1 to 256 bones"},
    };
    // A refusal shows in two ways: the reason is put in error, and the mesh comes back without
    // vertices.
    for (const auto& c : cases) {
        std::string error;
        const TMesh m = MakeSkater(c.rig, error);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(m.mVertices.empty());
    }
    // The smallest figure: one limb under the root's child.
    std::string error;
    // Success is told by error staying empty, so it starts out as a fresh string.
    const TMesh m = MakeSkater({{"root", -1, {}}, {"Hips", 0, {0, 1, 0}}, {"Spine", 1, {0, 0.2f, 0}}}, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(m.mVertices.empty());
}

// Where markings overlap, each lies in a plane of its own over the ice, the
// one that should show on top highest: coplanar markings would fight in the
// depth test and show one colour or the other from run to run.
TEST(QmeshRink, OverlappingMarkingsLieAtDistinctHeightsOverTheIce)
{
    const TMesh rink = MakeRink();
    // The heights of the marking triangles over (x, z), each with its subset.
    const auto covering = [&](float x, float z) {
        std::vector<std::pair<float, std::string>> found;
        for (const TMeshSubset& s : rink.mSubsets) {
            if (s.mName != "lines_red" && s.mName != "lines_blue") continue;
            // Walks whole triangles only, and stays inside the index list even if a subset claims
            // to reach past its end.
            for (std::uint32_t i = s.mFirstIndex; i + 3 <= s.mEndIndex && i + 3 <= rink.mIndices.size(); i += 3) {
                const auto& a = rink.mVertices[rink.mIndices[i]].mPos;
                const auto& b = rink.mVertices[rink.mIndices[i + 1]].mPos;
                const auto& c = rink.mVertices[rink.mIndices[i + 2]].mPos;
                // Twice the signed area, seen in the xz plane, of the triangle p, q and the point:
                // its sign tells which side of the edge p-q the point is on, and 0 means on the
                // line itself.
                const auto side = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) {
                    return (q[0] - p[0]) * (z - p[2]) - (q[2] - p[2]) * (x - p[0]);
                };
                const float d0 = side(a, b), d1 = side(b, c), d2 = side(c, a);
                // Accepts both windings, and counts a point on an edge as inside. A probe on an
                // edge shared by two triangles is therefore found twice, which the unique step
                // below undoes. The height is taken from one corner, so markings are treated as
                // flat.
                if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0))
                    found.emplace_back(a[1], s.mName);
            }
        }
        // Orders by height and then by name, which puts the lowest marking in front and the top
        // one at the back. unique needs the sorting too. Two red markings in one plane merge into
        // a single entry, and the count of two below then fails.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    };
    struct TOverlap {
        const char* mWhat;
        float mX, mZ;
        const char* mTop;
    };
    const TOverlap overlaps[] = {
        {"centre spot on the centre line", 0.0f, 0.0f, "lines_blue"},
        {"centre circle across the centre line", 0.0f, 4.5f, "lines_red"},
        {"faceoff circle across the goal line", 53.91f, 7.0f + std::sqrt(4.5f * 4.5f - 16.0f), "lines_red"},
    };
    for (const TOverlap& o : overlaps) {
        SCOPED_TRACE(o.mWhat);
        const auto found = covering(o.mX, o.mZ);
        ASSERT_GE(found.size(), 2u) << "two markings at distinct heights";
        // The list is sorted, so the lowest marking speaks for the rest, and comparing neighbours
        // is enough to find two at one height.
        EXPECT_GT(found.front().first, 0.0f) << "over the ice";
        EXPECT_EQ(found.back().second, o.mTop);
        for (std::size_t i = 1; i < found.size(); ++i)
            EXPECT_NE(found[i].first, found[i - 1].first) << "no two in one plane";
    }
}

TEST(QmeshTool, HelpUsageAndErrors)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    // A bone whose parent is not in the rig.
    dir.Put("bad.qbundle", "{\n    .name bad .rig { .bones [ { .name root }\n"
                           "    { .name Hips .parent Pelvis } ] }\n}\n");
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } const cases[] = {
        {{"--help"}, 0, "Usage: qmesh"},
        {{}, 2, "no shape"},
        {{"sphere", dir / "o"}, 2, "unknown shape"},
        {{"box"}, 2, "one OUTPUT"},
        {{"box", "--size", "1,2", dir / "o"}, 2, "X,Y,Z"},
        {{"box", "--size", "1,-2,3", dir / "o"}, 2, "X,Y,Z"},
        {{"plane", "--segments", "65", dir / "o"}, 2, "segment count"},
        {{"rink", "--radius", "2", dir / "o"}, 2, "for cylinder"},
        {{"box", "-c", "LZMA", dir / "o"}, 2, "unknown compression"},
        {{"box", dir / "no/such/folder/o"}, 1, "cannot create"},
        {{"skater", dir / "o"}, 2, "needs --rig"},
        {{"box", "--rig", "skater.qbundle", dir / "o"}, 2, "for skater"},
        {{"skater", "--rig", dir / "none.qbundle", dir / "o"}, 1, "none.qbundle"},
        {{"skater", "--rig", dir / "bad.qbundle", dir / "o"}, 1, "bad.qbundle:3:"},
    };

    for (const auto& c : cases) {
        const TRun run = RunTool(QOR_QMESH, c.args, dir);
        EXPECT_EQ(run.mStatus, c.status) << run.mErr;
        // Help and errors may go to different streams, so the text is looked for in both together.
        EXPECT_NE((run.mOut + run.mErr).find(c.says), std::string::npos) << run.mOut << run.mErr;
    }
    // Most of the cases name this same output, so one check after the loop shows that none of the
    // failures left a file behind.
    EXPECT_FALSE(CTemp::Exists(dir / "o"));
}

TEST(QmeshDoc, MeshesTheLoaderCannotTakeAreRefused)
{
    // WriteMeshDoc runs inside this process and there is no fixture to prepare it, so the test
    // sets up the string manager itself.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    std::string out, error;
    TMesh big = MakePlane(1, 1, 1);
    // The indices and subsets stay valid; only the number of vertices goes one over the limit.
    big.mVertices.resize(kMaxMeshVertices + 1);
    EXPECT_FALSE(WriteMeshDoc(big, qor::res::eCompressionNone, out, error));
    EXPECT_NE(error.find("65535 vertices"), std::string::npos) << error;
    TMesh stray = MakePlane(1, 1, 1);
    // A plane of one segment has vertices 0 to 3, so 4 is the first index out of range.
    stray.mIndices[2] = 4;
    EXPECT_FALSE(WriteMeshDoc(stray, qor::res::eCompressionNone, out, error));
    EXPECT_NE(error.find("index 4"), std::string::npos) << error;
    TMesh uncovered = MakePlane(1, 1, 1);
    // The three added indices are valid in themselves, but no subset's range reaches them.
    uncovered.mIndices.insert(uncovered.mIndices.end(), {0, 1, 2});
    EXPECT_FALSE(WriteMeshDoc(uncovered, qor::res::eCompressionNone, out, error));
    // The same string went through all three calls, so none of them wrote part of a document into
    // it.
    EXPECT_TRUE(out.empty());
}
