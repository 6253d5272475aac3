// qphy: each shape's document loads as a physics mesh descriptor with the
// kind the shape should have; the tool's usage and errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToolRes.h"
#include "ToolRunner.h"
#include "phy/res/CPSDescriptor.h"
#include "phy/col/TriMeshDescriptor.h"
#include "res/CResLock.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"

using namespace qor::tools;
using tooltest::CTemp;
using tooltest::RunTool;
using tooltest::TRun;

namespace {

// Expected face counts follow from the shapes. A box has 6 sides of 2 triangles, 12 in all. A grid
// or ramp has 2 triangles per cell, so 4 x 3 cells give 24 and 2 x 4 give 16. A closed
// triangulated hull that uses all of its V points has 2V - 4 faces, so 20 points give 36. Box and
// hull are closed and convex; the open sheets are neither.
TEST(QphyTool, ShapesLoadAsDescriptors)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    struct {
        std::vector<std::string> args;
        unsigned faces;
        bool closed, convex;
    } const cases[] = {
        {{"box", "--size", "2,1,0.5"}, 12, true, true},
        {{"grid", "--cells", "4,3", "--cell", "0.5", "--material", "ice"}, 24, false, false},
        {{"ramp", "--cells", "2,4", "--slope", "0.5"}, 16, false, false},
        {{"hull", "--points", "20", "--radius", "0.3"}, 36, true, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"mesh"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The output path goes last, after the shape's own options. All cases write the same
        // m.phy, so each must succeed before its bytes are read, or the file of the case before
        // would be tested instead.
        args.push_back(dir / "m.phy");
        const TRun run = RunTool(QOR_QPHY, args, dir);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        const std::string bytes = dir.Get("m.phy");
        // The stream is given a pointer into bytes, so bytes is a named string that lives until
        // the end of the pass.
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        CToolRes doc;
        ASSERT_TRUE(qor::res::LoadRes(&in, doc)) << c.args[0];
        qor::phy::CTriMesh_Descriptor d;
        // The descriptor is looked up by name at the root of the document. doc is declared before
        // d, so it is still alive whenever d is used or destroyed.
        ASSERT_TRUE(d.Init(qor::res::CResLock(&doc)(qor::res::CResLock::HStrNS("phyMesh_Descriptor")), nullptr))
            << c.args[0] << ": " << d.GetError();
        EXPECT_EQ(d.mNumFaces, c.faces) << c.args[0];
        EXPECT_EQ(d.mIsClosed, c.closed) << c.args[0];
        EXPECT_EQ(d.mIsConvex, c.convex) << c.args[0];
        // The last argument of a case stands for its material here: the grid ends with "ice" and
        // expects one palette entry, the others expect none. A new case with a material must
        // therefore put that name last, or this line has to change.
        EXPECT_EQ(d.GetPaletteCount(), c.args.back() == "ice" ? 1u : 0u) << c.args[0];
    }
}

// Exit statuses are part of what is tested: 0 for help, 2 for a command line that is refused, and
// 1 when the arguments are good but the output cannot be created, as in the last case, whose
// folder does not exist.
TEST(QphyTool, HelpUsageAndErrors)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } const cases[] = {
        {{"--help"}, 0, "Usage: qphy"},
        {{}, 2, "'mesh'"},
        {{"mesh"}, 2, "no shape"},
        {{"mesh", "cone", dir / "o"}, 2, "unknown shape"},
        {{"mesh", "box"}, 2, "one OUTPUT"},
        {{"mesh", "box", "--size", "1,2", dir / "o"}, 2, "--size"},
        {{"mesh", "grid", "--cells", "0,4", dir / "o"}, 2, "--cells"},
        {{"mesh", "grid", "--cells", "2.5,4", dir / "o"}, 2, "--cells"},
        {{"mesh", "box", "--slope", "1", dir / "o"}, 2, "unknown option"},
        {{"mesh", "box", dir / "no/such/folder/o"}, 1, "cannot create"},
    };
    for (const auto& c : cases) {
        const TRun run = RunTool(QOR_QPHY, c.args, dir);
        EXPECT_EQ(run.mStatus, c.status) << run.mErr;
        // Both streams are searched as one text, so a case does not pin which of them carries the
        // message.
        EXPECT_NE((run.mOut + run.mErr).find(c.says), std::string::npos) << run.mOut << run.mErr;
    }
    // Checked once after the loop: had any refused command line created its output, o would still
    // be there.
    EXPECT_FALSE(CTemp::Exists(dir / "o"));
}

