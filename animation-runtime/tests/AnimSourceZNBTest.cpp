/*
 * Checks how a keyframe clip stored as one block of bytes is laid out, located and sampled into
 * poses. The clip tests build bytes with writer helpers, place them in an AlignedBlock, view its
 * start as the clip header and call locate() with the block's size; sampling follows only once
 * that has succeeded. Expected poses are worked out again here from the curves that fed the
 * writer, so the tolerances stand for quantisation and fast-maths error. A map sends clip channels
 * to rig channels, and a rig, when given, turns character-space rotations into local ones. Other
 * tests call the layout, knot search, bit reader and trigonometry directly.
 */
#include "KxClipFixtures.h"
#include "KxZnbWriter.h"

#include "kxAnimSourceZNB.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>

namespace anim_source_znb_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::PoseBuffer;
using QVP::Quat;
using QVP::Vector3;
using namespace kxtest::znb;

using kxtest::nlerp;

TEST(KxAnimSourceZNB, RecordSizes)
{
    // The tests view stored bytes directly as these structs, so a padding byte or a reordered
    // field would shift everything after it. The 9-byte record shows that arrays of it leave the
    // next block off a 4-byte boundary.
    struct Row {
        const char* record;
        size_t size, expected;
    } rows[] = {
        {"clip header", sizeof(KX::AnimSourceZNB), 52},
        {"section info", sizeof(KX::AnimSectionInfoZNB), 8},
        {"channel-set record", sizeof(KX::ChannelSetInfoZNB), 80},
        {"section header", sizeof(KX::AnimSectionZNB), 156},
        {"quantisation range", sizeof(KX::QuantisationInfoZNB), 24},
        {"per-channel quantisation data", sizeof(KX::QuantisationDataZNB), 9},
        {"trajectory record", sizeof(KX::TrajectorySourceZNB), 80},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.size, r.expected) << r.record;
}

TEST(KxAnimSourceZNB, BlocksFollowInTheirOrderAndAlignment)
{
    // Every group present, with counts and strides that leave blocks off a
    // 4-byte boundary: a 4-aligned block rounds up, a direct one does not.
    alignas(16) KX::AnimSectionZNB s{};
    s.m_numFrames = 5;
    s.m_numSampledPos = 2;
    s.m_numSampledQuat = 1;
    s.m_numKnots = 3;
    s.m_numSplinePos = 1;
    s.m_numSplineQuat = 2;
    s.m_sampledPosStride = 7;
    s.m_sampledQuatStride = 5;
    s.m_splinePosStride = 6;
    s.m_splineQuatSignStride = 1;
    s.m_splineQuatKeyStride = 12;
    s.m_splineQuatTangentStride = 3;
    s.m_numSampledPosRanges = 1;
    s.m_numSampledQuatRanges = 2;
    s.m_numSplinePosRanges = 1;
    s.m_numSplineQuatKeyRanges = 1;
    s.m_numSplineQuatTangentRanges = 1;
    using B = KX::AnimSectionZNB;
    // Each offset is the previous block's end, rounded up to 4 unless the block follows directly.
    // The header ends at 156; one 24-byte range ends at 180; two 9-byte data records follow
    // directly and end at 198, so the keys start at 200. Five frames of 7 bytes end at 235, which
    // puts the next ranges at 236. With 3 knots, the control points take (3 * 3 - 2) * 6 = 42
    // bytes and the tangents 2 * (3 - 1) * 3 = 12.
    struct Row {
        const char* block;
        int index;
        uint32_t at, size;
    } rows[] = {
        {"sampled position ranges", B::kSampledPosRanges, 156, 24},
        {"sampled position data, directly", B::kSampledPosData, 180, 18},
        {"sampled position keys, F x stride", B::kSampledPosKeys, 200, 35},
        {"sampled rotation ranges", B::kSampledQuatRanges, 236, 48},
        {"sampled rotation data", B::kSampledQuatData, 284, 9},
        {"sampled rotation keys", B::kSampledQuatKeys, 296, 25},
        {"knots", B::kKnots, 324, 6},
        {"spline position ranges", B::kSplinePosRanges, 332, 24},
        {"spline position data", B::kSplinePosData, 356, 9},
        {"spline control points, 3K - 2", B::kSplinePosKeys, 368, 42},
        {"spline rotation key ranges", B::kSplineQuatKeyRanges, 412, 24},
        {"spline rotation key data", B::kSplineQuatKeyData, 436, 18},
        {"sign flags, K records", B::kSplineQuatSigns, 456, 3},
        {"spline rotation keys", B::kSplineQuatKeys, 460, 36},
        {"tangent ranges", B::kSplineQuatTangentRanges, 496, 24},
        {"tangent data", B::kSplineQuatTangentData, 520, 18},
        {"tangents, 2 (K - 1) records", B::kSplineQuatTangents, 540, 12},
    };
    const B::Layout l = s.layout();
    for (const Row& r : rows) {
        EXPECT_EQ(l.at[r.index], r.at) << r.block;
        EXPECT_EQ(l.size[r.index], r.size) << r.block;
    }
    EXPECT_EQ(l.end, 552u);

    // A group of no channels takes no bytes and has no blocks.
    s.m_numSampledPos = 0;
    // An offset of 0 can stand for "no block" because the header occupies that place. The rotation
    // group moves up to 156, directly behind the header, so nothing is reserved for the missing
    // group.
    const B::Layout noPos = s.layout();
    EXPECT_EQ(noPos.at[B::kSampledPosRanges], 0u);
    EXPECT_EQ(noPos.at[B::kSampledPosKeys], 0u);
    EXPECT_EQ(noPos.at[B::kSampledQuatRanges], 156u);
}

