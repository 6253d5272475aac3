#include "KxClipFixtures.h"

#include "kxAnimSourceZNB.h"
#include "kxRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>

namespace {

using kxtest::AlignedBlock;
using kxtest::PoseBuffer;
using QVP::Quat;
using QVP::Vector3;

constexpr float kFps = 20.0f;
constexpr uint32_t kFrames = 21; // 1 s
constexpr uint16_t kKnots[] = {0, 10, 20};
constexpr uint32_t K = 3;

Vector3 sampledPos(float s) { return Vector3(std::sin(2 * s), 0.5f * s, -s * s, 0); }
Quat sampledRot(float s) { return kxtest::axisAngle(1, 0, 0, 1.2f * s); }
const Quat kSplineRot[K] = {kxtest::axisAngle(0, 0, 1, 0.2f), kxtest::axisAngle(0, 1, 1, 0.9f),
                            kxtest::axisAngle(1, 1, 0, 0.4f)};
const Vector3 kSplineKeys[K] = {Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(2, 0, 1)};
const Vector3 kTangent1[K - 1] = {Vector3(0.3f, 0.5f, 0), Vector3(1.3f, 2.2f, 0.1f)};
const Vector3 kTangent2[K - 1] = {Vector3(0.7f, 1.8f, 0), Vector3(1.8f, 0.2f, 0.9f)};
const Vector3 kStillPos(0, 1, 0);
const Quat kStillRot = kxtest::axisAngle(0, 1, 0, 0.3f);

struct Bytes {
    std::vector<uint8_t> b;
    size_t align(size_t a)
    {
        b.resize((b.size() + a - 1) / a * a, 0);
        return b.size();
    }
    size_t reserve(size_t n)
    {
        const size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    template <typename T> void put(size_t at, const T& v) { std::memcpy(b.data() + at, &v, sizeof(T)); }
};

void tanQuarter(Quat q, float v[3])
{
    if (q.w < 0)
        q = Quat(-q.x, -q.y, -q.z, -q.w);
    v[0] = q.x / (1 + q.w);
    v[1] = q.y / (1 + q.w);
    v[2] = q.z / (1 + q.w);
}

Quat conj(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

Quat meanOfBytes(uint8_t b)
{
    const float v = float(b) * 0.00784313772f - 1.0f;
    const float k = 3 * v * v;
    return Quat(2 * v / (1 + k), 2 * v / (1 + k), 2 * v / (1 + k), (1 - k) / (1 + k));
}

// Writes fields least significant bit first into a record.
void putBits(std::vector<uint8_t>& b, size_t recordAt, uint32_t& bit, uint32_t value, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i, ++bit)
        if ((value >> i) & 1u)
            b[recordAt + bit / 8] |= uint8_t(1u << (bit % 8));
}

uint32_t quantise(float v, float lo, float hi, uint32_t bits)
{
    if (hi <= lo || bits == 0)
        return 0;
    return uint32_t(std::lround((v - lo) / (hi - lo) * float((1u << bits) - 1)));
}

// One kind: a range over all values, then per-channel data for one channel.
struct Kind {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    void add(const float v[3])
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    void writeRange(Bytes& w) const
    {
        const size_t at = w.reserve(24);
        for (int k = 0; k < 3; ++k) {
            w.put(at + 4 * k, lo[k]);
            w.put(at + 12 + 4 * k, hi[k]);
        }
    }
};

void writeData(Bytes& w, uint8_t bits, uint8_t mean)
{
    const size_t at = w.reserve(9);
    for (int k = 0; k < 3; ++k) {
        w.b[at + k] = bits;
        w.b[at + 3 + k] = mean;
        w.b[at + 6 + k] = 0;
    }
}

void writeStream(Bytes& w, const std::vector<std::array<float, 3>>& records, const Kind& kind, uint32_t bits,
                 uint32_t stride)
{
    w.align(4);
    const size_t at = w.reserve(records.size() * stride);
    for (size_t r = 0; r < records.size(); ++r) {
        uint32_t bit = 0;
        for (int k = 0; k < 3; ++k)
            putBits(w.b, at + r * stride, bit, quantise(records[r][size_t(k)], kind.lo[k], kind.hi[k], bits), bits);
    }
}

constexpr uint8_t kMeanByte = 128;

// The fixture clip, written from the layout: one section of 21 frames and 3
// knots; channel 0 sampled, 1 unchanging position and spline rotation, 2
// spline position and unchanging rotation. Rotations of animated channels
// are stored in character space.
std::vector<uint8_t> writeZNB()
{
    Bytes w;
    w.reserve(52);
    w.put<float>(16, float(kFrames - 1) / kFps);
    w.put<float>(20, kFps);
    w.put<uint32_t>(24, 3);
    w.put<uint32_t>(28, 1);
    w.put<uint32_t>(32, 52);
    w.reserve(8);
    w.put<uint32_t>(40, 60);
    w.reserve(4);
    // Channel-set record.
    const size_t csr = w.align(128);
    w.put<uint32_t>(36, uint32_t(csr));
    w.reserve(80);
    w.put(csr, Quat::identity());
    w.put<uint16_t>(csr + 16, 0);
    w.put<uint16_t>(csr + 20, 1);
    w.put<uint16_t>(csr + 22, 1);
    float still[3];
    tanQuarter(kStillRot, still);
    // Flat ranges of one value: every key decodes to the minimum.
    for (int k = 0; k < 3; ++k) {
        const float p[3] = {kStillPos.x, kStillPos.y, kStillPos.z};
        w.put(csr + 24 + 4 * k, p[k]);
        w.put(csr + 36 + 4 * k, p[k]);
        w.put(csr + 48 + 4 * k, still[k]);
        w.put(csr + 60 + 4 * k, still[k]);
    }
    w.reserve(6);
    w.align(4);
    w.reserve(6);

    const size_t sec = w.align(128);
    w.put<uint32_t>(60, uint32_t(sec));
    w.reserve(156);
    const uint16_t header[] = {0, kFrames, 1, 1, K, 1, 1, 5, 6, 6, 1, 6, 1, 1, 1, 1, 1, 1};
    std::memcpy(w.b.data() + sec + 4, header, sizeof(header));
    // Mean ranges are all zero: position and tangent means add nothing.

    std::vector<std::array<float, 3>> rec;
    Kind kind;
    // Sampled positions, 12 bits a component.
    for (uint32_t f = 0; f < kFrames; ++f) {
        const Vector3 p = sampledPos(float(f) / kFps);
        rec.push_back({p.x, p.y, p.z});
        kind.add(rec.back().data());
    }
    w.align(4);
    kind.writeRange(w);
    writeData(w, 12, 0);
    writeStream(w, rec, kind, 12, 5);
    // Sampled rotations around the mean, 16 bits.
    rec.clear();
    kind = Kind();
    const Quat mean = meanOfBytes(kMeanByte);
    for (uint32_t f = 0; f < kFrames; ++f) {
        float v[3];
        tanQuarter(conj(mean) * sampledRot(float(f) / kFps), v);
        rec.push_back({v[0], v[1], v[2]});
        kind.add(v);
    }
    w.align(4);
    kind.writeRange(w);
    writeData(w, 16, kMeanByte);
    writeStream(w, rec, kind, 16, 6);
    // Knots.
    w.align(4);
    for (uint16_t k : kKnots)
        w.put(w.reserve(2), k);
    // Spline positions: keys, first tangents, second tangents.
    rec.clear();
    kind = Kind();
    for (const Vector3& p : kSplineKeys)
        rec.push_back({p.x, p.y, p.z});
    for (const Vector3& p : kTangent1)
        rec.push_back({p.x, p.y, p.z});
    for (const Vector3& p : kTangent2)
        rec.push_back({p.x, p.y, p.z});
    for (const auto& r : rec)
        kind.add(r.data());
    w.align(4);
    kind.writeRange(w);
    writeData(w, 16, 0);
    writeStream(w, rec, kind, 16, 6);
    // Spline rotations: keys around the mean with their sign bits, zero tangents.
    rec.clear();
    kind = Kind();
    std::vector<uint8_t> signBits;
    for (const Quat& q : kSplineRot) {
        Quat s = conj(mean) * q;
        signBits.push_back(s.w < 0 ? 1 : 0);
        float v[3];
        tanQuarter(s, v);
        rec.push_back({v[0], v[1], v[2]});
        kind.add(v);
    }
    w.align(4);
    kind.writeRange(w);
    writeData(w, 16, kMeanByte);
    w.align(4);
    for (uint8_t s : signBits)
        w.b[w.reserve(1)] = s;
    writeStream(w, rec, kind, 16, 6);
    w.align(4);
    Kind zero;
    const float z[3] = {0, 0, 0};
    zero.add(z);
    zero.writeRange(w);
    writeData(w, 0, 0);
    w.align(4);
    w.reserve(2 * (K - 1));
    w.align(4);
    w.put<uint32_t>(56, uint32_t(w.b.size() - sec));
    return w.b;
}

AlignedBlock chainRig()
{
    static const char* const names[] = {"root", "b1", "b2", "b3"};
    static const uint32_t parents[] = {KX::AnimRigDef::kNoParent, 0, 1, 0};
    const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(4, names);
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    EXPECT_NE(KX::AnimRigDef::init(r, 4, parents, names, 0, 0), nullptr);
    return b;
}

AlignedBlock znbMap()
{
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(3, 4);
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, 3, 4);
    for (uint16_t c = 0; c < 3; ++c)
        EXPECT_TRUE(m->setEntry(c, uint16_t(c + 1), c));
    const uint16_t zero[] = {0}, r1[] = {1}, r2[] = {2}, r3[] = {3};
    EXPECT_TRUE(m->addCompToRigMapTablePos(1, r2, zero));
    EXPECT_TRUE(m->addCompToRigMapTablePos(1, r1, zero));
    EXPECT_TRUE(m->addCompToRigMapTablePos(1, r3, zero));
    EXPECT_TRUE(m->addCompToRigMapTableQuat(1, r3, zero));
    EXPECT_TRUE(m->addCompToRigMapTableQuat(1, r1, zero));
    EXPECT_TRUE(m->addCompToRigMapTableQuat(1, r2, zero));
    return b;
}

Quat nlerp(const Quat& a, Quat b, float t)
{
    if (a.dot(b) < 0)
        b = Quat(-b.x, -b.y, -b.z, -b.w);
    Quat q((1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z, (1 - t) * a.w + t * b.w);
    const float n = std::sqrt(q.dot(q));
    return Quat(q.x / n, q.y / n, q.z / n, q.w / n);
}

TEST(KxAnimSourceZNB, DecodesEveryChannelKindIntoLocalSpace)
{
    EXPECT_EQ(sizeof(KX::AnimSectionZNB), 156u);
    EXPECT_EQ(sizeof(KX::ChannelSetInfoZNB), 80u);
    EXPECT_EQ(sizeof(KX::QuantisationDataZNB), 9u);
    const std::vector<uint8_t> stored = writeZNB();
    AlignedBlock clip(stored.data(), stored.size());
    auto* znb = reinterpret_cast<KX::AnimSourceZNB*>(clip.data());
    ASSERT_TRUE(znb->locate(uint32_t(stored.size())));
    AlignedBlock rb = chainRig(), mb = znbMap();
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());

    struct Sample {
        uint32_t frame;
        float t;
    } samples[] = {{0, 0}, {3, 0}, {3, 0.5f}, {10, 0}, {14, 0.25f}, {19, 0.9f}, {20, 0}};
    for (const Sample& s : samples) {
        const float time = (float(s.frame) + s.t) / kFps;
        PoseBuffer out(4);
        znb->animComputeAtTime(time, rig, map, 0, nullptr, out.buffer, nullptr);
        const uint32_t f1 = std::min(s.frame + 1, kFrames - 1);
        const float s0 = float(s.frame) / kFps, s1 = float(f1) / kFps;
        // Sampled channel: linear positions, normalised-linear rotations.
        const Vector3 a = sampledPos(s0), b = sampledPos(s1);
        EXPECT_LE(kxtest::posDistance(out.pos(1), Vector3(a.x + s.t * (b.x - a.x), a.y + s.t * (b.y - a.y),
                                                          a.z + s.t * (b.z - a.z))),
                  2e-3f)
            << time;
        const Quat world1 = nlerp(sampledRot(s0), sampledRot(s1), s.t);
        EXPECT_LE(kxtest::quatDistance(out.quat(1), world1), 1e-3f) << time;
        // Spline rotation with zero tangents: the slerp of its knots by
        // 3u² − 2u³; stored in character space, handed out local to bone 1.
        const uint32_t c = s.frame >= 10 ? 1 : 0;
        const float u = (float(s.frame) - kKnots[c] + s.t) / 10.0f;
        const Quat world2 = kxtest::exactSlerp(kSplineRot[c], kSplineRot[c + 1], 3 * u * u - 2 * u * u * u);
        EXPECT_LE(kxtest::quatDistance(out.quat(2), conj(world1) * world2), 3e-3f) << time;
        EXPECT_LE(kxtest::posDistance(out.pos(2), kStillPos), 1e-6f) << time;
        // Spline position: the Bezier of its segment.
        const float iu = 1 - u;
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
    uint32_t sec, secSize;
    std::memcpy(&sec, bytes.data() + 60, 4);
    std::memcpy(&secSize, bytes.data() + 56, 4);
    bytes.resize((bytes.size() + 127) / 128 * 128);
    const uint32_t sec2 = uint32_t(bytes.size());
    bytes.insert(bytes.end(), bytes.begin() + sec, bytes.begin() + sec + secSize);
    const uint16_t start2 = 20;
    std::memcpy(bytes.data() + sec2 + 4, &start2, 2);
    const uint32_t arrays = uint32_t((bytes.size() + 3) / 4 * 4);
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
    EXPECT_EQ(znb->findSectionIndexFromFrameIndex(19), 0u);
    EXPECT_EQ(znb->findSectionIndexFromFrameIndex(20), 1u);
    EXPECT_EQ(znb->findSectionIndexFromFrameIndex(400), 1u);
    AlignedBlock rb = chainRig(), mb = znbMap();
    PoseBuffer last(4), next(4), first(4);
    const auto* rig = reinterpret_cast<const KX::AnimRigDef*>(rb.data());
    const auto* map = reinterpret_cast<const KX::RigToAnimMap*>(mb.data());
    znb->animComputeAtTime(19.0f / kFps, rig, map, 0, nullptr, last.buffer, nullptr);
    znb->animComputeAtTime(20.0f / kFps, rig, map, 0, nullptr, next.buffer, nullptr);
    znb->animComputeAtTime(0.0f, rig, map, 0, nullptr, first.buffer, nullptr);
    // Frame 20 is the second section's first frame: the fixture's frame 0.
    EXPECT_LE(kxtest::posDistance(next.pos(1), first.pos(1)), 1e-6f);
    EXPECT_LE(kxtest::posDistance(last.pos(1), sampledPos(19.0f / kFps)), 2e-3f);
}

TEST(KxAnimSourceZNB, KnotSearchEndsForEveryInput)
{
    const uint16_t knots[] = {5, 10, 20, 40};
    struct Case {
        uint32_t frame, interval;
    } cases[] = {{0, 0}, {4, 0}, {5, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 2}, {1000, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(KX::knotInterval(4, knots, c.frame), c.interval) << c.frame;
    const uint16_t unordered[] = {30, 2, 50, 1, 7};
    for (uint32_t f = 0; f < 60; ++f)
        EXPECT_LE(KX::knotInterval(5, unordered, f), 3u);
    EXPECT_EQ(KX::knotInterval(1, knots, 7), 0u);
}

TEST(KxAnimSourceZNB, BitFieldsAndPolynomials)
{
    // Fields least significant bit first, across bytes; the window stops
    // at the stream's end.
    const uint8_t stream[] = {0xB4, 0x5A, 0xFF};
    EXPECT_EQ(KX::readBitField(stream, 3, 0, 4), 0x4u);
    EXPECT_EQ(KX::readBitField(stream, 3, 4, 8), 0xABu);
    EXPECT_EQ(KX::readBitField(stream, 3, 0, 0), 0u);
    EXPECT_EQ(KX::readBitField(stream, 3, 20, 16), 0xFu) << "bits past the end read as 0";
    for (float x = 0.0f; x < 7.0f; x += 0.01f) {
        float s, c;
        KX::fastSinCos(x, s, c);
        EXPECT_NEAR(s, std::sin(x), 3e-4f) << x; // the polynomials' own error
        EXPECT_NEAR(c, std::cos(x), 3e-4f) << x;
    }
    for (float a = -3.1f; a < 3.1f; a += 0.01f)
        EXPECT_NEAR(KX::fastAtan2(std::sin(a), std::cos(a)), a, 2e-3f) << a;
    EXPECT_EQ(KX::fastAtan2(0.0f, 0.0f), 0.0f);
}

TEST(KxAnimSourceZNB, LocateRefusesDamagedSectionsAndLeavesThemUnchanged)
{
    const std::vector<uint8_t> good = writeZNB();
    uint32_t sec;
    std::memcpy(&sec, good.data() + 60, 4);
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
    for (int t = 0; t < 3; ++t) {
        ASSERT_TRUE(m->addCompToRigMapTablePos(3, rigs, comps));
        ASSERT_TRUE(m->addCompToRigMapTableQuat(3, rigs, comps));
    }
    PoseBuffer out(4);
    znb->animComputeAtTime(0.4f, rig, m, 0, nullptr, out.buffer, nullptr);
    // Bone 0 keeps its stored rotation: nothing above it to take it out of.
    EXPECT_LE(kxtest::quatDistance(out.quat(0), Quat::identity()), 1e-6f)
        << "the channel-set record names rig channel 0 as the stored root";
    EXPECT_FALSE(out.buffer->isFull());
}

} // namespace
