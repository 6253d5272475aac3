/*
 * Encodes known or random motion into ZNA clips, locates them in memory and compares what the
 * runtime decodes with an independent expectation. A clip goes from tracks through the encoder
 * into an aligned block, is located there, and is then sampled through a rig map into a pose
 * buffer. Sampling needs the clip to be located first, and locating edits the block in place, so
 * the encoder's own bytes are kept as the reference. Analytic curves check accuracy, while random
 * clips and maps check that the batched decode gives the same bits as the one that takes a channel
 * at a time. Other tests damage clips, sections and maps to pin what is refused or skipped.
 */
#include "KxClipFixtures.h"

#include "ZnaEncoder.h"
#include "kxAnimChannels.h"
#include "kxAnimSourceZNA.h"
#include "kxFramePos.h"
#include "kxRotationBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace anim_source_zna_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::PoseBuffer;
using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 30.0f;
// 61 keys enclose 60 intervals, and 60 / 30 is the duration of 2 s. The last valid frame index is
// 60.
constexpr uint32_t kFrames = 61; // 2 s
constexpr uint32_t kChannels = 4;
// One rig channel more than the clip has: clip channel c is read from rig channel c + 1, and rig
// channel 0 stays without a map entry.
constexpr uint32_t kRigChannels = kChannels + 1;

// Samples the test curves once per frame, frame by frame and within a frame channel by channel, so
// the key of channel c in frame f is at index f × 4 + c. The trajectory has one key per frame, and
// its lists stay empty when it is not wanted.
qclip::Tracks analyticTracks(bool trajectory)
{
    qclip::Tracks t;
    t.sampleFrequency = kFps;
    t.numFrames = kFrames;
    t.numChannels = kChannels;
    for (uint32_t f = 0; f < kFrames; ++f) {
        const float s = float(f) / kFps;
        for (uint32_t c = 0; c < kChannels; ++c) {
            t.positions.push_back(kxtest::curvePos(c, s));
            t.orientations.push_back(kxtest::curveQuat(c, s));
        }
        if (trajectory) {
            t.trajectoryPositions.push_back(kxtest::trajectoryPos(s));
            t.trajectoryOrientations.push_back(kxtest::trajectoryQuat(s));
        }
    }
    return t;
}

// Holds one clip in two forms: the encoder's bytes, which stay as they were, and an aligned copy
// that the tests locate and edit. The clip is not located by the constructor; each test does that
// itself before it samples.
struct ZnaFixture {
    qclip::ZnaClip encoded;
    AlignedBlock clip;
    AlignedBlock map;
    KX::AnimSourceZNA* zna() const { return reinterpret_cast<KX::AnimSourceZNA*>(clip.data()); }
    const KX::RigToAnimMap* rigMap() const { return reinterpret_cast<const KX::RigToAnimMap*>(map.data()); }

    explicit ZnaFixture(uint32_t framesPerSection = 16, bool trajectory = true)
    {
        std::string error;
        // A constructor cannot use the ASSERT forms, which return from the function they stand in,
        // so a failed encoding is reported here and the construction goes on.
        EXPECT_TRUE(qclip::encodeZNA(analyticTracks(trajectory), {framesPerSection, 0.0f}, encoded, error)) << error;
        clip.assign(encoded.bytes.data(), encoded.bytes.size());
        // The encoder decides which channels never change and which are sampled, and the map has
        // to be built from exactly those lists: a pair names a position within one list, not a
        // channel of the source tracks.
        map = kxtest::buildClipMap(kRigChannels, kChannels, {encoded.unchangingPos, encoded.sampledPos},
                                   {encoded.unchangingQuat, encoded.sampledQuat});
    }
};

// The clip is read by laying these structs over stored bytes, so a size that changes would shift
// the data behind it. The expected sizes are written as numbers so that a changed struct cannot
// adjust its own expectation.
TEST(KxAnimSourceZNA, RecordSizes)
{
    struct Row {
        const char* record;
        size_t size, expected;
    } rows[] = {
        {"clip header", sizeof(KX::AnimSourceZNA), 52},
        {"section info", sizeof(KX::AnimSectionInfoZNA), 8},
        {"channel-set info", sizeof(KX::ChannelSetInfoZNA), 64},
        {"section header", sizeof(KX::AnimSectionZNA), 60},
        {"quantisation record", sizeof(KX::QuantisationInfoZNA), 24},
        {"quantisation data", sizeof(KX::QuantisationDataZNA), 6},
        {"trajectory source", sizeof(KX::TrajectorySourceZNA), 80},
        {"common header", sizeof(KX::AnimSourceBase), 16},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.size, r.expected) << r.record;
}

