// The znc clip format: analytic curves written by the test-side encoder,
// located and sampled at keys, between them, across a section boundary and
// at the last frame; the wavelet synthesis; the aligned path; opposite
// hemispheres; damaged blocks refused untouched; the trajectory.
#include "KxClipFixtures.h"
#include "KxZncWriter.h"

#include "kxAnimSourceZNC.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace anim_source_znc_test {

namespace {

using kxtest::AlignedBlock;
using kxtest::PoseBuffer;
using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 30.0f;
// Follows from the sections in fixtureSpec(): aligned keys lie 9 frames apart, so 4 keys span 27
// frames and 3 more span 18, and 27 + 18 = 45.
constexpr uint32_t kLastFrame = 45;

// Locals of animation channels 0..3 (rig channels 1..4): 0 never changes,
// 1 moves and turns, 2 only turns, 3 only moves.
Vector3 localPos(uint32_t c, float s) { return kxtest::curvePos(c, s); }
Quat localQuat(uint32_t c, float s) { return kxtest::curveQuat(c, s); }

// Rig: 0 root, 1 under 0, 2 under 1, 3 under 2, 4 under 0. Wavelet
// rotations are stored in character space: the product down from bone 0.
Quat storedQuat(uint32_t c, float s)
{
    // Channel 1 drives rig channel 2, whose parent is driven by channel 0, so its stored rotation
    // is the product of both; channel 2 adds one more link. Channels 0 and 3 hang directly under
    // the root, which contributes no turn, so their local and stored rotations are the same.
    switch (c) {
    case 1: return localQuat(0, s) * localQuat(1, s);
    case 2: return localQuat(0, s) * localQuat(1, s) * localQuat(2, s);
    default: return localQuat(c, s);
    }
}

kxtest::ZncSpec fixtureSpec()
{
    kxtest::ZncSpec spec;
    spec.fps = kFps;
    spec.duration = float(kLastFrame) / kFps;
    // Each pair is a first frame and a count of aligned keys. The second section starts on the
    // frame where the first ends, so frame 27 is stored in both.
    spec.sections = {{0, 4}, {27, 3}}; // frames 0..27 and 27..45
    // Each pair says whether the position and then the rotation changes. This gives two unchanging
    // and two wavelet channels of each sort, the counts on which the layout test relies.
    spec.channels = {{false, false}, {true, true}, {false, true}, {true, false}};
    spec.pos = localPos;
    spec.quat = storedQuat;
    spec.trajectory = true;
    // One more than the last frame number, because frame 0 counts as well.
    spec.trajectoryFrames = kLastFrame + 1;
    spec.trajectoryPos = kxtest::trajectoryPos;
    spec.trajectoryQuat = kxtest::trajectoryQuat;
    return spec;
}

AlignedBlock chainRig()
{
    static const char* const names[] = {"root", "b1", "b2", "b3", "b4"};
    static const uint32_t parents[] = {KX::AnimRigDef::kNoParent, 0, 1, 2, 0};
    const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(5, names);
    // The rig is built inside this block, which is why the block is returned and callers view its
    // data as the rig again.
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    EXPECT_NE(KX::AnimRigDef::init(r, 5, parents, names, 0, 0), nullptr);
    return b;
}

// Holds an encoded clip twice: as written in `stored`, and in `block`, where it is located and
// sampled. The order of the members matters, since they are initialised in that order: writeZNC()
// fills `bounds` while `stored` is being initialised, and `block` is then made from `stored`.
// `znc` points into `block` and is valid only as long as it.
struct Clip {
    kxtest::ZncErrorBounds bounds;
    std::vector<uint8_t> stored;
    AlignedBlock block;
    KX::AnimSourceZNC* znc = nullptr;
    // Does not locate the clip, so a test can alter the block first and call locate() itself.
    explicit Clip(const kxtest::ZncSpec& spec)
        : stored(kxtest::writeZNC(spec, &bounds)), block(stored.data(), stored.size())
    {
        znc = reinterpret_cast<KX::AnimSourceZNC*>(block.data());
    }
    bool locate() { return znc->locate(uint32_t(stored.size())); }
};

using kxtest::nlerp;

TEST(KxAnimSourceZNC, RecordSizesAndWaveletConstants)
{
    EXPECT_EQ(sizeof(KX::AnimSourceZNC), 52u);
    EXPECT_EQ(sizeof(KX::AnimSectionInfoZNC), 8u);
    EXPECT_EQ(sizeof(KX::ChannelSetZNCInfo), 48u);
    EXPECT_EQ(sizeof(KX::AnimSectionZNC), 104u);
    EXPECT_EQ(sizeof(KX::DetailInfoZNC), 80u);
    EXPECT_EQ(sizeof(KX::TrajectorySourceZNC), 100u);
    // The eight coefficients of an interval fall into bands of 2, 2 and 4: indices 0 to 1, 2 to 3
    // and 4 to 7.
    const uint32_t bands[4] = {0, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(KX::AnimSectionZNC::kSubBandOffsets[i], bands[i]);

    // Each coefficient alone gives the synthesis row it stands for: frame
    // n of the interval gets h/g[(n - 1 - 2k) mod 8] of the level-1 inputs,
    // and the level-2 inputs pass through the four-periodic filter first.
    const float h[4] = {(1 + std::sqrt(3.0f)) / (4 * std::sqrt(2.0f)), (3 + std::sqrt(3.0f)) / (4 * std::sqrt(2.0f)),
                        (3 - std::sqrt(3.0f)) / (4 * std::sqrt(2.0f)), (1 - std::sqrt(3.0f)) / (4 * std::sqrt(2.0f))};
    // The high-pass filter is the low-pass one reversed with alternating signs. That makes the two
    // orthogonal: h0h3 - h1h2 + h2h1 - h3h0 = 0.
    const float g[4] = {h[3], -h[2], h[1], -h[0]};
    // Indices 4 to 7 are the finest detail band, which passes through g alone; k is the shift of
    // the filter within the interval.
    for (int c = 4; c < 8; ++c) {
        float unit[8] = {};
        unit[c] = 1.0f;
        const int k = c - 4;
        for (uint32_t n = 0; n <= 8; ++n) {
            float first, second;
            KX::AnimSectionZNC::inverseDWT(n, unit, first, second);
            // Frames 0 and 9 of an interval are aligned keys and carry no residual, so their rows
            // are zero.
            auto row = [&](uint32_t m) {
                if (m == 0 || m == 9)
                    return 0.0f;
                // The remainder of a negative number is negative in C++, hence the added 8. For k
                // = 3, frames 7 and 8 get g[0] and g[1], and the filter wraps round: frame 1 gives
                // 1 - 1 - 6 = -6, which becomes 2, so it gets g[2].
                const int i = ((int(m) - 1 - 2 * k) % 8 + 8) % 8;
                return i < 4 ? g[i] : 0.0f;
            };
            EXPECT_NEAR(first, row(n), 1e-6f) << "detail " << k << " frame " << n;
            EXPECT_NEAR(second, row(n + 1), 1e-6f) << "detail " << k << " frame " << n + 1;
        }
    }
    // The forward transform of the encoder and the synthesis are inverses:
    // any residual over the eight interior frames comes back.
    const float x[8] = {0.3f, -1.2f, 0.5f, 2.0f, 0.0f, -0.7f, 1.1f, 0.25f};
    float coef[8];
    kxtest::znc::forward(x, coef);
    // Entry i of x belongs to frame i + 1. Each call returns the residuals of frames n and n + 1,
    // so n = 0 pairs the zero of the first key with x[0], and n = 8 pairs x[7] with the zero of
    // the next key.
    for (uint32_t n = 0; n <= 8; ++n) {
        float first, second;
        KX::AnimSectionZNC::inverseDWT(n, coef, first, second);
        EXPECT_NEAR(first, n == 0 ? 0.0f : x[n - 1], 1e-5f) << n;
        EXPECT_NEAR(second, n == 8 ? 0.0f : x[n], 1e-5f) << n;
    }
}

TEST(KxAnimSourceZNC, PartsFollowOneAnotherInOrder)
{
    // The fixture: 2 sections (4 and 3 aligned keys), 4 channels of which
    // 2 positions and 2 rotations never change, 2 wavelet channels of each
    // kind, and a trajectory. Every part starts where the one before ends,
    // rounded up as the layout says; only the stream sizes are read from
    // the block (entry B - 1 of each kind's coefficient offsets).
    Clip clip(fixtureSpec());
    ASSERT_TRUE(clip.locate());
    const uint8_t* base = clip.block.data();
    auto at = [&](const void* p) { return uint64_t(static_cast<const uint8_t*>(p) - base); };
    // Reads the bytes as they were written, not the located block, so the expected offsets do not
    // depend on what locate() made of them.
    auto u32 = [&](uint64_t offset) {
        uint32_t v;
        std::memcpy(&v, clip.stored.data() + offset, 4);
        return v;
    };
    auto up = [](uint64_t v, uint64_t a) { return (v + a - 1) / a * a; };
    const KX::ChannelSetZNCInfo::Layout cs = clip.znc->channelSet()->layout();
    KX::AnimSectionZNC::Layout s0, s1;
    ASSERT_TRUE(clip.znc->section(0)->layout(clip.stored.size(), s0));
    ASSERT_TRUE(clip.znc->section(1)->layout(clip.stored.size(), s1));
    // Section 0: position keys of 2 channels (8 bytes a record), 4 offsets,
    // 3 detail records; then the rotation group (12 bytes a record).
    const uint64_t sec0 = 256, posStream0 = u32(sec0 + 136 + 12);
    // The position stream can end on any byte, so the rotation keys are rounded up to 4. The 392
    // is 104 for the header, 4 keys of 8 bytes, 4 offsets of 4 and 3 detail records of 80.
    const uint64_t quatKeys0 = up(392 + posStream0, 4);
    const uint64_t quatStream0 = u32(sec0 + quatKeys0 + 48 + 12);
    const uint64_t end0 = up(up(quatKeys0 + 48 + 16, 4) + 240 + quatStream0, 4);
    // Section offsets are counted from the section's own start, so sec0 is added before rounding
    // to 128.
    const uint64_t sec1 = up(sec0 + end0, 128);
    // The same sum with 3 keys: 24 bytes of keys after the 104-byte header, then the last of three
    // offsets, 8 bytes further on, which holds the stream's size.
    const uint64_t posStream1 = u32(sec1 + 104 + 24 + 8);
    const uint64_t quatKeys1 = up(104 + 24 + 12 + 160 + posStream1, 4);
    const uint64_t quatStream1 = u32(sec1 + quatKeys1 + 36 + 8);
    const uint64_t end1 = up(up(quatKeys1 + 36 + 12, 4) + 160 + quatStream1, 4);
    // In the channel-set record, 4 channels need 8 bytes for each list of kinds: 48, 56, 64. Two
    // unchanging positions of 12 bytes reach 88 and two rotations of 12 reach 112. Placed at 128,
    // the record ends at 240, so section 0 starts at 256.
    struct Row {
        const char* part;
        uint64_t got, expected;
    } rows[] = {
        {"channel-set record: after 2 section infos and pointers, at 128", at(clip.znc->channelSet()), 128},
        {"position kinds", cs.posKinds, 48},
        {"rotation kinds", cs.quatKinds, 56},
        {"unchanging positions", cs.unchangingPos, 64},
        {"unchanging rotations", cs.unchangingQuat, 88},
        {"channel-set end", cs.end, 112},
        {"section 0: the next 128-byte boundary", at(clip.znc->section(0)), sec0},
        {"aligned position keys", s0.pos.keys, 104},
        {"position coefficient offsets, directly", s0.pos.offsets, 136},
        {"position detail records", s0.pos.details, 152},
        {"position coefficient stream", s0.pos.stream, 392},
        {"aligned rotation keys, after the position stream", s0.quat.keys, quatKeys0},
        {"rotation coefficient offsets", s0.quat.offsets, quatKeys0 + 48},
        {"rotation detail records", s0.quat.details, up(quatKeys0 + 48 + 16, 4)},
        {"section 0 end", s0.end, end0},
        {"section 1", at(clip.znc->section(1)), sec1},
        {"section 1 rotation keys", s1.quat.keys, quatKeys1},
        {"trajectory: 128-aligned after the last section", at(clip.znc->animGetTrajectorySourceData()),
         up(sec1 + end1, 128)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.expected) << r.part;
}

TEST(KxAnimSourceZNC, AnalyticCurvesSampleWithinTheQuantisationBound)
{
    Clip clip(fixtureSpec());
    ASSERT_TRUE(clip.locate());
    EXPECT_EQ(clip.znc->animGetDuration(), float(kLastFrame) / kFps);
    EXPECT_EQ(clip.znc->animGetNumChannelSets(), 1u);
    EXPECT_EQ(clip.znc->findSectionIndexFromFrameIndex(26), 0u);
    EXPECT_EQ(clip.znc->findSectionIndexFromFrameIndex(27), 1u) << "a section's first frame is sampled from it";
    AlignedBlock rb = chainRig();
    AlignedBlock mb = kxtest::buildClipMap(5, 4, {}, {});
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());

    // The bounds are those of the encoding, well below the motion between
    // neighbouring frames. A local rotation is taken out of its parent's
    // stored one, so it carries two rotations' errors; the slack covers,
    // between frames, the fast slerp's weights (the residual makes up for
    // them only at frames) against the normalised blend of the neighbours.
    ASSERT_LT(clip.bounds.pos, 1e-3f);
    ASSERT_LT(clip.bounds.quat, 1e-3f);
    const float posTol = clip.bounds.pos + 1e-5f;
    const float quatTol = 2 * clip.bounds.quat + 2e-4f;
    // Chosen around the 9-frame spacing of the aligned keys: 8.5 blends the last interior frame
    // with a key, 26.7 runs into the section boundary, and 27 is read from the later section.
    // Frame 60 lies past the end and must give frame 45. The tiny fraction after frame 4 must not
    // disturb the result.
    struct Sample {
        uint32_t frame;
        float t;
    } samples[] = {{0, 0},  {4, 0},      {4, 0.5f}, {8, 0.5f},  {9, 0},  {17, 0.3f}, {18, 0},      {26, 0.7f},
                   {27, 0}, {30, 0.25f}, {36, 0},   {44, 0.5f}, {45, 0}, {60, 0},    {4, 0.00009f}};
    for (const Sample& s : samples) {
        const float time = (float(s.frame) + s.t) / kFps;
        PoseBuffer out(5);
        EXPECT_TRUE(clip.znc->animComputeAtTime(time, rig, map, 0, nullptr, out.buffer, nullptr));
        // Past the last frame the last key holds.
        const uint32_t f0 = std::min(s.frame, kLastFrame), f1 = std::min(f0 + 1, kLastFrame);
        const float t = s.frame >= kLastFrame ? 0.0f : s.t;
        const float s0 = float(f0) / kFps, s1 = float(f1) / kFps;
        // Animation channel c drives rig channel c + 1, so rig channel 0 receives nothing.
        for (uint32_t c = 0; c < 4; ++c) {
            const Vector3 a = localPos(c, s0), b = localPos(c, s1);
            const Vector3 want(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
            EXPECT_LE(kxtest::posDistance(out.pos(c + 1), want), posTol) << "channel " << c << " at " << time;
            EXPECT_LE(kxtest::quatDistance(out.quat(c + 1), nlerp(localQuat(c, s0), localQuat(c, s1), t)), quatTol)
                << "channel " << c << " at " << time;
        }
        EXPECT_TRUE(out.buffer->isFull()) << "four entries over five rig channels";
        for (uint32_t j = 1; j < 5; ++j)
            EXPECT_TRUE(out.buffer->hasChannel(j));
        EXPECT_FALSE(out.buffer->hasChannel(0)) << "the map does not list rig channel 0";
    }

    // A subset request leaves the buffer alone.
    PoseBuffer untouched(5);
    // A marker value: if the subset request wrote to rig channel 2, the 7 would be gone. The call
    // still reports success.
    untouched.pos(2) = Vector3(7, 7, 7);
    const uint16_t subset[] = {2};
    EXPECT_TRUE(clip.znc->animComputeAtTime(0.1f, rig, map, 1, subset, untouched.buffer, nullptr));
    EXPECT_EQ(untouched.pos(2).x, 7.0f);

    // Dislocating and locating again gives the same poses.
    PoseBuffer before(5), after(5);
    EXPECT_TRUE(clip.znc->animComputeAtTime(0.7f, rig, map, 0, nullptr, before.buffer, nullptr));
    // Fetched before dislocate() so that the same record can be asked again afterwards; it must
    // then report failure instead of following a detached pointer.
    const KX::TrajectorySourceBase* traj = clip.znc->animGetTrajectorySourceData();
    ASSERT_NE(traj, nullptr);
    EXPECT_TRUE(clip.znc->dislocate());
    Quat tq;
    Vector3 tp;
    EXPECT_FALSE(traj->computeTrajectoryTransformAtTime(0.5f, tq, tp)) << "its keys are detached";
    ASSERT_TRUE(clip.locate());
    EXPECT_TRUE(clip.znc->animComputeAtTime(0.7f, rig, map, 0, nullptr, after.buffer, nullptr));
    // Compared byte by byte, without a tolerance, since the same stored data must decode
    // identically. Positions compare 12 bytes and so leave out w.
    for (uint32_t j = 1; j < 5; ++j) {
        EXPECT_EQ(std::memcmp(&before.pos(j), &after.pos(j), 12), 0);
        EXPECT_EQ(std::memcmp(&before.quat(j), &after.quat(j), 16), 0);
    }
}

TEST(KxAnimSourceZNC, AlignedFramesReadOneKeyOnly)
{
    // Section 0's aligned key 3 (frame 27) is overwritten: frames that need
    // it change, an aligned frame before it does not.
    Clip good(fixtureSpec());
    Clip damaged(fixtureSpec());
    ASSERT_TRUE(good.locate());
    const auto* sec = good.znc->section(0);
    ASSERT_NE(sec, nullptr);
    // Taken from the good clip because the damaged one is not located yet. Both come from the same
    // spec, so the offset holds for either.
    const size_t secAt = size_t(reinterpret_cast<const uint8_t*>(sec) - good.block.data());
    const size_t key3 = secAt + 104 + 3 * sec->m_pos.m_keyBytes; // position keys come first
    // Done before locate(), which still has to succeed: key values are data, and overwriting them
    // breaks no offset or count.
    std::memset(damaged.block.data() + key3, 0xFF, sec->m_pos.m_keyBytes);
    ASSERT_TRUE(damaged.locate());
    AlignedBlock rb = chainRig();
    AlignedBlock mb = kxtest::buildClipMap(5, 4, {}, {});
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());
    // Frame 18 is aligned key 2 and needs no other key, and a fraction of 0.00009 still counts as
    // being on it. Frames 18.5 and 22 lie between keys 2 and 3, so the overwritten key must show.
    struct Case {
        float frame;
        bool differs;
    } cases[] = {{18.0f, false}, {18.00009f, false}, {18.5f, true}, {22.0f, true}};
    for (const Case& c : cases) {
        PoseBuffer a(5), b(5);
        EXPECT_TRUE(good.znc->animComputeAtTime(c.frame / kFps, rig, map, 0, nullptr, a.buffer, nullptr));
        EXPECT_TRUE(damaged.znc->animComputeAtTime(c.frame / kFps, rig, map, 0, nullptr, b.buffer, nullptr));
        EXPECT_EQ(kxtest::posDistance(a.pos(2), b.pos(2)) > 1e-3f, c.differs) << c.frame;
    }
}

TEST(KxAnimSourceZNC, KeysInOppositeHemispheresBlendTheLongWay)
{
    // One wavelet rotation channel, no residual, key 1 stored with its sign
    // turned over: the decoder sees q1 negated and does not flip it back.
    struct Case {
        const char* what;
        float angle; // between the keys
    } cases[] = {{"spherical: 1 + d = 0.5", 2.0f * std::acos(0.5f)}, {"linear: 1 + d = 0.03", 2.0f * std::acos(0.03f)}};
    for (const Case& c : cases) {
        const Quat q0 = kxtest::axisAngle(0, 0, 1, 0.1f), q1 = kxtest::axisAngle(0, 0, 1, 0.1f + c.angle);
        kxtest::ZncSpec spec;
        spec.fps = kFps;
        spec.duration = 9.0f / kFps;
        // Two aligned keys make a single interval, from frame 0 to frame 9.
        spec.sections = {{0, 2}};
        spec.channels = {{false, true}};
        spec.pos = [](uint32_t, float) { return Vector3(0, 0, 0); };
        // Frame 0 gets q0 and each later frame gets q1, so the two keys hold one each. The sudden
        // step would leave a residual at the interior frames, but with 0 coefficient bits none is
        // stored and the plain blend of the keys remains.
        spec.quat = [&](uint32_t, float s) { return s > 0.5f / kFps ? q1 : q0; };
        spec.coefficientBits = 0;
        spec.flippedQuatKeys = {1};
        Clip clip(spec);
        ASSERT_TRUE(clip.locate()) << c.what;
        AlignedBlock mb = kxtest::buildClipMap(2, 1, {}, {});
        PoseBuffer out(2);
        // Frame 3 lies a third of the way through the 9-frame interval.
        const float s = 3.0f / 9.0f;
        EXPECT_TRUE(clip.znc->animComputeAtTime(3.0f / kFps, nullptr,
                                                reinterpret_cast<const KX::RigToAnimMap*>(mb.data()), 0, nullptr,
                                                out.buffer, nullptr));
        const Quat n1(-q1.x, -q1.y, -q1.z, -q1.w);
        Quat want;
        if (1.0f + q0.dot(n1) > 0.05f) {
            // For the first case, q0 and q1 have a dot product of 0.5, so q0 and the negated key
            // have -0.5 and th is 120 degrees. At s = 1/3 the weights are sin 80° / sin 120°,
            // about 1.137, and sin 40° / sin 120°, about 0.742.
            const float th = std::acos(q0.dot(n1));
            const float a0 = std::sin((1 - s) * th) / std::sin(th), a1 = std::sin(s * th) / std::sin(th);
            want = Quat(a0 * q0.x + a1 * n1.x, a0 * q0.y + a1 * n1.y, a0 * q0.z + a1 * n1.z, a0 * q0.w + a1 * n1.w);
        } else {
            want = Quat((1 - s) * q0.x + s * n1.x, (1 - s) * q0.y + s * n1.y, (1 - s) * q0.z + s * n1.z,
                        (1 - s) * q0.w + s * n1.w);
            const float n = std::sqrt(want.dot(want));
            want = Quat(want.x / n, want.y / n, want.z / n, want.w / n);
        }
        EXPECT_LE(kxtest::quatDistance(out.quat(1), want), 2e-3f) << c.what;
        EXPECT_NEAR(out.quat(1).dot(out.quat(1)), 1.0f, 1e-3f) << c.what;
    }
}

TEST(KxAnimSourceZNC, LocateRefusesDamagedBlocksAndLeavesThemUnchanged)
{
    const std::vector<uint8_t> good = kxtest::writeZNC(fixtureSpec());
    // Located only to find where the parts lie. The damage goes into copies of `good`, which was
    // written from the same spec and so has the same offsets.
    Clip probe(fixtureSpec());
    ASSERT_TRUE(probe.locate());
    const uint8_t* base = probe.block.data();
    const size_t cs = size_t(reinterpret_cast<const uint8_t*>(probe.znc->channelSet()) - base);
    const size_t sec0 = size_t(reinterpret_cast<const uint8_t*>(probe.znc->section(0)) - base);
    KX::AnimSectionZNC::Layout l;
    ASSERT_TRUE(probe.znc->section(0)->layout(good.size() - sec0, l));
    const size_t traj = size_t(reinterpret_cast<const uint8_t*>(probe.znc->animGetTrajectorySourceData()) - base);
    // Position kinds start at cs + 48 and take 2 bytes a channel, so the rotation kind of channel
    // 1 is at cs + 48 + 8 + 2. Index 5 is too high because only two positions are unchanging.
    // Entry 3 of the coefficient offsets is the last for four aligned keys and holds the stream's
    // size.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
    } cases[] = {
        {"no sections", 24, 0, 4},
        {"more sections than the block holds", 24, 100000, 4},
        {"an unchanging position past its array", cs + 48, 5, 2},
        {"a wavelet rotation past the key record", cs + 48 + 8 + 2, 0x8000 | 9, 2},
        {"no aligned keys", sec0 + 12, 0, 4},
        {"aligned keys past the section", sec0 + 12, 0x10000, 4},
        {"an interval starting past its stream", sec0 + l.pos.offsets, 0xFFFF, 4},
        {"bits per channel below the fields' widths", sec0 + l.pos.details, 1, 2},
        {"a stream longer than the block", sec0 + l.pos.offsets + 4 * 3, 0x7FFFFFF, 4},
        {"trajectory keys past the block", traj + 52, 5000, 4},
        {"a name table outside", 48, 0xFFFFFF00, 4},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + d.at, &d.value, size_t(d.width));
        AlignedBlock b(bytes.data(), bytes.size());
        auto* z = reinterpret_cast<KX::AnimSourceZNC*>(b.data());
        EXPECT_FALSE(z->locate(uint32_t(bytes.size()))) << d.what;
        // A refused block must be byte for byte what it was, which requires locate() to finish
        // checking before it converts anything.
        EXPECT_EQ(std::memcmp(b.data(), bytes.data(), bytes.size()), 0) << d.what;
    }
    // Both the copy and the size passed to locate() are 4 bytes short while all stored counts stay
    // intact, so only the check against the block's end can catch it.
    AlignedBlock cut(good.data(), good.size() - 4);
    EXPECT_FALSE(reinterpret_cast<KX::AnimSourceZNC*>(cut.data())->locate(uint32_t(good.size() - 4)))
        << "the trajectory's last keys cut off";
}