TEST(KxAnimSourceZNB, DecodesEveryChannelKindIntoLocalSpace)
{
    const std::vector<uint8_t> stored = writeZNB();
    AlignedBlock clip(stored.data(), stored.size());
    auto* znb = reinterpret_cast<KX::AnimSourceZNB*>(clip.data());
    // An assertion rather than an expectation, since the sampling below reads through what
    // locate() has set up.
    ASSERT_TRUE(znb->locate(uint32_t(stored.size())));
    AlignedBlock rb = chainRig(), mb = znbMap();
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());

    // The times cover a stored frame, a point between frames, the middle knot at frame 10, both
    // spline segments and the last frame. At frame 20 there is no later frame to blend with, so f1
    // below is held at the last one.
    struct Sample {
        uint32_t frame;
        float t;
    } samples[] = {{0, 0}, {3, 0}, {3, 0.5f}, {10, 0}, {14, 0.25f}, {19, 0.9f}, {20, 0}};
    for (const Sample& s : samples) {
        const float time = (float(s.frame) + s.t) / kFps;
        PoseBuffer out(4);
        EXPECT_TRUE(znb->animComputeAtTime(time, rig, map, 0, nullptr, out.buffer, nullptr));
        const uint32_t f1 = std::min(s.frame + 1, kFrames - 1);
        const float s0 = float(s.frame) / kFps, s1 = float(f1) / kFps;
        // Sampled channel: linear positions, normalised-linear rotations.
        const Vector3 a = sampledPos(s0), b = sampledPos(s1);
        EXPECT_LE(kxtest::posDistance(
                      out.pos(1), Vector3(a.x + s.t * (b.x - a.x), a.y + s.t * (b.y - a.y), a.z + s.t * (b.z - a.z))),
                  2e-3f)
            << time;
        // Serves twice: as bone 1's own expected rotation, and as the parent rotation that must be
        // divided out of bone 2's stored one below.
        const Quat world1 = nlerp(sampledRot(s0), sampledRot(s1), s.t);
        EXPECT_LE(kxtest::quatDistance(out.quat(1), world1), 1e-3f) << time;
        // Spline rotation with zero tangents: the slerp of its knots by
        // 3u² − 2u³; stored in character space, handed out local to bone 1.
        const uint32_t c = s.frame >= 10 ? 1 : 0;
        // Position within the 10-frame segment, from 0 to 1. Frame 20 stays in segment 1 with u =
        // 1, because no segment starts at the last knot. The easing 3u² − 2u³ gives 0.15625 at u =
        // 0.25 and 0.5 at u = 0.5.
        const float u = (float(s.frame) - kKnots[c] + s.t) / 10.0f;
        const Quat world2 = kxtest::exactSlerp(kSplineRot[c], kSplineRot[c + 1], 3 * u * u - 2 * u * u * u);
        EXPECT_LE(kxtest::quatDistance(out.quat(2), conj(world1) * world2), 3e-3f) << time;
        EXPECT_LE(kxtest::posDistance(out.pos(2), kStillPos), 1e-6f) << time;
        // Spline position: the Bezier of its segment.
        const float iu = 1 - u;
        // Cubic Bernstein weights, which sum to 1: at u = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
        // Neighbouring segments share the knot between them, hence 3K - 2 control points for K
        // knots.
        const float w[4] = {iu * iu * iu, 3 * u * iu * iu, 3 * u * u * iu, u * u * u};
        const Vector3 p[4] = {kSplineKeys[c], kTangent1[c], kTangent2[c], kSplineKeys[c + 1]};
        Vector3 bez(0, 0, 0);
        for (int k = 0; k < 4; ++k) {
            bez.x += w[k] * p[k].x;
            bez.y += w[k] * p[k].y;
            bez.z += w[k] * p[k].z;
        }
        EXPECT_LE(kxtest::posDistance(out.pos(3), bez), 1e-4f) << time;
        EXPECT_LE(kxtest::quatDistance(out.quat(3), kStillRot), 1e-5f) << time;
        EXPECT_TRUE(out.buffer->isFull());
    }
}