TEST(KxAnimSourceZNA, EncodedCurvesSampleWithinTheQuantisationBound)
{
    ZnaFixture fx;
    // The split gives the four channels the four possible mixes: channel 0 has neither part
    // sampled, channel 1 both, channel 2 only its rotation and channel 3 only its position.
    ASSERT_EQ(fx.encoded.unchangingPos, (std::vector<uint16_t>{0, 2}));
    ASSERT_EQ(fx.encoded.sampledQuat, (std::vector<uint16_t>{1, 2}));
    ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
    const KX::AnimSourceBase* base = fx.zna();
    EXPECT_EQ(base->functionTable(), &KX::AnimSourceZNA::m_functionTable);
    EXPECT_FLOAT_EQ(base->animGetDuration(), 2.0f);
    EXPECT_EQ(base->animGetNumChannelSets(), kChannels);
    // 61 frames in sections of 16 need four sections, which start at frames 0, 16, 32 and 48.
    EXPECT_EQ(fx.zna()->m_numSections, 4u);

    // The bounds are those of the encoding itself, well below the motion
    // between neighbouring keys.
    ASSERT_LT(fx.encoded.posErrorBound, 1e-3f);
    ASSERT_LT(fx.encoded.quatErrorBound, 1e-4f);
    // The encoder reports the largest error its rounding may cause, and the small addition leaves
    // room for float arithmetic in the decode and in the expectation.
    const float posTol = fx.encoded.posErrorBound + 1e-5f;
    const float quatTol = fx.encoded.quatErrorBound + 2e-4f; // fast slerp's weights
    // Each sample is a frame and a fraction towards the next one. Frame 15 with 0.9 is the
    // demanding case: its second key is frame 16, where the next section starts.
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
        {"section 2 start", 32, 0.0f},
        {"last interval", 59, 0.5f},
        {"last frame", 60, 0.0f},
    };
    for (const Sample& smp : samples) {
        // Frame 7 with fraction 0.37 becomes 7.37 / 30, about 0.2457 s, which the clip has to
        // split into frame and fraction again.
        const float time = (float(smp.frame) + smp.t) / kFps;
        PoseBuffer out(kRigChannels);
        EXPECT_TRUE(base->animComputeAtTime(time, nullptr, fx.rigMap(), 0, nullptr, out.buffer, nullptr));
        // The last frame has no successor, so for frame 60 both keys are frame 60. Its fraction is
        // 0, so the interpolation gives that key.
        const uint32_t f1 = std::min(smp.frame + 1, kFrames - 1);
        for (uint32_t c = 0; c < kChannels; ++c) {
            const float s0 = float(smp.frame) / kFps, s1 = float(f1) / kFps;
            const Vector3 a = kxtest::curvePos(c, s0), b = kxtest::curvePos(c, s1);
            // The expectation is interpolated between the two exact keys and not taken from the
            // curve at that time. The curve bends between keys, and that gap would otherwise count
            // as a decoding error.
            const Vector3 expectPos(a.x + smp.t * (b.x - a.x), a.y + smp.t * (b.y - a.y), a.z + smp.t * (b.z - a.z));
            const Quat expectQuat = kxtest::exactSlerp(kxtest::curveQuat(c, s0), kxtest::curveQuat(c, s1), smp.t);
            EXPECT_LE(kxtest::posDistance(out.pos(c + 1), expectPos), posTol) << smp.what << " channel " << c;
            EXPECT_LE(kxtest::quatDistance(out.quat(c + 1), expectQuat), quatTol) << smp.what << " channel " << c;
            EXPECT_EQ(out.pos(c + 1).w, 0.0f);
        }
        EXPECT_TRUE(out.buffer->hasChannel(1));
        EXPECT_FALSE(out.buffer->hasChannel(0)) << "rig channel 0 has no map entry";
        EXPECT_TRUE(out.buffer->isFull()) << "all but one rig channel mapped";
    }

    // The trajectory, at both ends and between keys.
    const KX::TrajectorySourceBase* traj = base->animGetTrajectorySourceData();
    ASSERT_NE(traj, nullptr);
    // The middle time lies 0.4 of an interval past frame 15, so it falls between two keys.
    for (float time : {0.0f, 0.5f + 0.4f / kFps, 2.0f}) {
        Quat q;
        Vector3 p;
        ASSERT_TRUE(traj->computeTrajectoryTransformAtTime(time, q, p));
        // Here the result is compared with the curve itself, so the tolerance is widened by 1e-4
        // to take in the gap between the curve and the straight line between keys.
        EXPECT_LE(kxtest::posDistance(p, kxtest::trajectoryPos(time)), posTol + 1e-4f) << time;
        EXPECT_LE(kxtest::quatDistance(q, kxtest::trajectoryQuat(time)), quatTol) << time;
    }
}