TEST(KxAnimSourceZNC, MapEntriesOfBoneZeroAndUnknownChannelsAreSafe)
{
    Clip clip(fixtureSpec());
    ASSERT_TRUE(clip.locate());
    AlignedBlock rb = chainRig();
    // Rig channel 0 (no parent) from wavelet channel 1; rig channel 9 past a
    // buffer of 5; animation channel 7 past the clip's 4.
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(3, 16);
    AlignedBlock mb(nullptr, f.size);
    QVP::Memory::Resource r{mb.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, 3, 16);
    ASSERT_TRUE(m->setEntry(0, 0, 1));
    ASSERT_TRUE(m->setEntry(1, 9, 2));
    ASSERT_TRUE(m->setEntry(2, 2, 7));
    PoseBuffer out(5);
    EXPECT_TRUE(clip.znc->animComputeAtTime(0.4f, reinterpret_cast<const KX::AnimRigDef*>(rb.data()), m, 0, nullptr,
                                            out.buffer, nullptr));
    EXPECT_LE(kxtest::quatDistance(out.quat(0), Quat::identity()), 1e-6f)
        << "the channel-set record names rig channel 0 as the stored root";
    EXPECT_TRUE(out.buffer->hasChannel(0));
    EXPECT_FALSE(out.buffer->hasChannel(2)) << "an entry past the clip's channels writes nothing";
    // Two of the three map entries could not be written, so the pose must not claim to be
    // complete.
    EXPECT_FALSE(out.buffer->isFull());
}