TEST(KxAnimSourceZNB, SectionBoundariesPickTheLaterSection)
{
    // The fixture's section again as a second section from frame 20, with
    // new info and reference arrays at the end of the block.
    std::vector<uint8_t> bytes = writeZNB();
    // The single info record follows the 52-byte header: first frame at 52, section size at 56.
    // The section's offset is stored after it, at 60.
    uint32_t sec, secSize;
    std::memcpy(&sec, bytes.data() + 60, 4);
    std::memcpy(&secSize, bytes.data() + 56, 4);
    // Rounds up to the next multiple of 128 so that the copied section starts on such a boundary:
    // 1000 bytes would become 1024.
    bytes.resize((bytes.size() + 127) / 128 * 128);
    const uint32_t sec2 = uint32_t(bytes.size());
    bytes.insert(bytes.end(), bytes.begin() + sec, bytes.begin() + sec + secSize);
    const uint16_t start2 = 20;
    // The first frame is stored twice, here in the section's own header and again in the info
    // array below, so both copies have to say 20.
    std::memcpy(bytes.data() + sec2 + 4, &start2, 2);
    const uint32_t arrays = uint32_t((bytes.size() + 3) / 4 * 4);
    // Room for two 8-byte info records and two 4-byte section offsets. The old arrays hold one
    // entry each and cannot grow in place, so the clip header is pointed at these new ones.
    bytes.resize(arrays + 24);
    const uint32_t infos[4] = {0, secSize, 20, secSize}, refs[2] = {sec, sec2}, two = 2, infoAt = arrays,
                   refAt = arrays + 16;
    std::memcpy(bytes.data() + arrays, infos, 16);
    std::memcpy(bytes.data() + arrays + 16, refs, 8);
    std::memcpy(bytes.data() + 28, &two, 4);
    std::memcpy(bytes.data() + 32, &infoAt, 4);
    std::memcpy(bytes.data() + 40, &refAt, 4);
    AlignedBlock clip(bytes.data(), bytes.size());
    auto* znb = reinterpret_cast<KX::AnimSourceZNB*>(clip.data());
    ASSERT_TRUE(znb->locate(uint32_t(bytes.size())));
    // Frame 20 is the last frame of the first section and the first of the second, so either could
    // supply it; the later one must win. Frames past the end stay in the last section.
    EXPECT_EQ(znb->findSectionIndexFromFrameIndex(19), 0u);
    EXPECT_EQ(znb->findSectionIndexFromFrameIndex(20), 1u);
    EXPECT_EQ(znb->findSectionIndexFromFrameIndex(400), 1u);
    AlignedBlock rb = chainRig(), mb = znbMap();
    PoseBuffer last(4), next(4), first(4);
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());
    EXPECT_TRUE(znb->animComputeAtTime(19.0f / kFps, rig, map, 0, nullptr, last.buffer, nullptr));
    EXPECT_TRUE(znb->animComputeAtTime(20.0f / kFps, rig, map, 0, nullptr, next.buffer, nullptr));
    EXPECT_TRUE(znb->animComputeAtTime(0.0f, rig, map, 0, nullptr, first.buffer, nullptr));
    // Frame 20 is the second section's first frame: the fixture's frame 0.
    EXPECT_LE(kxtest::posDistance(next.pos(1), first.pos(1)), 1e-6f);
    EXPECT_LE(kxtest::posDistance(last.pos(1), sampledPos(19.0f / kFps)), 2e-3f);
}