TEST(KxAnimSourceZNA, SectionIndexAndLastFrameRule)
{
    ZnaFixture fx(16);
    ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
    // Frames on both sides of each change of section are covered at 15 and 16 and at 31 and 32.
    // Frame 1000 is past the clip and holds the last section, where plain division by 16 would
    // give 62.
    struct Case {
        uint32_t frame, section;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {48, 3}, {60, 3}, {1000, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(fx.zna()->findSectionIndexFromFrameIndex(c.frame), c.section) << c.frame;

    // One section: always 0. A clip of 2 frames has one section of 2 frames.
    ZnaFixture single(1000);
    ASSERT_TRUE(single.zna()->locate(uint32_t(single.clip.size)));
    EXPECT_EQ(single.zna()->m_numSections, 1u);
    EXPECT_EQ(single.zna()->findSectionIndexFromFrameIndex(0xFFFFFFFF), 0u);

    // Times past the end, negative and NaN hold the ends instead of reading
    // past the section.
    PoseBuffer last(kRigChannels), past(kRigChannels), neg(kRigChannels), first(kRigChannels);
    EXPECT_TRUE(fx.zna()->animComputeAtTime(2.0f, nullptr, fx.rigMap(), 0, nullptr, last.buffer, nullptr));
    EXPECT_TRUE(fx.zna()->animComputeAtTime(50.0f, nullptr, fx.rigMap(), 0, nullptr, past.buffer, nullptr));
    EXPECT_TRUE(fx.zna()->animComputeAtTime(-1.0f, nullptr, fx.rigMap(), 0, nullptr, neg.buffer, nullptr));
    EXPECT_TRUE(fx.zna()->animComputeAtTime(0.0f, nullptr, fx.rigMap(), 0, nullptr, first.buffer, nullptr));
    // Rig channel 2 is read because it carries clip channel 1, whose position moves. Rig channels
    // 1 and 3 carry unchanging positions and would compare equal at any time.
    EXPECT_EQ(std::memcmp(&last.pos(2), &past.pos(2), 16), 0);
    EXPECT_EQ(std::memcmp(&neg.pos(2), &first.pos(2), 16), 0);
    EXPECT_TRUE(fx.zna()->animComputeAtTime(std::numeric_limits<float>::quiet_NaN(), nullptr, fx.rigMap(), 0, nullptr,
                                            neg.buffer, nullptr));
    EXPECT_EQ(std::memcmp(&neg.pos(2), &first.pos(2), 16), 0);
}

TEST(KxAnimSourceZNA, PaddingSubsetAndMeanBytes)
{
    ZnaFixture fx;
    ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
    // Length 5: entries 5 to 8 are cleared to zero position and identity.
    PoseBuffer out(kRigChannels);
    // The values of 9 can only disappear if the decode writes these entries. They lie past the
    // five rig channels: 5 is rounded up to a multiple of 4, which gives 8, and one more entry
    // follows, so the last index is 8.
    for (uint32_t i = 5; i <= 8; ++i) {
        out.pos(i) = Vector3(9, 9, 9, 9);
        out.quat(i) = Quat(9, 9, 9, 9);
    }
    EXPECT_TRUE(fx.zna()->animComputeAtTime(0.5f, nullptr, fx.rigMap(), 0, nullptr, out.buffer, nullptr));
    const Vector3 zero(0, 0, 0, 0);
    const Quat identity(0, 0, 0, 1);
    for (uint32_t i = 5; i <= 8; ++i) {
        EXPECT_EQ(std::memcmp(&out.pos(i), &zero, 16), 0) << i;
        EXPECT_EQ(std::memcmp(&out.quat(i), &identity, 16), 0) << i;
    }
    // A subset is not served: nothing is written.
    PoseBuffer sub(kRigChannels);
    // Marks the nine entries of the first element, padding included, so that a single written byte
    // shows up.
    std::memset(sub.buffer->getElementData(0), 0x5A, 16 * 9);
    const uint16_t subset[] = {1, 2};
    // The call with a list of two channels still answers true, so a caller cannot tell from the
    // result that the pose was left as it was.
    EXPECT_TRUE(fx.zna()->animComputeAtTime(0.5f, nullptr, fx.rigMap(), 2, subset, sub.buffer, nullptr));
    const uint8_t* p = static_cast<const uint8_t*>(sub.buffer->getElementData(0));
    for (uint32_t i = 0; i < 16 * 9; ++i)
        ASSERT_EQ(p[i], 0x5A);
    // A zero rotation vector is the identity.
    const Quat id = KX::quatFromTanQuarterVector(0, 0, 0);
    // Comparing bytes is stricter than comparing values: a component of −0 would fail here,
    // although it equals 0.
    EXPECT_EQ(std::memcmp(&id, &identity, 16), 0);
}

TEST(KxAnimSourceZNA, MeanBytesDecodeAsTwoOver255MinusOne)
{
    // Sampled rotation channel 0 (rig channel 2) with a zero residual (its
    // x, y, z read a record of offset 0 and scale 0): the pose holds the
    // quaternion of its mean vector, byte b standing for b × 2/255 − 1. No
    // byte gives exactly 0: 127 and 128 are −1/255 and +1/255.
    const struct {
        uint8_t byte;
        float component;
    } rows[] = {{0, -1.0f}, {127, -1.0f / 255}, {128, 1.0f / 255}, {255, 1.0f}};
    for (const auto& row : rows) {
        // Every row starts from a new clip, because the bytes of the section are overwritten
        // below.
        ZnaFixture fx;
        ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
        const KX::AnimSectionZNA* section = fx.zna()->section(0);
        const KX::AnimSectionZNA::Layout l = section->layout();
        // The section comes back as a pointer to const, so its distance from the start of the
        // block is applied to the writable block. The offsets in the layout count from the start
        // of the section.
        uint8_t* sec = fx.clip.data() + (reinterpret_cast<const uint8_t*>(section) - fx.clip.data());
        // Clears the first rotation record, 24 bytes of offsets and scales. Whatever the keys of a
        // component that uses this record hold, they then add nothing to the mean.
        std::memset(sec + l.quatRecords, 0, 24);
        // An entry is three mean bytes followed by three record indices, so the zeros point x, y
        // and z at the record just cleared.
        const uint8_t data[6] = {row.byte, row.byte, row.byte, 0, 0, 0};
        std::memcpy(sec + l.quatData, data, 6);
        PoseBuffer out(kRigChannels);
        EXPECT_TRUE(fx.zna()->animComputeAtTime(0.0f, nullptr, fx.rigMap(), 0, nullptr, out.buffer, nullptr));
        // With m as the squared length of the vector, x, y and z are 2v / (1 + m) and w is (1 − m)
        // / (1 + m). For v = 1, m is 3, which gives 0.5 three times and w = −0.5, a unit
        // quaternion.
        const float v = row.component, m = 3 * v * v;
        const Quat want(2 * v / (1 + m), 2 * v / (1 + m), 2 * v / (1 + m), (1 - m) / (1 + m));
        EXPECT_LE(kxtest::quatDistance(out.quat(2), want), 1e-6f) << int(row.byte);
    }
}

TEST(KxAnimSourceZNA, MapPairsOutsideTheClipOrBufferAreSkipped)
{
    ZnaFixture fx;
    ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
    // Compressed channel 9 does not exist in the clip; rig channel 40 is past
    // a buffer of 5 (the map allows 64 rig channels).
    const uint32_t bigRig = 64;
    // The map needs room for four entries, as each kind gets two tables of two pairs.
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(4, bigRig);
    AlignedBlock mb(nullptr, f.size);
    QVP::Memory::Resource r{mb.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, 4, bigRig);
    ASSERT_NE(m, nullptr);
    const uint16_t rig[] = {1, 40}, comp[] = {9, 0};
    // The first table of a kind is read against the unchanging channels and the second against the
    // sampled ones. Adding the same pairs twice thus tries component 9 and rig channel 40 on both
    // paths.
    ASSERT_TRUE(m->addCompToRigMapTablePos(2, rig, comp));
    ASSERT_TRUE(m->addCompToRigMapTablePos(2, rig, comp));
    ASSERT_TRUE(m->addCompToRigMapTableQuat(2, rig, comp));
    ASSERT_TRUE(m->addCompToRigMapTableQuat(2, rig, comp));
    PoseBuffer out(kRigChannels);
    out.pos(1) = Vector3(7, 7, 7, 7);
    EXPECT_TRUE(fx.zna()->animComputeAtTime(0.5f, nullptr, m, 0, nullptr, out.buffer, nullptr));
    // The only pair for rig channel 1 names a component that does not exist, so the marked value
    // must survive, while the call as a whole still succeeds.
    EXPECT_EQ(out.pos(1).x, 7.0f);
}

// Gives the bit pattern of a float. Comparing patterns tells −0 from +0 and lets two identical
// NaNs match, neither of which == does.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The batch of rotations lane by lane against the channel-at-a-time form,
// on inputs that reach every branch: keys in opposite hemispheres, zero and
// large vectors, interpolants at, between and past the ends, and lanes
// left over from an earlier batch.
TEST(KxRotationBatch, EveryLaneHasTheBitsOfTheOneChannelForm)
{
    // A fixed seed draws the same inputs in each run, so a failing round can be repeated.
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The extremes stress the squared lengths: 1e-20 squares to 1e-40, below the smallest normal
    // float, and 1e15 squares to 1e30, which a float can still hold.
    const float scales[] = {0.0f, 1e-20f, 0.3f, 1.0f, 40.0f, 1e15f};
    KX::RotationBatch batch{};
    for (uint32_t round = 0; round < 400; ++round) {
        // Every fifth round takes exactly 0, 0.5 or 1: round 0 gives 0, round 5 gives 1 and round
        // 10 gives 0.5. The others draw from −1.5 to 1.5, so they also reach past both ends.
        const float t = round % 5 == 0 ? float(round % 3) * 0.5f : unit(rng) * 1.5f;
        float a[KX::RotationBatch::kLanes][3], b[KX::RotationBatch::kLanes][3], m[KX::RotationBatch::kLanes][3];
        for (uint32_t i = 0; i < KX::RotationBatch::kLanes; ++i) {
            const float s = scales[rng() % 6];
            for (int k = 0; k < 3; ++k) {
                a[i][k] = s * unit(rng);
                // Each component is negated on its own with a chance of one in three, so all three
                // are opposite in about one lane of 27 and the rest are mixtures.
                b[i][k] = rng() % 3 == 0 ? -a[i][k] : unit(rng); // opposite keys flip the arc
                m[i][k] = unit(rng);
            }
            // The batch keeps each component in an array of its own, and index i in each of these
            // arrays belongs to the same rotation.
            batch.ax[i] = a[i][0], batch.ay[i] = a[i][1], batch.az[i] = a[i][2];
            batch.bx[i] = b[i][0], batch.by[i] = b[i][1], batch.bz[i] = b[i][2];
            batch.mx[i] = m[i][0], batch.my[i] = m[i][1], batch.mz[i] = m[i][2];
        }
        // The full width, the half width, and the choice by count.
        for (uint32_t form = 0; form < 3; ++form) {
            // Each form works on its own copy, so all three start from the same inputs and none
            // can pass by finding the results of the one before.
            KX::RotationBatch run = batch;
            // The third form steps through the lane counts from 1 to the full width as the rounds
            // go on. Only the lanes asked for are compared.
            const uint32_t lanes = form == 0   ? KX::RotationBatch::kLanes
                                   : form == 1 ? KX::RotationBatch::kHalf
                                               : 1 + round % KX::RotationBatch::kLanes;
            if (form == 0)
                run.run(t);
            else if (form == 1)
                run.runHalf(t);
            else
                run.runFor(lanes, t);
            for (uint32_t i = 0; i < lanes; ++i) {
                const Quat want = KX::meanTimesShortest(a[i], b[i], m[i], t);
                ASSERT_EQ(bitsOf(run.ox[i]), bitsOf(want.x)) << "round " << round << " form " << form << " lane " << i;
                ASSERT_EQ(bitsOf(run.oy[i]), bitsOf(want.y)) << "round " << round << " form " << form << " lane " << i;
                ASSERT_EQ(bitsOf(run.oz[i]), bitsOf(want.z)) << "round " << round << " form " << form << " lane " << i;
                ASSERT_EQ(bitsOf(run.ow[i]), bitsOf(want.w)) << "round " << round << " form " << form << " lane " << i;
            }
        }
    }
}

// Random clips whose sampled rotations number around the batch sizes (a
// partial batch, a full half, one past it, a full batch, one past it,
// several), sampled at random times by the batched decode and by the
// channel-at-a-time decode: the same pose bits.
TEST(KxAnimSourceZNA, BatchedDecodeEqualsTheChannelAtATimeDecode)
{
    std::mt19937 rng(47);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Every fifth channel from the fourth never moves, so 5, 6, 10 and 11
    // channels sample 4, 5, 8 and 9 rotations.
    std::vector<size_t> sampledCounts;
    for (uint32_t channels : {1u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 17u, 30u}) {
        qclip::Tracks tracks;
        tracks.sampleFrequency = kFps;
        tracks.numFrames = 25;
        tracks.numChannels = channels;
        // Draws four components and divides them by their length, since the tracks need unit
        // quaternions.
        auto rotation = [&] {
            const Quat q(unit(rng), unit(rng), unit(rng), unit(rng) + 0.01f);
            const float n = std::sqrt(q.dot(q));
            return Quat(q.x / n, q.y / n, q.z / n, q.w / n);
        };
        std::vector<Quat> still(channels);
        for (Quat& q : still)
            q = rotation();
        // Keys are drawn independently for each frame, so neighbouring keys can lie far apart and
        // the decode cannot pass by being nearly right on smooth motion.
        for (uint32_t f = 0; f < tracks.numFrames; ++f)
            for (uint32_t c = 0; c < channels; ++c) {
                tracks.positions.push_back(Vector3(2.0f * unit(rng), 2.0f * unit(rng), 2.0f * unit(rng)));
                // Some channels never move: the unchanging table.
                tracks.orientations.push_back(c % 5 == 3 ? still[c] : rotation());
            }
        qclip::ZnaClip encoded;
        std::string error;
        ASSERT_TRUE(qclip::encodeZNA(tracks, {8, 0.0f}, encoded, error)) << error;
        ASSERT_FALSE(encoded.sampledQuat.empty());
        // Kept for the check after the loop, which needs to know how many rotations the encoder
        // really sampled.
        sampledCounts.push_back(encoded.sampledQuat.size());
        AlignedBlock clip(encoded.bytes.data(), encoded.bytes.size());
        const AlignedBlock map =
            kxtest::buildClipMap(channels + 1, channels, {encoded.unchangingPos, encoded.sampledPos},
                                 {encoded.unchangingQuat, encoded.sampledQuat});
        auto* zna = reinterpret_cast<KX::AnimSourceZNA*>(clip.data());
        const auto* rigMap = reinterpret_cast<const KX::RigToAnimMap*>(map.data());
        ASSERT_TRUE(zna->locate(uint32_t(clip.size)));
        for (uint32_t k = 0; k < 40; ++k) {
            // The first time is exactly the duration, the held last frame, which random times
            // would hardly ever hit.
            const float time = k == 0 ? zna->animGetDuration() : std::fabs(unit(rng)) * zna->animGetDuration();
            // Time is split once, into a frame and a fraction and then into a section and a frame
            // within it. Both decodes get the same four inputs, so any difference in the pose
            // comes from the decoding itself.
            const KX::FramePos fp = KX::framePosAtTime(time, zna->m_sampleFrequency);
            const auto at = zna->sectionFrameOf(fp.frame);
            PoseBuffer batched(channels + 1), single(channels + 1);
            zna->computeFullAnimTransformSet(zna->section(at.section), rigMap, at.frame, fp.t, batched.buffer);
            zna->computeFullAnimTransformSetOneByOne(zna->section(at.section), rigMap, at.frame, fp.t, single.buffer);
            // The loop starts at rig channel 0, which has no map entry, so an unwanted write there
            // by one of the decodes would show too.
            for (uint32_t r = 0; r <= channels; ++r) {
                ASSERT_EQ(std::memcmp(&batched.quat(r), &single.quat(r), sizeof(Quat)), 0)
                    << channels << " channels, time " << time << ", rig channel " << r;
                ASSERT_EQ(std::memcmp(&batched.pos(r), &single.pos(r), sizeof(Vector3)), 0)
                    << channels << " channels, time " << time << ", rig channel " << r;
            }
        }
    }
    // Guards the test itself: if the encoder came to split the channels differently, the counts
    // around the batch sizes could drop out and the comparison above would still pass.
    for (size_t wanted : {4u, 5u, 8u, 9u})
        EXPECT_NE(std::find(sampledCounts.begin(), sampledCounts.end(), wanted), sampledCounts.end())
            << "no clip sampled " << wanted << " rotations";
}

// Random clips sampled through random maps: tables missing or partial,
// pairs in any order, rig channels named twice, rig channels past the
// buffer, components past the clip's. The batched decode walks the tables
// with its own loop: it must leave the same bits in every entry (those it
// does not write included), the same used channels and the same full flag
// as the channel-at-a-time decode.
TEST(KxAnimSourceZNA, BatchedDecodeEqualsTheChannelAtATimeDecodeThroughRandomMaps)
{
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Draws from 0 to n − 1. The argument must not be 0, which is why the calls below add to
    // counts that can be empty.
    auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
    for (uint32_t round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const uint32_t channels = 1 + below(24);
        qclip::Tracks tracks;
        tracks.sampleFrequency = kFps;
        // Between 2 and 21 frames; a clip of a single frame is refused by the encoder.
        tracks.numFrames = 2 + below(20);
        tracks.numChannels = channels;
        auto rotation = [&] {
            const Quat q(unit(rng), unit(rng), unit(rng), unit(rng) + 0.01f);
            const float n = std::sqrt(q.dot(q));
            return Quat(q.x / n, q.y / n, q.z / n, q.w / n);
        };
        std::vector<Quat> stillQuat(channels);
        std::vector<Vector3> stillPos(channels);
        for (uint32_t c = 0; c < channels; ++c) {
            stillQuat[c] = rotation();
            stillPos[c] = Vector3(unit(rng), unit(rng), unit(rng));
        }
        // A share of the channels never moves, in either kind, so that with
        // more than one channel both tables of each kind have entries.
        const uint32_t stillEvery = 2 + below(4);
        for (uint32_t f = 0; f < tracks.numFrames; ++f)
            for (uint32_t c = 0; c < channels; ++c) {
                const Vector3 moving(3.0f * unit(rng), 3.0f * unit(rng), unit(rng));
                tracks.positions.push_back(c % stillEvery == 1 ? stillPos[c] : moving);
                tracks.orientations.push_back(c % stillEvery == 0 ? stillQuat[c] : rotation());
            }
        qclip::ZnaClip encoded;
        std::string error;
        // Sections hold 1 to 8 frames. With a length of 1, the two keys of an interval belong to
        // different sections.
        ASSERT_TRUE(qclip::encodeZNA(tracks, {1 + below(8), 0.0f}, encoded, error)) << error;
        AlignedBlock clip(encoded.bytes.data(), encoded.bytes.size());
        auto* zna = reinterpret_cast<KX::AnimSourceZNA*>(clip.data());
        ASSERT_TRUE(zna->locate(uint32_t(clip.size)));

        // The map: up to two tables of each kind, each of random pairs over
        // the rig channels and over components a little past the clip's.
        const uint32_t rigChannels = channels + 1 + below(4);
        // The first index is the kind, position or rotation, and the second is the table,
        // unchanging or sampled. This must match the order in which the tables are added to the
        // map below.
        const uint32_t comps[2][2] = {{uint32_t(encoded.unchangingPos.size()), uint32_t(encoded.sampledPos.size())},
                                      {uint32_t(encoded.unchangingQuat.size()), uint32_t(encoded.sampledQuat.size())}};
        std::vector<std::vector<uint16_t>> rig[2], comp[2];
        uint32_t pairs[2] = {0, 0};
        for (uint32_t kind = 0; kind < 2; ++kind)
            for (uint32_t table = 0, tables = below(3); table < tables; ++table) {
                rig[kind].emplace_back();
                comp[kind].emplace_back();
                // Up to twice as many pairs as channels, plus one, so rig channels are often named
                // more than once and the order of the writes matters. A table may also be empty.
                for (uint32_t i = 0, n = below(2 * channels + 2); i < n; ++i) {
                    rig[kind].back().push_back(uint16_t(below(rigChannels)));
                    // For a list of n components this draws 0 to n + 2, so up to three values lie
                    // past its end. The 3 also keeps the range from being empty when the list is.
                    comp[kind].back().push_back(uint16_t(below(comps[kind][table] + 3)));
                }
                pairs[kind] += uint32_t(rig[kind].back().size());
            }
        // Room for the kind with more pairs, and at least one entry for a map whose tables are all
        // empty or missing.
        const uint32_t entries = std::max({pairs[0], pairs[1], 1u});
        const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(entries, rigChannels);
        AlignedBlock map(nullptr, f.size);
        QVP::Memory::Resource resource{map.data(), f};
        KX::RigToAnimMap* m = KX::RigToAnimMap::init(resource, entries, rigChannels);
        ASSERT_NE(m, nullptr);
        for (uint32_t e = 0; e < entries; ++e)
            ASSERT_TRUE(m->setEntry(e, uint16_t(below(rigChannels)), uint16_t(below(channels))));
        for (uint32_t kind = 0; kind < 2; ++kind)
            for (size_t table = 0; table < rig[kind].size(); ++table) {
                const uint32_t n = uint32_t(rig[kind][table].size());
                ASSERT_TRUE(kind ? m->addCompToRigMapTableQuat(n, rig[kind][table].data(), comp[kind][table].data())
                                 : m->addCompToRigMapTablePos(n, rig[kind][table].data(), comp[kind][table].data()));
            }

        for (uint32_t k = 0; k < 6; ++k) {
            // Buffers shorter than the rig as well: pairs past them are skipped.
            const uint32_t length = 1 + below(rigChannels);
            const float time = k == 0 ? zna->animGetDuration() : std::fabs(unit(rng)) * zna->animGetDuration();
            const KX::FramePos fp = KX::framePosAtTime(time, zna->m_sampleFrequency);
            const auto at = zna->sectionFrameOf(fp.frame);
            PoseBuffer batched(length), single(length);
            // The padding belongs to the comparison: a length of 5 gives 8 + 1 = 9 entries, all of
            // which are marked and compared.
            const uint32_t entriesWithPadding = uint32_t(QVP::alignUp(length, 4)) + 1;
            for (PoseBuffer* pose : {&batched, &single}) {
                // The same marked contents before: an entry neither writes stays as it was in both.
                for (uint32_t r = 0; r < entriesWithPadding; ++r) {
                    // The mark contains the entry's own index, so a value copied to the wrong
                    // entry differs from what was there.
                    pose->pos(r) = Vector3(float(r), -1.0f, 7.0f, 3.0f);
                    pose->quat(r) = Quat(0.5f, float(r), -2.0f, 9.0f);
                }
                // Starting with every channel used and the pose full makes each decode show what
                // it clears. From an empty state, a missing clear would look the same as a correct
                // one.
                pose->buffer->setAllChannelsUsed();
                pose->buffer->setFullFlag(true);
            }
            zna->computeFullAnimTransformSet(zna->section(at.section), m, at.frame, fp.t, batched.buffer);
            zna->computeFullAnimTransformSetOneByOne(zna->section(at.section), m, at.frame, fp.t, single.buffer);
            ASSERT_EQ(batched.buffer->isFull(), single.buffer->isFull()) << "time " << time;
            for (uint32_t r = 0; r < entriesWithPadding; ++r) {
                ASSERT_EQ(std::memcmp(&batched.quat(r), &single.quat(r), sizeof(Quat)), 0)
                    << "time " << time << ", rig channel " << r;
                ASSERT_EQ(std::memcmp(&batched.pos(r), &single.pos(r), sizeof(Vector3)), 0)
                    << "time " << time << ", rig channel " << r;
                // The used flags exist for the rig channels only, so the padding entries past the
                // length are left out here.
                if (r < length)
                    ASSERT_EQ(batched.buffer->hasChannel(r), single.buffer->hasChannel(r)) << "rig channel " << r;
            }
        }
    }
}

TEST(KxAnimSourceZNA, DislocateGivesTheStoredBytes)
{
    ZnaFixture fx;
    ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
    ASSERT_TRUE(fx.zna()->dislocate());
    // Taken before the clip is located again below, as this is the stored form that the encoder's
    // bytes are compared with.
    std::vector<uint8_t> after = fx.clip.bytes();
    // The clip's own function slot keeps its table's id; the trajectory's is cleared.
    EXPECT_EQ(after[4], KX::AnimSourceBase::registerFunctionTable(&KX::AnimSourceZNA::m_functionTable));
    // The table id in byte 4 is the one expected difference. Setting it to 0 lets the rest be
    // compared in a single step.
    after[4] = 0;
    EXPECT_EQ(after, fx.encoded.bytes);
    // Moved as a block, the clip locates again and samples the same.
    AlignedBlock moved(fx.clip.data(), fx.clip.size);
    auto* z = reinterpret_cast<KX::AnimSourceZNA*>(moved.data());
    ASSERT_TRUE(z->relocate(uint32_t(moved.size)));
    ASSERT_TRUE(fx.zna()->locate(uint32_t(fx.clip.size)));
    PoseBuffer a(kRigChannels), b(kRigChannels);
    EXPECT_TRUE(fx.zna()->animComputeAtTime(1.234f, nullptr, fx.rigMap(), 0, nullptr, a.buffer, nullptr));
    EXPECT_TRUE(z->animComputeAtTime(1.234f, nullptr, fx.rigMap(), 0, nullptr, b.buffer, nullptr));
    // Both elements of the pose are compared over the five rig channels, 16 bytes for each.
    EXPECT_EQ(std::memcmp(a.buffer->getElementData(0), b.buffer->getElementData(0), 16 * kRigChannels), 0);
    EXPECT_EQ(std::memcmp(a.buffer->getElementData(1), b.buffer->getElementData(1), 16 * kRigChannels), 0);
}

TEST(KxAnimSourceZNA, LocateRefusesDamagedClips)
{
    const ZnaFixture fx;
    const std::vector<uint8_t>& good = fx.encoded.bytes;
    // Reads a 32-bit field of the stored clip. memcpy is used because the bytes have no promised
    // alignment.
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, good.data() + at, 4);
        return v;
    };
    // In the stored form these fields are offsets from the start of the clip, so they can be used
    // directly as positions in the byte vector. The first section is found through the array of
    // section offsets.
    const uint32_t infos = u32(32), refs = u32(40), csi = u32(36), sec0 = u32(refs), traj = u32(44);
    // One change to a good clip: the low width bytes of value are written at the given position,
    // or the clip is cut to truncate bytes. A zero in either field means that this change is not
    // made.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        size_t truncate;
    } cases[] = {
        {"no sections", 28, 0, 4, 0},
        {"section count past the arrays", 28, 0x10000000, 4, 0},
        {"section infos outside", 32, 0xFFFFFF00, 4, 0},
        {"channel-set info outside", 36, uint32_t(good.size() - 8), 4, 0},
        {"too many unchanging channels", csi + 2, 0xFFFF, 2, 0},
        {"section outside", refs, uint32_t(good.size()), 4, 0},
        {"misaligned section", refs, sec0 + 2, 4, 0},
        {"section over the clip header", refs, 0, 4, 0},
        {"section size past the clip", infos + 4, 0x7FFFFFFF, 4, 0},
        {"section frames past its size", sec0 + 2, 0xFFFF, 2, 0},
        {"frames × channels past 4 GiB", sec0 + 2, 0xFFFFFFFF, 4, 0},
        {"quantisation record index past the records", sec0 + 60 + 24 * 2 + 3, 2, 1, 0},
        {"trajectory kind 2", traj + 22, 2, 1, 0},
        {"trajectory frames past the clip", traj + 20, 0xFFFF, 2, 0},
        {"trajectory outside", 44, uint32_t(good.size() - 4), 4, 0},
        {"name table outside", 48, uint32_t(good.size() - 4), 4, 0},
        {"truncated", 0, 0, 0, good.size() - 8},
        {"shorter than the header", 0, 0, 0, 40},
    };
    for (const Damage& d : cases) {
        // Each case starts again from the good bytes, so a refusal is due to one damage only.
        std::vector<uint8_t> bytes = good;
        if (d.width)
            std::memcpy(bytes.data() + d.at, &d.value, size_t(d.width));
        if (d.truncate)
            bytes.resize(d.truncate);
        AlignedBlock b(bytes.data(), bytes.size());
        auto* z = reinterpret_cast<KX::AnimSourceZNA*>(b.data());
        EXPECT_FALSE(z->locate(uint32_t(bytes.size()))) << d.what;
        // Locating rewrites the block in place, so this holds only if all checks come before the
        // first write. A clip refused halfway would be neither stored nor located.
        EXPECT_EQ(std::memcmp(b.data(), bytes.data(), bytes.size()), 0) << d.what << ": a refused clip is unchanged";
        EXPECT_EQ(z->animGetDuration(), 0.0f) << d.what << ": an unlocated clip answers nothing";
    }
}

