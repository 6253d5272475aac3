// qbundle: a character description through the reader and builder, the
// records it gives as the runtime reads them, and the program's exits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BundleBuild.h"
#include "BundleDesc.h"
#include "BundleLoad.h"
#include "KxNodeNetwork.h"
#include "KxTestHost.h"
#include "ToolRunner.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxNetworkDef.h"
#include "kxRig.h"
#include "kxNodeRegistration.h"
#include "kxSimpleBundle.h"

using namespace qor::tools;

namespace {

// A small character: three bones, two clips with a sync track, and a state
// machine on two requests whose second state blends a clip with its mirror.
const char kCharacter[] = R"({
    .name mini
    .rig {
        .bones [
            { .name root }
            { .name hips .parent root .pos < 0.0 1.0 0.0 > }
            { .name leg .parent hips .pos < 0.0 -0.5 0.0 > }
        ]
    }
    .requests [ Idle Move ]
    .controls [ { .name Speed .value 0.0 } { .name Banking .value 0.5 } ]
    .clips [
        { .name idle .file "idle.zna" .rate 30.0 .duration 1.0
          .keys { .hips [ { .time 0.0 .axis < 1.0 0.0 0.0 > .angle 0.0 } { .time 1.0 .axis < 1.0 0.0 0.0 > .angle 0.2 } ] }
          .tracks [ { .name Footsteps .events [ { .start 0.0 .duration 0.5 .user 1 } { .start 0.5 .duration 0.5 .user 2 } ] } ]
          .sync Footsteps }
        { .name skate .file "skate.zna" .rate 30.0 .duration 1.0
          .keys { .root [ { .time 0.0 .pos < 0.0 0.0 0.0 > } { .time 1.0 .pos < 0.0 0.0 2.0 > } ] }
          .tracks [ { .name Footsteps .events [ { .start 0.0 .duration 0.5 .user 1 } { .start 0.5 .duration 0.5 .user 2 } ] }
                    { .name Lean .kind curve .events [ { .start 0.0 .value 0.0 } { .start 0.5 .value 1.0 } ] } ]
          .sync Footsteps }
    ]
    .network [
        { .name Locomotion .type statemachine .default Idle
          .transits [ { .from Idle .to Move .request Move } { .from Move .to Idle .request Idle } ] }
        { .name Idle .type clip .parent Locomotion .clip idle }
        { .name Move .type blend2 .parent Locomotion .input Banking }
        { .name Straight .type clip .parent Move .clip skate }
        { .name Turn .type mirror .parent Move }
        { .name TurnClip .type clip .parent Turn .clip skate }
    ]
}
)";

// The text comes in by value, so kCharacter itself is never changed, and just the first match is
// replaced. A pattern that isn't there fails the test but returns the text unaltered; the check is
// EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Reading and building share one error, and && stops at the first that fails, so error speaks of
// the step that refused. The description lives only for this call; what a test needs later must be
// in out.
bool Build(const std::string& text, TBuiltCharacter& out, TDescError& error)
{
    TBundleDesc desc;
    return ReadBundleDesc(text, desc, error) && BuildCharacter(desc, out, error);
}

} // namespace