TEST(KxAnimSourceZNB, KnotSearchEndsForEveryInput)
{
    // The result is the last interval whose first knot is not after the frame, held within 0 to
    // count - 2. Frame 19 gives 1 because 10 <= 19 < 20; frame 4 lies before all knots and gives
    // 0; frames 40 and 1000 give 2, since interval 3 would need a fifth knot.
    const uint16_t knots[] = {5, 10, 20, 40};
    struct Case {
        uint32_t frame, interval;
    } cases[] = {{0, 0}, {4, 0}, {5, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 2}, {1000, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(KX::knotInterval(4, knots, c.frame), c.interval) << c.frame;
    // Unsorted knots have no right answer, but the search must still end and return at most 3, so
    // that reading knot i + 1 stays inside the five entries.
    const uint16_t unordered[] = {30, 2, 50, 1, 7};
    for (uint32_t f = 0; f < 60; ++f)
        EXPECT_LE(KX::knotInterval(5, unordered, f), 3u);
    // With one knot, count - 2 would fall below zero, so this case has to yield 0.
    EXPECT_EQ(KX::knotInterval(1, knots, 7), 0u);
}

TEST(KxAnimSourceZNB, BitFieldsAndPolynomials)
{
    // Fields least significant bit first, across bytes; the window stops
    // at the stream's end.
    const uint8_t stream[] = {0xB4, 0x5A, 0xFF};
    EXPECT_EQ(KX::readBitField(stream, 3, 0, 4), 0x4u);
    // Crosses a byte: the high four bits of 0xB4 give the low digit B, and the low four bits of
    // 0x5A give the high digit A.
    EXPECT_EQ(KX::readBitField(stream, 3, 4, 8), 0xABu);
    EXPECT_EQ(KX::readBitField(stream, 3, 0, 0), 0u);
    // Only 4 of the 16 requested bits exist in a 24-bit stream; they are ones, and the missing
    // ones count as zeros.
    EXPECT_EQ(KX::readBitField(stream, 3, 20, 16), 0xFu) << "bits past the end read as 0";
    // Runs past 2π, about 6.28, so the wrap into a second turn is covered too.
    for (float x = 0.0f; x < 7.0f; x += 0.01f) {
        float s, c;
        KX::fastSinCos(x, s, c);
        EXPECT_NEAR(s, std::sin(x), 3e-4f) << x; // the polynomials' own error
        EXPECT_NEAR(c, std::cos(x), 3e-4f) << x;
    }
    // Stops short of ±π, where the angle jumps from one sign to the other and a tiny error would
    // look like a full turn.
    for (float a = -3.1f; a < 3.1f; a += 0.01f)
        EXPECT_NEAR(KX::fastAtan2(std::sin(a), std::cos(a)), a, 2e-3f) << a;
    EXPECT_EQ(KX::fastAtan2(0.0f, 0.0f), 0.0f);
}

TEST(KxAnimSourceZNB, LocateRefusesDamagedSectionsAndLeavesThemUnchanged)
{
    const std::vector<uint8_t> good = writeZNB();
    uint32_t sec;
    std::memcpy(&sec, good.data() + 60, 4);
    // Each case overwrites `width` bytes at `at` in a fresh copy of a good clip. Offsets from sec
    // + 156 pass the section header, and a further 24 passes the one position range, arriving at
    // the first 9-byte data record: its byte 0 is a bit width and its byte 6 a range index. With
    // one range, index 1 is already out of bounds.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
    } cases[] = {
        {"no sections", 28, 0, 4},
        {"a bit width of 17", sec + 156 + 24, 17, 1},
        {"a range index past the ranges", sec + 156 + 24 + 6, 1, 1},
        {"too few bytes per frame", sec + 18, 1, 2},
        {"frames past the section", sec + 6, 0xFFFF, 2},
        {"one knot for a spline", sec + 12, 1, 2},
        {"too many channels", sec + 8, 2000, 2},
        {"too few sign bytes", sec + 24, 0, 2},
        {"section outside", 60, uint32_t(good.size()), 4},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + d.at, &d.value, size_t(d.width));
        AlignedBlock b(bytes.data(), bytes.size());
        auto* z = reinterpret_cast<KX::AnimSourceZNB*>(b.data());
        EXPECT_FALSE(z->locate(uint32_t(bytes.size()))) << d.what;
        // Refusal is all or nothing: the checks must be complete before locate() writes anything,
        // or a rejected block would be left half converted.
        EXPECT_EQ(std::memcmp(b.data(), bytes.data(), bytes.size()), 0) << d.what;
    }
}