// A section's check against the byte-by-byte reading of its rule: every
// quantisation index (bytes 3 to 5 of each channel's 6-byte entry) names
// one of the block's records. Random counts cover both the runs of eight
// entries taken whole and the entries left over, and random bytes around
// the indices show they are not read as indices.
TEST(KxAnimSourceZNA, SectionCheckAgreesWithTheIndexRuleOverRandomSections)
{
    std::mt19937 rng(20261217);
    // Draws from lo to hi, both included.
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    uint32_t refused = 0, passed = 0;
    for (int round = 0; round < 3000; ++round) {
        KX::AnimSectionZNA header{};
        header.m_numFrames = uint16_t(pick(1, 3));
        // One section in four has no channels of this kind; the others have 1 to 40, which gives
        // counts below eight, multiples of eight and counts with a remainder.
        header.m_numSampledPosChannels = uint16_t(pick(0, 3) == 0 ? 0 : pick(1, 40));
        header.m_numSampledQuatChannels = uint16_t(pick(0, 3) == 0 ? 0 : pick(1, 40));
        // Mostly few records, so indices at or past them are common; now and
        // then more than a byte can name.
        header.m_numPosQuantRecords = uint16_t(pick(0, 9) == 0 ? pick(0, 300) : pick(0, 12));
        header.m_numQuatQuantRecords = uint16_t(pick(0, 9) == 0 ? pick(0, 300) : pick(0, 12));
        const KX::AnimSectionZNA::Layout l = header.layout();
        // The layout computes the size from the counts in the header, so the counts have to be set
        // before it is asked.
        std::vector<uint8_t> bytes(size_t(l.end));
        for (uint8_t& b : bytes)
            b = uint8_t(pick(0, 255));
        // The header goes in after the random fill, which would otherwise have overwritten its
        // counts.
        std::memcpy(bytes.data(), &header, sizeof(header));
        // Indices mostly inside the records, with a few past them.
        auto fillIndices = [&](uint32_t at, uint32_t channels, uint32_t records) {
            // The highest index that is still valid, limited to what a byte can hold: 12 records
            // give 11 and 300 records give 255. With no records the cap is 0, yet even index 0 is
            // then invalid, so one sampled channel is enough for a refusal.
            const uint32_t cap = records == 0 ? 0 : std::min<uint32_t>(records - 1, 255);
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t k = 3; k < 6; ++k)
                    bytes[at + 6 * c + k] = uint8_t(pick(0, 60) == 0 ? pick(cap, 255) : pick(0, cap));
        };
        fillIndices(l.posData, header.m_numSampledPosChannels, header.m_numPosQuantRecords);
        fillIndices(l.quatData, header.m_numSampledQuatChannels, header.m_numQuatQuantRecords);
        bool expected =
            !((header.m_numSampledPosChannels || header.m_numSampledQuatChannels) && header.m_numFrames == 0);
        for (uint32_t c = 0; c < header.m_numSampledPosChannels; ++c)
            for (uint32_t k = 3; k < 6; ++k)
                expected = expected && bytes[l.posData + 6 * c + k] < header.m_numPosQuantRecords;
        for (uint32_t c = 0; c < header.m_numSampledQuatChannels; ++c)
            for (uint32_t k = 3; k < 6; ++k)
                expected = expected && bytes[l.quatData + 6 * c + k] < header.m_numQuatQuantRecords;
        AlignedBlock block(bytes.data(), bytes.size());
        const auto* section = reinterpret_cast<const KX::AnimSectionZNA*>(block.data());
        ASSERT_EQ(section->check(uint32_t(bytes.size())), expected)
            << "round " << round << ": " << header.m_numSampledPosChannels << " position and "
            << header.m_numSampledQuatChannels << " orientation channels, " << header.m_numPosQuantRecords << " and "
            << header.m_numQuatQuantRecords << " records";
        // Both outcomes are counted, since a check that gave the same answer each time could agree
        // with the rule if the random sections were one-sided.
        ++(expected ? passed : refused);
    }
    // Both answers were met often.
    EXPECT_GT(passed, 300u);
    EXPECT_GT(refused, 300u);
}