TEST(KxAnimSourceZNC, TrajectoryFollowsItsKeys)
{
    Clip clip(fixtureSpec());
    ASSERT_TRUE(clip.locate());
    const KX::TrajectorySourceBase* t = clip.znc->animGetTrajectorySourceData();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((reinterpret_cast<const uint8_t*>(t) - clip.block.data()) % 128, 0);
    // Frame 10.00005 is close enough to a key to take its value, and frame 80 holds the last key,
    // 45.
    struct Case {
        float frame;
        float want; // the frame whose value comes out, or a blend
    } cases[] = {{0, 0}, {10, 10}, {10.00005f, 10}, {10.5f, 10.5f}, {45, 45}, {80, 45}};
    for (const Case& c : cases) {
        Quat q;
        Vector3 p;
        ASSERT_TRUE(t->computeTrajectoryTransformAtTime(c.frame / kFps, q, p));
        // At the last frame f0 and f1 are both 45 and u is 0, so no key past the end is asked for;
        // frame 10.5 gives f0 = 10, f1 = 11 and u = 0.5.
        const float f0 = std::floor(c.want), f1 = std::min(f0 + 1, float(kLastFrame)), u = c.want - f0;
        const Vector3 a = kxtest::trajectoryPos(f0 / kFps), b = kxtest::trajectoryPos(f1 / kFps);
        EXPECT_LE(kxtest::posDistance(p, Vector3(a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z))),
                  2e-3f)
            << c.frame;
        EXPECT_LE(
            kxtest::quatDistance(q, nlerp(kxtest::trajectoryQuat(f0 / kFps), kxtest::trajectoryQuat(f1 / kFps), u)),
            1e-3f)
            << c.frame;
        EXPECT_EQ(p.w, 0.0f);
    }
}

} // namespace