TEST(KxAnimSourceZNB, MapEntriesOfBoneZeroAndUnknownChannelsAreSafe)
{
    const std::vector<uint8_t> stored = writeZNB();
    AlignedBlock clip(stored.data(), stored.size());
    auto* znb = reinterpret_cast<KX::AnimSourceZNB*>(clip.data());
    ASSERT_TRUE(znb->locate(uint32_t(stored.size())));
    AlignedBlock rb = chainRig();
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    // Rig channel 0 (no parent) driven by the sampled rotation; a pair that
    // names compressed channel 5 of a kind with one channel; rig channel 9
    // past a buffer of 4.
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(3, 16);
    AlignedBlock mb(nullptr, f.size);
    QVP::Memory::Resource r{mb.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, 3, 16);
    ASSERT_TRUE(m->setEntry(0, 0, 0));
    ASSERT_TRUE(m->setEntry(1, 9, 1));
    ASSERT_TRUE(m->setEntry(2, 2, 2));
    const uint16_t rigs[] = {0, 9, 2}, comps[] = {0, 0, 5};
    // Repeats the same pairs in each of the three tables for positions and for rotations, so an
    // out-of-range channel is met whichever table the decoder walks.
    for (int t = 0; t < 3; ++t) {
        ASSERT_TRUE(m->addCompToRigMapTablePos(3, rigs, comps));
        ASSERT_TRUE(m->addCompToRigMapTableQuat(3, rigs, comps));
    }
    PoseBuffer out(4);
    EXPECT_TRUE(znb->animComputeAtTime(0.4f, rig, m, 0, nullptr, out.buffer, nullptr));
    // Bone 0 keeps its stored rotation: nothing above it to take it out of.
    EXPECT_LE(kxtest::quatDistance(out.quat(0), Quat::identity()), 1e-6f)
        << "the channel-set record names rig channel 0 as the stored root";
    EXPECT_FALSE(out.buffer->isFull());
    EXPECT_TRUE(out.buffer->hasChannel(0));
    EXPECT_FALSE(out.buffer->hasChannel(2)) << "channel 5 is not the clip's: nothing fills rig channel 2";
}

