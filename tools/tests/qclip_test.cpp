// qclip as a user runs it: a transform table encoded into a zna clip that
// the animation runtime locates and samples, tables it must refuse with the
// line at fault, and command lines it does not understand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "QVBuffer.h"
#include "ToolRunner.h"
#include "kxAnimSourceZNA.h"
#include "kxRigToAnimMap.h"

using namespace tooltest;

namespace {

// Both tests run the qclip binary as a separate process, its files in a scratch directory. The
// first builds its table from formulas, so each value sampled from the encoded clip can be checked
// against the same formula. The second feeds small tables with one fault each, then bad argument
// lists. Exit status tells the outcomes apart: 0 for a clip written, 1 for a table refused, 2 for
// a command line refused.
const std::string kQclip = QOR_QCLIP;

// Two channels over 11 frames at 10 fps: channel 0 still, channel 1 sliding
// along x and turning about z; with root motion.
std::string table()
{
    std::ostringstream s;
    s << "# a small clip\nfps 10\nchannels 2\nframes 11\ntrajectory\n";
    for (int f = 0; f <= 10; ++f) {
        const double a = 0.1 * f;
        s << "0 1 0  0 0 0 1\n";
        // A row is a translation, then a quaternion as x y z w, which takes the half angle. Frame
        // 10 has x = 5 and a turn of 1 rad.
        s << 0.5 * f << " 0 0  0 0 " << std::sin(a / 2) << " " << std::cos(a / 2) << "\n";
    }
    // Trajectory rows follow the channel rows of all frames, one per frame.
    for (int f = 0; f <= 10; ++f) s << 0.1 * f << " 0 0  0 0 0 1\n";
    return s.str();
}

TEST(Qclip, EncodesATableThatTheRuntimeSamples)
{
    CTemp temp;
    ASSERT_TRUE(temp.Ok());
    temp.Put("walk.txt", table());
    const TRun run = RunTool(kQclip, {"--frames-per-section", "4", temp / "walk.txt", temp / "walk.zna"}, temp);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    const std::string bytes = temp.Get("walk.zna");
    ASSERT_GT(bytes.size(), 52u);

    void* block = nullptr;
    // The clip is used in place, so its bytes move to an aligned block, which has to outlive every
    // use of clip.
    ASSERT_EQ(posix_memalign(&block, 128, bytes.size()), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    auto* clip = static_cast<KX::AnimSourceZNA*>(block);
    ASSERT_TRUE(clip->locate(uint32_t(bytes.size())));
    EXPECT_FLOAT_EQ(clip->animGetDuration(), 1.0f);
    // 11 frames at 4 per section round up to 3 sections; the 10 steps between them at 10 fps last
    // 1 second.
    EXPECT_EQ(clip->m_numSections, 3u);

    // Rig channel c + 1 from animation channel c: channel 0 is unchanging in
    // both kinds, channel 1 sampled in both.
    alignas(16) static uint8_t mapBytes[1024];
    QVP::Memory::Resource r{mapBytes, KX::RigToAnimMap::getMemoryRequirements(2, 3)};
    KX::RigToAnimMap* map = KX::RigToAnimMap::init(r, 2, 3);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->setEntry(0, 1, 0));
    ASSERT_TRUE(map->setEntry(1, 2, 1));
    // Each channel is the only one of its sort, unchanging or sampled, so both have index 0 within
    // their own table.
    const uint16_t rig0[] = {1}, rig1[] = {2}, comp[] = {0};
    ASSERT_TRUE(map->addCompToRigMapTablePos(1, rig0, comp));
    ASSERT_TRUE(map->addCompToRigMapTablePos(1, rig1, comp));
    ASSERT_TRUE(map->addCompToRigMapTableQuat(1, rig0, comp));
    ASSERT_TRUE(map->addCompToRigMapTableQuat(1, rig1, comp));
    alignas(128) static uint8_t poseBytes[2048];
    const QVP::Memory::Format pf = QVP::DataBuffer::getPosQuatMemoryRequirements(3);
    ASSERT_LE(pf.size, sizeof(poseBytes));
    QVP::DataBuffer* pose = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{poseBytes, pf}, 3);
    ASSERT_NE(pose, nullptr);
    // 0.55 s is frame 5.5, so the runtime has to blend frames 5 and 6: x = 0.5 * 5.5 = 2.75.
    EXPECT_TRUE(clip->animComputeAtTime(0.55f, nullptr, map, 0, nullptr, pose, nullptr));
    const auto* pos = static_cast<const QVP::Vector3*>(pose->getElementData(0));
    const auto* quat = static_cast<const QVP::Quat*>(pose->getElementData(1));
    EXPECT_NEAR(pos[1].y, 1.0f, 1e-4f);
    EXPECT_NEAR(pos[2].x, 2.75f, 3e-3f);
    EXPECT_NEAR(quat[2].z, std::sin(0.55f / 2), 2e-3f); // 0.55 rad about z
    QVP::Quat q;
    QVP::Vector3 p;
    // The clip's very end is a valid time and gives the last row, 0.1 * 10 = 1.
    ASSERT_TRUE(clip->animGetTrajectorySourceData()->computeTrajectoryTransformAtTime(1.0f, q, p));
    EXPECT_NEAR(p.x, 1.0f, 1e-3f);
    std::free(block);
}

TEST(Qclip, RefusesBadTablesAndCommandLines)
{
    CTemp temp;
    ASSERT_TRUE(temp.Ok());
    struct Case {
        const char* what;
        const char* table;
        const char* message;
    } cases[] = {
        {"unknown header", "fps 30\nspeed 2\n", "line 2: unknown header"},
        {"too few frames", "fps 30\nchannels 1\nframes 1\n", "line 3: frames needs"},
        {"a short transform", "fps 30\nchannels 1\nframes 2\n0 0 0 0 0 0 1\n1 2 3\n", "line 5: a transform"},
        {"a zero quaternion", "fps 30\nchannels 1\nframes 2\n0 0 0 0 0 0 0\n", "line 4: a quaternion of zero"},
        {"too few lines", "fps 30\nchannels 1\nframes 3\n0 0 0 0 0 0 1\n", "1 transforms, 3 expected"},
        {"a header after transforms", "fps 30\nchannels 1\nframes 2\n0 0 0 0 0 0 1\ntrajectory\n", "line 5: header"},
    };
    for (const Case& c : cases) {
        temp.Put("bad.txt", c.table);
        const TRun run = RunTool(kQclip, {temp / "bad.txt", temp / "bad.zna"}, temp);
        EXPECT_EQ(run.mStatus, 1) << c.what;
        EXPECT_NE(run.mErr.find(c.message), std::string::npos) << c.what << ": " << run.mErr;
        // A refused table must leave no output behind. The cases share one output path, so a file
        // left by one would fail the later ones too.
        EXPECT_FALSE(CTemp::Exists(temp / "bad.zna")) << c.what;
    }
    // The table alone, with no output path, is a usage error.
    EXPECT_EQ(RunTool(kQclip, {temp / "bad.txt"}, temp).mStatus, 2);
    EXPECT_EQ(RunTool(kQclip, {"--frames-per-section", "0", "a", "b"}, temp).mStatus, 2);
    EXPECT_EQ(RunTool(kQclip, {"--bogus", "a", "b"}, temp).mStatus, 2);
}

} // namespace