TEST(KxAnimSourceZNA, EncoderRefusesWhatItCannotEncode)
{
    std::string error;
    qclip::ZnaClip clip;
    qclip::Tracks one = analyticTracks(false);
    one.numFrames = 1;
    // The keys are cut to one frame as well, so the counts agree and the frame count is the only
    // thing left to refuse.
    one.positions.resize(kChannels);
    one.orientations.resize(kChannels);
    EXPECT_FALSE(qclip::encodeZNA(one, {}, clip, error));
    qclip::Tracks nan = analyticTracks(false);
    // Index 5 is channel 1 of frame 1, so the bad value is neither in the first key nor in the
    // first channel.
    nan.positions[5].y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(qclip::encodeZNA(nan, {}, clip, error));
    // The message is checked too, so that a refusal for some other reason does not count.
    EXPECT_NE(error.find("finite"), std::string::npos);
    qclip::Tracks wrong = analyticTracks(false);
    // Leaves 243 rotations where 61 frames of 4 channels need 244.
    wrong.orientations.pop_back();
    EXPECT_FALSE(qclip::encodeZNA(wrong, {}, clip, error));
}

} // namespace

// A map made for another clip names sampled rotations this clip does not
// have (a still clip read through a moving one's map): the channels it
// cannot fill are left unused, for the bind pose to stand in, and the pose
// is not full; the others are sampled and used as before.
TEST(KxAnimSourceZNA, ChannelsAMapNamesBeyondTheClipAreLeftUnused)
{
    constexpr uint32_t channels = 4;
    qclip::Tracks tracks;
    tracks.sampleFrequency = kFps;
    tracks.numFrames = 5;
    tracks.numChannels = channels;
    for (uint32_t f = 0; f < tracks.numFrames; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            // The position holds the channel number, so the result shows which channel was read.
            // Every frame is the same, so the encoder finds nothing to sample.
            tracks.positions.push_back(Vector3(float(c), 0.0f, 0.0f));
            tracks.orientations.push_back(Quat(0.0f, 0.0f, 0.0f, 1.0f));
        }
    qclip::ZnaClip encoded;
    std::string error;
    ASSERT_TRUE(qclip::encodeZNA(tracks, {8, 0.0f}, encoded, error)) << error;
    ASSERT_TRUE(encoded.sampledQuat.empty()) << "a still clip";
    AlignedBlock clip(encoded.bytes.data(), encoded.bytes.size());
    auto* zna = reinterpret_cast<KX::AnimSourceZNA*>(clip.data());
    ASSERT_TRUE(zna->locate(uint32_t(clip.size)));
    // Once with a single foreign channel, so that used and unused ones stand side by side, and
    // once with all four.
    for (const std::vector<uint16_t>& foreign : {std::vector<uint16_t>{2}, std::vector<uint16_t>{0, 1, 2, 3}}) {
        SCOPED_TRACE(foreign.size());
        // The unchanging rotations are mapped correctly; only the second rotation table comes from
        // elsewhere. A named channel thus appears in both tables, and the component missing from
        // the second one must still leave it unused.
        const AlignedBlock map = kxtest::buildClipMap(
            channels + 1, channels, {encoded.unchangingPos, encoded.sampledPos}, {encoded.unchangingQuat, foreign});
        const auto* rigMap = reinterpret_cast<const KX::RigToAnimMap*>(map.data());
        for (bool batched : {true, false}) {
            PoseBuffer pose(channels + 1);
            // Both marks are set beforehand, so the decode itself has to clear them for the
            // channels it cannot fill.
            pose.buffer->setAllChannelsUsed();
            pose.buffer->setFullFlag(true);
            const auto at = zna->sectionFrameOf(1);
            if (batched)
                zna->computeFullAnimTransformSet(zna->section(at.section), rigMap, at.frame, 0.5f, pose.buffer);
            else
                zna->computeFullAnimTransformSetOneByOne(zna->section(at.section), rigMap, at.frame, 0.5f, pose.buffer);
            EXPECT_FALSE(pose.buffer->isFull());
            for (uint32_t c = 0; c < channels; ++c) {
                const bool named = std::find(foreign.begin(), foreign.end(), uint16_t(c)) != foreign.end();
                // With the list holding only 2, rig channel 3 is unused while 1, 2 and 4 stay in
                // use.
                EXPECT_EQ(pose.buffer->hasChannel(c + 1), !named) << "rig channel " << c + 1;
                if (!named)
                    EXPECT_EQ(pose.pos(c + 1).x, float(c)) << "rig channel " << c + 1;
            }
        }
    }
}

} // namespace anim_source_zna_test