TEST(KxAnimSourceZNB, TrajectoryIsLocatedWithItsClipAndSampled)
{
    std::vector<uint8_t> bytes = writeZNB();
    appendTrajectory(bytes, kFrames, kFps, kxtest::trajectoryPos, kxtest::trajectoryQuat);
    AlignedBlock clip(bytes.data(), bytes.size());
    auto* znb = reinterpret_cast<KX::AnimSourceZNB*>(clip.data());
    ASSERT_TRUE(znb->locate(uint32_t(bytes.size())));
    const KX::TrajectorySourceBase* t = znb->animGetTrajectorySourceData();
    ASSERT_NE(t, nullptr);
    struct Case {
        float frame, want;
    } cases[] = {{0, 0}, {7.5f, 7.5f}, {20, 20}, {19.25f, 19.25f}, {400, 20}};
    for (const Case& c : cases) {
        Quat q;
        Vector3 p;
        ASSERT_TRUE(t->computeTrajectoryTransformAtTime(c.frame / kFps, q, p));
        // Starts at most at the second last frame so that f0 + 1 exists. For the last frame, 20,
        // this gives f0 = 19 and u = 1 rather than a key past the end.
        const float f0 = std::min(std::floor(c.want), float(kFrames - 2)), u = c.want - f0;
        const Vector3 a = kxtest::trajectoryPos(f0 / kFps), b = kxtest::trajectoryPos((f0 + 1) / kFps);
        EXPECT_LE(kxtest::posDistance(p, Vector3(a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z))),
                  2e-3f)
            << c.frame;
        EXPECT_LE(kxtest::quatDistance(
                      q, nlerp(kxtest::trajectoryQuat(f0 / kFps), kxtest::trajectoryQuat((f0 + 1) / kFps), u)),
                  1e-3f)
            << c.frame;
    }
    // The last frame gives the last keys exactly: frame F - 2 at 1.
    Quat qLast, qEnd;
    Vector3 pLast, pEnd;
    ASSERT_TRUE(t->computeTrajectoryTransformAtTime(float(kFrames - 1) / kFps, qLast, pLast));
    ASSERT_TRUE(t->computeTrajectoryTransformAtTime(100.0f, qEnd, pEnd));
    // Compares 12 bytes, which are x, y and z; w is left out. A time far past the end must match
    // the last frame bit for bit.
    EXPECT_EQ(std::memcmp(&pLast, &pEnd, 12), 0);

    // Both kinds unchanging: the stored transform at every time, no keys.
    const uint32_t at = uint32_t(reinterpret_cast<const uint8_t*>(t) - clip.data());
    // Ends the block right after the 80-byte trajectory record. With both kind bytes set to 0
    // there are no keys to read, so locate() must not ask for any.
    std::vector<uint8_t> still(bytes.begin(), bytes.begin() + at + 80);
    still[at + 22] = still[at + 23] = 0;
    // Three position floats, then a unit quaternion, as 0.6² + 0.8² = 1.
    const float stored[7] = {1, 2, 3, 0, 0.6f, 0, 0.8f};
    std::memcpy(still.data() + at + 24, stored, 12);
    std::memcpy(still.data() + at + 48, stored + 3, 16);
    AlignedBlock sb(still.data(), still.size());
    auto* s = reinterpret_cast<KX::AnimSourceZNB*>(sb.data());
    ASSERT_TRUE(s->locate(uint32_t(still.size())));
    Quat q;
    // Starts at 9 in every component so that the check of w shows the call writes it.
    Vector3 p(9, 9, 9, 9);
    ASSERT_TRUE(s->animGetTrajectorySourceData()->computeTrajectoryTransformAtTime(0.37f, q, p));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.w, 0.0f);
    EXPECT_EQ(q.y, 0.6f);

    // Keys past the block, or an unknown kind, refuse the clip untouched.
    for (const auto& [offset, value] : {std::pair<size_t, uint8_t>{at + 20, 200}, {at + 22, 2}}) {
        std::vector<uint8_t> bad = bytes;
        bad[offset] = value;
        AlignedBlock bb(bad.data(), bad.size());
        EXPECT_FALSE(reinterpret_cast<KX::AnimSourceZNB*>(bb.data())->locate(uint32_t(bad.size())));
        EXPECT_EQ(std::memcmp(bb.data(), bad.data(), bad.size()), 0);
    }
}

} // namespace