TEST(QBundle, BuildsRecordsInDependencyOrderAndTheSameBytesEachTime)
{
    TBuiltCharacter a, b;
    TDescError error;
    ASSERT_TRUE(Build(kCharacter, a, error)) << error.mLine << ": " << error.mReason;
    ASSERT_TRUE(Build(kCharacter, b, error)) << error.mReason;
    // One bundle and one .zna for each of the two clips. The fixed order matters, since other
    // tests take mFiles[0] as the bundle.
    ASSERT_EQ(a.mFiles.size(), 3u);
    EXPECT_EQ(a.mFiles[0].mName, "mini.bundle");
    EXPECT_EQ(a.mFiles[1].mName, "idle.zna");
    EXPECT_EQ(a.mFiles[2].mName, "skate.zna");
    for (std::size_t i = 0; i < a.mFiles.size(); ++i)
        EXPECT_EQ(a.mFiles[i].mBytes, b.mFiles[i].mBytes) << a.mFiles[i].mName;

    // The bundle is dumped back to text, one line searched per record, so the checks below need no
    // knowledge of the binary layout.
    std::string dump, why;
    ASSERT_TRUE(DumpBundle(a.mFiles[0].mBytes, dump, why)) << why;
    // Each record before those that refer to it, every one taken by the
    // runtime, and its GUID text back from the bytes the writer made of it.
    const std::vector<std::string> order = {"rig",         "map",     "discrete-track", "map", "discrete-track",
                                            "curve-track", "network", "anim-files"};
    // The search position only moves forward: after a kind is found it goes to the end of that
    // line, so the next kind must stand on a later line. The repeated names work this way too: the
    // first map and discrete-track are for idle, while the second pair and the curve-track are for
    // skate, whose Lean track has .kind curve.
    std::size_t at = 0;
    for (const std::string& kind : order) {
        at = dump.find(kind + " ", at);
        ASSERT_NE(at, std::string::npos) << kind << " missing or out of order in\n" << dump;
        at = dump.find('\n', at);
    }
    EXPECT_EQ(dump.find("refused"), std::string::npos) << dump;
    // The GUID and the id are worked out again from the kind and the character's name, so the dump
    // must show the same values that these two functions give, not merely well-formed ones.
    EXPECT_NE(dump.find(RecordGuid("rig", "mini")), std::string::npos) << dump;
    EXPECT_NE(dump.find(std::to_string(RecordId("network", "mini"))), std::string::npos) << dump;
}

// Each build starts the runtime afresh: nothing one build leaves behind may
// change the next one's bytes or its check.
TEST(QBundle, TheSkaterBuildsAgainInOneProcessToTheSameBytesAsThePackage)
{
    // The description comes from the source tree, while the bytes compared below come from the
    // packed data. A change to the description or the builder therefore needs the data packed
    // again before this test can pass.
    const std::string text = tooltest::CTemp::Read(QOR_DATA_SOURCE "/pak/skater/skater.qbundle");
    ASSERT_FALSE(text.empty());
    // Run 0 shows that a fresh build matches the package; runs 1 and 2 show that the builds before
    // them in this process left nothing that alters the result.
    for (int run = 0; run < 3; ++run) {
        TBuiltCharacter built;
        TDescError error;
        ASSERT_TRUE(Build(text, built, error)) << "run " << run << ": " << error.mLine << ": " << error.mReason;
        for (const TBuiltFile& f : built.mFiles)
            EXPECT_EQ(tooltest::CTemp::Read(QOR_DATA_DIR "/pak/skater/" + f.mName),
                      std::string(f.mBytes.begin(), f.mBytes.end()))
                << f.mName;
    }
}

// The runtime shares a record between bundles that give it the same id, so
// two characters' bundles may share none: a clip of one name in both (each
// character's "idle" moving its own bones) must keep its own map, else one
// character samples its clip through the other's map and shows channels its
// clip never wrote.
std::vector<std::uint32_t> RecordIds(const std::vector<std::uint8_t>& bundle)
{
    std::vector<std::uint32_t> ids;
    KX::UTILS::SimpleBundleReader reader(bundle.data(), std::uint32_t(bundle.size()));
    // The reader fills all of these for each record, but only the id is kept.
    std::uint32_t type = 0, id = 0, size = 0;
    const std::uint8_t* guid = nullptr;
    void* payload = nullptr;
    while (reader.readNextObject(type, id, guid, payload, size)) ids.push_back(id);
    // The loop ends the same way at the end of the bundle and at damage, so without this check a
    // broken bundle would pass with a short list of ids.
    EXPECT_FALSE(reader.isCorrupt());
    return ids;
}