// A cloth has one particle per grid point, so 6,5 gives 30, of which 6 are kinematic, while --free
// brings that count to 0. A rope has 1 kinematic particle whatever its length, and 16 particles
// when no count is given. In each case there are as many bones as particles.
TEST(QphyTool, ParticleSystemsLoadAsDescriptors)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    struct {
        std::vector<std::string> args;
        int particles, kinematic, topology, bones;
    } const cases[] = {
        {{"rope"}, 16, 1, 3, 16},
        {{"rope", "--particles", "40", "--length", "3", "--iter", "12"}, 40, 1, 3, 40},
        {{"cloth", "--grid", "6,5", "--cell", "0.2"}, 30, 6, 1, 30},
        {{"cloth", "--grid", "4,4", "--free", "--radius", "0.05"}, 16, 0, 1, 16},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"cps"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir / "p.phy");
        const TRun run = RunTool(QOR_QPHY, args, dir);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        const std::string bytes = dir.Get("p.phy");
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        CToolRes doc;
        ASSERT_TRUE(qor::res::LoadRes(&in, doc)) << c.args[0];
        qor::phy::CCPS_Descriptor d;
        // Unlike the mesh test, the root is asked for phyCPS_Descriptor here, the name the cps
        // command has to write for this to load.
        ASSERT_TRUE(d.Init(qor::res::CResLock(&doc)(qor::res::CResLock::HStrNS("phyCPS_Descriptor"))))
            << c.args[0] << ": " << d.GetError();
        EXPECT_EQ(d.mNumParticles, c.particles);
        EXPECT_EQ(d.mNumKP, c.kinematic);
        EXPECT_EQ(d.mTopologyType, c.topology);
        EXPECT_EQ(d.mNumBones, c.bones);
        // The list of names is counted apart from mNumBones, so a document with bones but too few
        // names fails here.
        EXPECT_EQ(d.GetNumBoneNames(), c.bones);
    }
}

// Each of these is a fault of the command line, so the table has no status column and the loop
// expects 2 throughout. A count of 1 is below the accepted range and 2.5 is not whole. The rope
// case with --grid 2,2 shows that options belong to one kind of system: the cloth takes --grid,
// the rope does not.
TEST(QphyTool, ParticleSystemErrors)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    struct {
        std::vector<std::string> args;
        const char* says;
    } const cases[] = {
        {{"cps"}, "rope or cloth"},
        {{"cps", "net", dir / "o"}, "unknown particle system"},
        {{"cps", "rope", "--particles", "1", dir / "o"}, "--particles"},
        {{"cps", "rope", "--particles", "2.5", dir / "o"}, "--particles"},
        {{"cps", "cloth", "--grid", "65,2", dir / "o"}, "--grid"},
        {{"cps", "rope", "--grid", "2,2", dir / "o"}, "unknown option"},
        {{"cps", "rope", "--iter", "0", dir / "o"}, "--iter"},
        {{"cps", "cloth"}, "one OUTPUT"},
    };
    for (const auto& c : cases) {
        const TRun run = RunTool(QOR_QPHY, c.args, dir);
        EXPECT_EQ(run.mStatus, 2) << run.mErr;
        EXPECT_NE((run.mOut + run.mErr).find(c.says), std::string::npos) << run.mOut << run.mErr;
    }
    EXPECT_FALSE(CTemp::Exists(dir / "o"));
}

} // namespace