namespace {

TEST(KxAnimSourceZNB, AnalyticCurvesSampleWithinTheQuantisationBound)
{
    // Three bones of the analytic curves, all channels sampled, in sections
    // of 16 frames; without a rig the stored rotations come back as they are.
    constexpr float fps = 30.0f;
    // 61 frames in steps of 16 start sections at 0, 16, 32 and 48, which is why four are expected
    // below.
    constexpr uint32_t frames = 61, bones = 3;
    kxtest::znb::SampledSpec spec;
    spec.channels = bones;
    spec.frames = frames;
    spec.fps = fps;
    spec.framesPerSection = 16;
    spec.pos = kxtest::curvePos;
    spec.quat = kxtest::curveQuat;
    const kxtest::znb::SampledClip written = kxtest::znb::writeSampledZNB(spec);
    // Guards the test itself: the tolerances are built from these bounds, so a coarse encoding
    // would let wrong poses pass.
    ASSERT_LT(written.posErrorBound, 1e-3f);
    ASSERT_LT(written.quatErrorBound, 1e-4f);
    AlignedBlock clip(written.bytes.data(), written.bytes.size());
    auto* znb = reinterpret_cast<KX::AnimSourceZNB*>(clip.data());
    ASSERT_TRUE(znb->locate(uint32_t(written.bytes.size())));
    EXPECT_EQ(znb->m_numSections, 4u);
    std::vector<uint16_t> all(bones);
    for (uint16_t b = 0; b < bones; ++b)
        all[b] = b;
    // Clip channel c goes to rig channel c + 1, leaving rig channel 0 unmapped; the checks below
    // read c + 1 for that reason.
    AlignedBlock mb = kxtest::buildClipMap(bones + 1, bones, {{}, all}, {{}, all});
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());

    const float posTol = written.posErrorBound + 1e-5f;
    const float quatTol = written.quatErrorBound + 1e-5f;
    // Frame 15.9 blends frame 15 with frame 16, where the next section begins, so it fails if the
    // interval across a boundary is lost.
    struct Sample {
        const char* what;
        uint32_t frame;
        float t;
    } samples[] = {
        {"start", 0, 0.0f},
        {"a key", 7, 0.0f},
        {"between keys", 7, 0.37f},
        {"section start", 16, 0.0f},
        {"before a section", 15, 0.9f},
        {"section 3 start", 48, 0.0f},
        {"last interval", 59, 0.5f},
        {"last frame", 60, 0.0f},
    };
    for (const Sample& smp : samples) {
        PoseBuffer out(bones + 1);
        EXPECT_TRUE(
            znb->animComputeAtTime((float(smp.frame) + smp.t) / fps, nullptr, map, 0, nullptr, out.buffer, nullptr));
        const uint32_t f1 = std::min(smp.frame + 1, frames - 1);
        const float s0 = float(smp.frame) / fps, s1 = float(f1) / fps;
        for (uint32_t c = 0; c < bones; ++c) {
            const Vector3 a = kxtest::curvePos(c, s0), b = kxtest::curvePos(c, s1);
            const Vector3 want(a.x + smp.t * (b.x - a.x), a.y + smp.t * (b.y - a.y), a.z + smp.t * (b.z - a.z));
            EXPECT_LE(kxtest::posDistance(out.pos(c + 1), want), posTol) << smp.what << " bone " << c;
            EXPECT_LE(
                kxtest::quatDistance(out.quat(c + 1), nlerp(kxtest::curveQuat(c, s0), kxtest::curveQuat(c, s1), smp.t)),
                quatTol)
                << smp.what << " bone " << c;
            EXPECT_EQ(out.pos(c + 1).w, 0.0f);
        }
    }
}

} // namespace

} // namespace anim_source_znb_test
