// Writes the seed documents of the animation loader's fuzz target with the
// engine's own writer. Runs only when QOR_ANMRES_SEEDS names a folder:
//   QOR_ANMRES_SEEDS=fuzz/corpus/anmres build/test/engine/tests/test_anm --gtest_filter='AnimResSeeds.*'
// The target appends each input's digest itself, so a seed is a saved
// document without its last 16 bytes.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "anim_fixture.h"

#include "anm/util/THeadUtils.h"
#include "res/ResFormat.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace {
namespace animres_seed_test {

using namespace anmtest;

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, so the
// test still goes on to the next seed.
void WriteSeed(const std::string& folder, const char* name, const CTree& tree)
{
    CTestDoc doc;
    ASSERT_TRUE(Install(tree, doc));
    qor::vyn::CDynamicMemOutputStream out;
    ASSERT_TRUE(qor::res::SaveRes(&out, doc, qor::res::eCompressionNone, true));
    // Strictly greater, so at least one byte is left once the digest is cut off below.
    ASSERT_GT(out.mSize, qor::res::kResDigestSize);
    // The temporary stream closes at the end of the statement, which flushes the file. It creates
    // the file but not the folder, which must already exist.
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.mData), std::streamsize(out.mSize - qor::res::kResDigestSize));
}

// HeadArray numbers the nodes in pre-order: Root 0, Character 1, Skeleton 2, Spine 3, Leg 4, Lamp
// 5, with tree sizes 6, 4, 3, 1, 1, 1. The damaged head below picks nodes by these positions, so a
// node added or moved here changes what it damages.
HNode Rig()
{
    return HNode{
        "Root",
        {},
        {HNode{"Character",
               {},
               {HNode{"Skeleton",
                      {{"Positions", U(0)}, {"Rotations", U(0)}},
                      {HNode{"Spine", {{"Rotations", U(1)}, {"Tint", U(0)}}}, HNode{"Leg", {{"BoneRot", U(2)}}}}}}},
         HNode{"Lamp", {{"Light", D({{"Fov", U(3)}, {"Beam", D({{"AspectRatio", U(6)}})}})}}, {}, "Light"}}};
}

TEST_F(AnmTest, AnimResSeedsWriteFuzzSeeds)
{
    const char* folder = std::getenv("QOR_ANMRES_SEEDS");
    // Unset and empty both skip, so an ordinary test run writes no files.
    if (!folder || !*folder) GTEST_SKIP() << "set QOR_ANMRES_SEEDS to a folder to write the seeds";

    // Spelled out with D because AnimDoc has no place for "AnmProperties". "Scales" has a block
    // although no node of the rig has an offset of that name.
    WriteSeed(folder, "rig",
              D({{"Properties", D({{"Version", U(7)}, {"duration", U(12)}, {"Character", U(1)}})},
                 {"AnmProperties", D({{"Tint", Id("Vec3ub")}, {"Glow", Id("float")}})},
                 {"AnmHeader", HeadArray({Rig()})},
                 {"AnmData", D({{"Rotations", Block("RawFixedSample")}, {"Tint", Block()}})},
                 {"AnmStatic", D({{"Positions", Block()}, {"Scales", Block("WaveletSample")}})}}));
    // Here "AnmHeader" is a file id instead of an array of nodes.
    WriteSeed(folder, "pose_with_head_file",
              AnimDoc(D({{"Version", U(7)}, {"duration", U(1)}, {"Pose", U(1)}}), File("heads/hero.qdf"), D({}),
                      D({{"BonePos", Block()}})));
    // A named copy, since InfoValue returns a reference into the tree it is given. All three
    // changes go into one seed.
    CTree damaged = HeadArray({Rig()});
    InfoValue(damaged, 0, qor::anm::THeadUtils::eInfoTreeSize) = U(0xFFFFFFFFu);
    // Skeleton, whose info dictionary is element 2 * 2 + 1 = 5; its real size is 3.
    InfoValue(damaged, 2, qor::anm::THeadUtils::eInfoTreeSize) = U(0);
    // Spine, really id 3; the ids of this head end at 5.
    InfoValue(damaged, 3, qor::anm::THeadUtils::eInfoNodeId) = U(7);
    WriteSeed(folder, "damaged_head", AnimDoc(Props(0, 3), damaged, D({}), D({{"Positions", Block()}})));
    // The head's info element refers to a dictionary stored elsewhere.
    WriteSeed(folder, "referenced_elements",
              D({{"Shared", D({{"Type", Id("Bone")},
                               {"NodeId", U(0)},
                               {"ParentId", U(0)},
                               {"TreeSize", U(1)},
                               {"Offset", D({{"Positions", U(0)}})}})},
                 {"Properties", Props(30, 2)},
                 {"AnmHeader", A({Id("Root"), RefTo({"Shared"})})},
                 {"AnmData", D({})},
                 {"AnmStatic", D({})}}));
}

} // namespace animres_seed_test
} // namespace