TEST(QBundle, TwoCharactersShareNoRecordIdEvenForClipsOfOneName)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bundles;
    TDescError error;
    TBuiltCharacter mini, maxi;
    ASSERT_TRUE(Build(kCharacter, mini, error)) << error.mReason;
    // The inner call renames the character and the outer one moves idle's keys from hips to leg.
    // Both clips keep their names, so mini and maxi each have an idle and a skate, and idle moves
    // different bones in each.
    const std::string other =
        Replaced(Replaced(kCharacter, ".name mini", ".name maxi"), ".keys { .hips", ".keys { .leg");
    ASSERT_TRUE(Build(other, maxi, error)) << error.mLine << ": " << error.mReason;
    bundles.emplace_back("mini", mini.mFiles[0].mBytes);
    bundles.emplace_back("maxi", maxi.mFiles[0].mBytes);
    // The game's characters, as packaged.
    for (const char* name : {"skater", "player", "defender", "goalkeeper"}) {
        const std::string bytes = tooltest::CTemp::Read(QOR_DATA_DIR "/pak/skater/" + std::string(name) + ".bundle");
        ASSERT_FALSE(bytes.empty()) << name;
        bundles.emplace_back(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    // Maps each record id to the first bundle seen with it. emplace leaves an existing entry
    // alone, so if maxi brings an id that mini already holds, fresh is false, the stored name is
    // still "mini", and the check fails naming both. An id repeated within one bundle is let
    // through.
    std::map<std::uint32_t, std::string> owner;
    for (const auto& [name, bytes] : bundles) {
        const std::vector<std::uint32_t> ids = RecordIds(bytes);
        // Without a lower bound, a bundle that yields no ids would share none and pass unnoticed.
        EXPECT_GE(ids.size(), 4u) << name;
        for (std::uint32_t id : ids) {
            const auto [it, fresh] = owner.emplace(id, name);
            EXPECT_TRUE(fresh || it->second == name) << "record " << id << " in " << it->second << " and " << name;
        }
    }
}

// Each case spoils the good description in one respect and expects a refusal that names the cause
// and the line. Cases are written as replacements on kCharacter, so a change to that text can
// shift the expected lines or stop a pattern from matching.
TEST(QBundle, RefusesWrongNamesAndReferencesWithTheirLine)
{
    struct TCase {
        const char* mWhat;
        std::string mText;
        std::uint32_t mLine;
        // A part of the expected message. An empty string is found in any text, so the syntax case
        // accepts whatever reason the reader gives.
        const char* mReason;
    };
    const std::string k = kCharacter;
    const TCase cases[] = {
        {"syntax", Replaced(k, ".name leg .parent hips", ".name leg .parent hips ]"), 7, ""},
        {"unknown parent bone", Replaced(k, ".name leg .parent hips", ".name leg .parent knee"), 7, "parent"},
        {"keys of an unknown bone", Replaced(k, ".keys { .hips", ".keys { .neck"), 14, "unknown bone 'neck'"},
        {"key outside the clip", Replaced(k, "{ .time 1.0 .axis", "{ .time 1.5 .axis"), 14, "outside clip"},
        {"event outside the clip",
         Replaced(k, "{ .start 0.5 .duration 0.5 .user 2 }", "{ .start 0.8 .duration 0.5 .user 2 }"), 15,
         "outside clip"},
        {"unknown node type", Replaced(k, ".name Move .type blend2", ".name Move .type blend7"), 27, "unknown .type"},
        {"unknown clip", Replaced(k, ".parent Locomotion .clip idle", ".parent Locomotion .clip jump"), 26,
         "unknown .clip 'jump'"},
        {"unknown parent node",
         Replaced(k, ".name Straight .type clip .parent Move", ".name Straight .type clip .parent Mve"), 28,
         "unknown .parent 'Mve'"},
        {"cycle",
         Replaced(Replaced(k, ".name Turn .type mirror .parent Move", ".name Turn .type mirror .parent TurnClip"),
                  ".name TurnClip .type clip .parent Turn .clip skate", ".name TurnClip .type mirror .parent Turn"),
         29, "cycle"},
        {"unknown control input", Replaced(k, ".input Banking", ".input Bank"), 27, "unknown control .input"},
        {"transit outside the machine", Replaced(k, ".to Move .request Move", ".to Straight .request Move"), 0,
         "none of its other states"},
        {"unknown request", Replaced(k, ".to Move .request Move", ".to Move .request Jump"), 0,
         "unknown .request 'Jump'"},
        {"second top node", Replaced(k, "    ]\n}", "    { .name Extra .type clip .clip idle } ]\n}"), 31,
         "second top node"},
        {"blend2 of one child", Replaced(k, "{ .name Straight .type clip .parent Move .clip skate }", ""), 27,
         "exactly two children"},
        {"IK chain outside the rig",
         Replaced(k, "{ .name TurnClip .type clip .parent Turn .clip skate }",
                  "{ .name Foot .type lockfoot .parent Turn .ankle leg } { .name TurnClip .type clip .parent Foot "
                  ".clip skate }"),
         0, "leaves the rig"},
        {"IK of an unknown bone",
         Replaced(k, "{ .name TurnClip .type clip .parent Turn .clip skate }",
                  "{ .name Arm .type twoboneik .parent Turn .end hand } { .name TurnClip .type clip .parent Arm .clip "
                  "skate }"),
         0, "unknown .end bone 'hand'"},
        {"transit by time and by events",
         Replaced(k, ".to Move .request Move", ".to Move .request Move .duration 0.2 .events 1.0"), 0, "not both"},
        {"transit of no length", Replaced(k, ".to Move .request Move", ".to Move .request Move .duration 0.0"), 0,
         "needs a .duration"},
        {"transit named like a node",
         Replaced(k, ".to Move .request Move", ".to Move .request Move .duration 0.2 .name Straight"), 0,
         "takes the name"},
    };
    for (const TCase& c : cases) {
        // Fresh for each case, so that a line, a reason or files from an earlier case can't
        // satisfy the checks of this one.
        TBuiltCharacter out;
        TDescError error;
        EXPECT_FALSE(Build(c.mText, out, error)) << c.mWhat;
        // A refused build must hand out no files at all, so a caller has nothing half made to
        // write.
        EXPECT_TRUE(out.mFiles.empty()) << c.mWhat;
        if (c.mLine)
            EXPECT_EQ(error.mLine, c.mLine) << c.mWhat << ": " << error.mReason;
        else
            EXPECT_GT(error.mLine, 0u) << c.mWhat << ": " << error.mReason;
        EXPECT_NE(error.mReason.find(c.mReason), std::string::npos) << c.mWhat << ": " << error.mReason;
    }
}

TEST(QBundle, DumpRefusesBytesThatAreNoBundle)
{
    TBuiltCharacter built;
    TDescError error;
    ASSERT_TRUE(Build(kCharacter, built, error)) << error.mReason;
    std::vector<std::uint8_t> cut = built.mFiles[0].mBytes;
    // Takes the tail off a bundle that is otherwise good, so the damage shows only to a reader
    // that checks its bounds to the end. The subtraction is unsigned and relies on the bundle
    // holding at least 40 bytes.
    cut.resize(cut.size() - 40);
    // No bytes at all, too few to be a bundle, and a real one cut short. Each must be refused with
    // a reason, not just an empty dump.
    const std::vector<std::vector<std::uint8_t>> bad = {{}, {1, 2, 3}, cut};
    for (const auto& bytes : bad) {
        std::string out, why;
        EXPECT_FALSE(DumpBundle(bytes, out, why)) << bytes.size();
        EXPECT_FALSE(why.empty());
    }
}

// Runs the built program itself, and so covers what the in-process tests can't: arguments, exit
// codes, the error text and the files on disk. Status 0 is success, 1 is input it refuses, and 2
// is a wrong command line.
TEST(QBundle, ProgramWritesAllOrNothingAndAnswersItsExitCodes)
{
    tooltest::CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("mini.txt", kCharacter);
    // Only the bone name differs, so this description is still called mini and would write
    // mini.bundle if it were accepted. That is why the check after the refused run looks for that
    // name.
    dir.Put("bad.txt", Replaced(kCharacter, ".keys { .hips", ".keys { .neck"));
    const std::string desc = dir / "mini.txt", bad = dir / "bad.txt", out = dir / "out";
    auto run = [&](const std::vector<std::string>& args) { return tooltest::RunTool(QOR_QBUNDLE, args, dir); };

    EXPECT_EQ(run({"--help"}).mStatus, 0);
    EXPECT_EQ(run({}).mStatus, 2);
    // An unknown option is a usage error even when the description and output that follow it are
    // good.
    EXPECT_EQ(run({"--fast", desc, out}).mStatus, 2);

    // This run has to come before the good one: both use the same output directory, and files from
    // a successful run would make the check for a missing bundle fail.
    const tooltest::TRun refused = run({bad, out});
    EXPECT_EQ(refused.mStatus, 1);
    // The program puts the file name before the line, and the line is the same 14 that the
    // in-process case for an unknown bone expects.
    EXPECT_NE(refused.mErr.find("bad.txt:14: error:"), std::string::npos) << refused.mErr;
    EXPECT_FALSE(tooltest::CTemp::Exists(out + "/mini.bundle"));

    ASSERT_EQ(run({desc, out}).mStatus, 0);
    for (const char* f : {"/mini.bundle", "/idle.zna", "/skate.zna"})
        EXPECT_TRUE(tooltest::CTemp::Exists(out + f)) << f;
    EXPECT_EQ(dir.List("out").size(), 3u) << "no temporary file is left beside the outputs";
    const tooltest::TRun dump = run({"dump", out + "/mini.bundle"});
    EXPECT_EQ(dump.mStatus, 0) << dump.mErr;
    EXPECT_NE(dump.mOut.find("network"), std::string::npos);
    // The description exists and can be read but is no bundle, so the answer is 1 for refused
    // input, not 2 for wrong usage.
    EXPECT_EQ(run({"dump", desc}).mStatus, 1);
}

// The rig record keeps the bind pose the description gives, not the
// identity: in every character the data build packs, each bone stands at
// its described position under its described parent, turned by nothing
// (the notation gives bind positions only).
TEST(QBundle, ThePackedRigsKeepTheDescribedBindPoseNotTheIdentity)
{
    for (const char* name : {"skater", "player", "defender", "goalkeeper"}) {
        SCOPED_TRACE(name);
        const std::string bytes = tooltest::CTemp::Read(QOR_DATA_DIR "/pak/skater/" + std::string(name) + ".bundle");
        ASSERT_FALSE(bytes.empty());
        const tooltest::CLoadedBundle bundle(bytes);
        const KX::AnimRigDef* rig = bundle.Rig();
        ASSERT_NE(rig, nullptr);
        // The description is read again from its source and serves as the expected value, so the
        // test holds no bone positions of its own and follows edits to the data once it is packed
        // again.
        TBundleDesc desc;
        TDescError error;
        ASSERT_TRUE(ReadBundleDesc(
            tooltest::CTemp::Read(QOR_DATA_SOURCE "/pak/skater/" + std::string(name) + ".qbundle"), desc, error))
            << error.mReason;
        // This must stop the test for the character, as the loop below uses the rig's bone count
        // to index the described bones.
        ASSERT_EQ(rig->getNumBones(), desc.mBones.size());
        // The const is cast away only to reach the pose's buffer; the test reads it and writes
        // nothing.
        QVP::DataBuffer* bind = const_cast<KX::AnimRigDef*>(rig)->getBindPose()->getTransformBuffer();
        std::uint32_t placed = 0;
        for (std::uint32_t i = 0; i < rig->getNumBones(); ++i) {
            const TBoneDesc& b = desc.mBones[i];
            EXPECT_STREQ(rig->getBoneName(i), b.mName.c_str());
            // A negative parent in the description marks a bone without one, and the rig stores
            // that as kNoParent. Any other index must carry over unchanged, which holds only if
            // the rig keeps the described bone order.
            EXPECT_EQ(rig->getParentBoneIndex(i), b.mParent < 0 ? KX::AnimRigDef::kNoParent : std::uint32_t(b.mParent));
            const QVP::Vector3* p = bind->getChannel<QVP::Vector3>(QVP::DataBuffer::m_posQuatBufferPosElementIndex, i);
            const QVP::Quat* q = bind->getChannel<QVP::Quat>(QVP::DataBuffer::m_posQuatBufferQuatElementIndex, i);
            // Compared exactly, without a tolerance: the position is meant to be stored as read,
            // with no arithmetic on the way that could round it.
            EXPECT_EQ(p->x, b.mPos.x) << b.mName;
            EXPECT_EQ(p->y, b.mPos.y) << b.mName;
            EXPECT_EQ(p->z, b.mPos.z) << b.mName;
            EXPECT_TRUE(q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f) << b.mName;
            placed += (p->x != 0.0f || p->y != 0.0f || p->z != 0.0f) ? 1u : 0u;
        }
        // Guards against the comparison above passing on descriptions that hold hardly any
        // positions. The division is whole, so a rig of 17 bones needs at least 9 away from the
        // origin.
        EXPECT_GT(placed, rig->getNumBones() / 2) << "an identity bind pose would place no bone";
    }
}

// The skater the data build packs: its rig holds the frames the game
// attaches to under the root that carries the motion, and its network the
// nodes, requests and event tracks by the names the game uses.
TEST(QBundle, TheBuiltSkaterCarriesItsFramesNodesRequestsAndEvents)
{
    const std::string bytes = tooltest::CTemp::Read(QOR_DATA_DIR "/pak/skater/skater.bundle");
    ASSERT_FALSE(bytes.empty());
    const tooltest::CLoadedBundle bundle(bytes);
    const KX::AnimRigDef* rig = bundle.Rig();
    const KX::NetworkDef* net = bundle.Net();
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(net, nullptr);
    EXPECT_GE(rig->getNumBones(), 15u);
    EXPECT_LE(rig->getNumBones(), 20u);
    for (const char* frame : {"Head", "RightArm", "LeftArm", "RightLeg", "LeftLeg", "Hips", "Puck"}) {
        std::uint32_t bone = rig->getBoneIndexFromName(frame);
        // Also catches a name that isn't found, provided the lookup answers with an index past the
        // bones. It has to stop here, because the walk below starts from this index.
        ASSERT_LT(bone, rig->getNumBones()) << frame;
        // Bounds the climb to the root by the number of bones, so parents that form a loop end in
        // a failed check instead of a hang. In a chain like mini's, leg would go 2, 1, 0 and stop.
        std::uint32_t steps = 0;
        while (bone != 0 && steps++ < rig->getNumBones()) bone = rig->getParentBoneIndex(bone);
        EXPECT_EQ(bone, 0u) << frame << " does not hang below the root";
    }
    // Speed and Banking are looked up as nodes along with the states and blends, though mini's
    // description declares those names under .controls. Node ids are compared with a 16-bit
    // missing value, 0xFFFF, while the requests and tracks below use the 32-bit 0xFFFFFFFF; mixing
    // them up would let a missing name pass.
    for (const char* node : {"Locomotion", "Idle", "Move", "Strides", "Speed", "Banking"})
        EXPECT_NE(net->getNodeIDFromNodeName(node), 0xFFFF) << node;
    for (const char* request : {"Idle", "Move"})
        EXPECT_NE(net->getRequestIDFromRequestName(request), 0xFFFFFFFFu) << request;
    // Tracks are found through the network's event name table, so this shows that the names
    // reached the network as well as the track records.
    for (const char* track : {"Footsteps", "Sounds"})
        EXPECT_NE(net->getEventNameTable()->getIDForString(track), 0xFFFFFFFFu) << track;
}