namespace {

TEST(KxAnimSourceZNC, OneAlignedKeyHoldsForEveryTime)
{
    // A section of one aligned key has no interval: every time reads key 0.
    kxtest::ZncSpec spec = fixtureSpec();
    spec.trajectory = false;
    spec.sections = {{0, 1}};
    // One aligned key spans no frames, so the clip lasts no time.
    spec.duration = 0.0f;
    Clip clip(spec);
    ASSERT_TRUE(clip.locate());
    EXPECT_EQ(clip.znc->animGetTrajectorySourceData(), nullptr);
    AlignedBlock rb = chainRig();
    AlignedBlock mb = kxtest::buildClipMap(5, 4, {}, {});
    // The extremes test the limits on the frame number: 1e9 seconds at 30 frames a second is 3e10,
    // more than 32 bits hold, and -1 lies before the first frame.
    for (float time : {0.0f, 0.01f, 0.5f, 1e9f, -1.0f}) {
        PoseBuffer out(5);
        EXPECT_TRUE(clip.znc->animComputeAtTime(time, reinterpret_cast<const KX::AnimRigDef*>(rb.data()),
                                                reinterpret_cast<const KX::RigToAnimMap*>(mb.data()), 0, nullptr,
                                                out.buffer, nullptr));
        // Rig channels 2 and 3 are driven by wavelet data, so these checks cover the decoding of
        // keys. The rotation of channel 2 is stored as a product of three and must also be turned
        // back into a local one.
        EXPECT_LE(kxtest::posDistance(out.pos(2), localPos(1, 0.0f)), 1e-3f) << time;
        EXPECT_LE(kxtest::quatDistance(out.quat(3), localQuat(2, 0.0f)), 1e-3f) << time;
    }
}

} // namespace

} // namespace anim_source_znc_test
