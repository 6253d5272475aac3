// Channel codecs of the animation module: a skeleton of 30 bones (a
// position and a rotation track each) over 10 seconds at 30 samples per
// second, decoded from wavelet channels and from raw fixed-point channels,
// played in order at 60 frames per second (every other frame between two
// samples) and sought at random.
//
// Counters: bytes_per_track_s is the stored size of the tracks (the "Data"
// array and, for wavelets, the code tables) per track and second of
// animation; max_err_pos and max_err_rot are the largest difference between a
// decoded sample and the signal it was made from (in metres, and in
// quaternion components).

#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "../engine/tests/anm/wavelet_encoder.h"
#include "../engine/tests/res/node_fixture.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CWaveletCodec.h"
#include "res/CResLock.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace restest;
namespace anm = qor::anm;
using Vec3 = qor::GVec3<float>;
using Quat = qor::numeric::TQuaternion<float>;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Times two ways of storing the same synthetic skeleton motion, wavelet and raw fixed point, and
// measures what each costs in size and accuracy. The first call to Skeleton generates the signals,
// encodes them both ways into one document and keeps locks on the resulting blocks. Wavelet and
// Fixed each pick a codec pair with its blocks, and the two benchmarks run Decode on that choice
// in order or at random positions. Report runs after the timed loop and decodes the stored samples
// again to compare them with the source signals.
constexpr std::uint32_t kBones = 30;
constexpr std::uint32_t kSamples = 300;
// 300 samples at 30 per second make 10 seconds. The rate is written out again where the signals
// are generated, so both places must change together.
constexpr double kSeconds = kSamples / 30.0;

// Copies the elements' memory as it stands, so T must be trivially copyable.
template <class T> std::vector<unsigned char> BytesOf(const std::vector<T>& v)
{
    std::vector<unsigned char> out(v.size() * sizeof(T));
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// Member order matters: the locks are declared after the document they are taken from, so they are
// destroyed before it.
struct CSkeleton {
    // Source signals: per scalar channel, per sample.
    std::vector<std::vector<double>> pos, rot;
    wavelettest::TEncoded wavePos, waveRot;
    CTestRes doc;
    qor::res::CResLock posWave, rotWave, posFixed, rotFixed;
    anm::CWaveletPosCodec* posCodec = nullptr;
    anm::CWaveletRotCodec* rotCodec = nullptr;
    std::size_t waveletBytes = 0, fixedBytes = 0;

    CSkeleton()
    {
        // The name table has to be ready before Id and Name are used further down.
        BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
        // A fixed seed gives the same signals on each run, so sizes and errors can be compared
        // between runs. Drawing the values in another order would change them.
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> phase(0, 6.28), speed(0.2, 2.0);
        pos.assign(3 * kBones, std::vector<double>(kSamples));
        rot.assign(4 * kBones, std::vector<double>(kSamples));
        for (std::uint32_t b = 0; b < kBones; ++b) {
            const double p0 = phase(rng), w0 = speed(rng), w1 = speed(rng);
            for (std::uint32_t t = 0; t < kSamples; ++t) {
                const double s = t / 30.0;
                pos[3 * b][t] = 0.3 * std::sin(w0 * s + p0);
                pos[3 * b + 1][t] = 1.0 + 0.05 * std::cos(w1 * s);
                pos[3 * b + 2][t] = b == 0 ? 0.8 * s : 0.0; // the root walks; bones stay at their rest offset
                // The axis (ax, 0, az) has unit length, so the half-angle form below is a unit
                // quaternion. The angle stays within 0.6 either way, which keeps w at cos(0.3),
                // about 0.955, or more, so the tracks have no sign flips.
                const double angle = 0.6 * std::sin(w1 * s + p0), axisTilt = 0.3 * std::cos(w0 * s);
                const double ax = std::cos(axisTilt), az = std::sin(axisTilt);
                rot[4 * b][t] = ax * std::sin(angle / 2);
                rot[4 * b + 1][t] = 0.0;
                rot[4 * b + 2][t] = az * std::sin(angle / 2);
                rot[4 * b + 3][t] = std::cos(angle / 2);
            }
        }
        // Positions are encoded as int and rotations as short; the code sizes 4 and 2 passed to
        // `wavelet` below are the sizes of those types.
        wavelettest::Encode<int>(pos, 12, 4, wavePos);
        wavelettest::Encode<short>(rot, 14, 4, waveRot);

        std::vector<anm::TFixedVec3> fixedPos;
        std::vector<anm::TFixedQuat> fixedRot;
        // The raw layout is sample by sample, with the bones side by side inside a sample: bone 5
        // of sample 2 is element 2 * 30 + 5 = 65. The source signals are the other way round,
        // channel first.
        for (std::uint32_t t = 0; t < kSamples; ++t) {
            for (std::uint32_t b = 0; b < kBones; ++b) {
                // 4096 is 2 to the 12th, so rounding costs at most 1/8192. The root's last z, 0.8
                // * 299 / 30 = 7.9733, becomes 32659.
                auto q12 = [&](double v) {
                    return anm::TFixed<12u, std::int32_t>{std::int32_t(std::lround(v * 4096))};
                };
                // Quaternion components lie within -1 to 1, so the largest stored value is 16384,
                // which fits 16 bits.
                auto q14 = [&](double v) {
                    return anm::TFixed<14u, std::int16_t>{std::int16_t(std::lround(v * 16384))};
                };
                fixedPos.push_back({q12(pos[3 * b][t]), q12(pos[3 * b + 1][t]), q12(pos[3 * b + 2][t])});
                fixedRot.push_back(
                    {q14(rot[4 * b][t]), q14(rot[4 * b + 1][t]), q14(rot[4 * b + 2][t]), q14(rot[4 * b + 3][t])});
            }
        }
        // Track b goes to slot b; Report depends on this when it compares output b with the source
        // channels of bone b.
        std::vector<std::int16_t> slots(kBones);
        for (std::uint32_t b = 0; b < kBones; ++b) slots[b] = std::int16_t(b);

        auto wavelet = [&](const wavelettest::TEncoded& e, std::uint32_t codeSize) {
            return D({{"Type", Id("WaveletSample")},
                      {"Data", Bin(4, BytesOf(e.data))},
                      {"Offset", Bin(2, BytesOf(slots))},
                      {"Properties", D({{"CompressChannels", U(e.channels)},
                                        {"NumAproximations", U(e.approximations)},
                                        {"HuffSize", Bin(16, BytesOf(e.huffSize))},
                                        {"HuffCode", Bin(codeSize, e.huffCode)},
                                        {"QuantizedRadix", U(e.radix)}})}});
        };
        // The element size follows from the vector's type, so one lambda serves positions and
        // rotations.
        auto fixed = [&](auto& data) {
            using T = typename std::decay_t<decltype(data)>::value_type;
            return D({{"Type", Id("RawFixedSample")},
                      {"Data", Bin(sizeof(T), BytesOf(data))},
                      {"Offset", Bin(2, BytesOf(slots))}});
        };
        CImage(D({{"PosW", wavelet(wavePos, 4)},
                  {"RotW", wavelet(waveRot, 2)},
                  {"PosF", fixed(fixedPos)},
                  {"RotF", fixed(fixedRot)}}))
            .Install(doc);
        const qor::res::CResLock root(&doc);
        posWave = root.DictFind(Name("PosW"));
        rotWave = root.DictFind(Name("RotW"));
        posFixed = root.DictFind(Name("PosF"));
        rotFixed = root.DictFind(Name("RotF"));
        posCodec = anm::CWaveletPosCodec::Create(posWave, kSamples);
        rotCodec = anm::CWaveletRotCodec::Create(rotWave, kSamples);

        // Data and size tables count four bytes per element, while the code tables are already
        // bytes. Slot arrays and properties are left out for both encodings.
        waveletBytes =
            4 * (wavePos.data.size() + wavePos.huffSize.size() + waveRot.data.size() + waveRot.huffSize.size()) +
            wavePos.huffCode.size() + waveRot.huffCode.size();
        fixedBytes = fixedPos.size() * sizeof(anm::TFixedVec3) + fixedRot.size() * sizeof(anm::TFixedQuat);
    }
    // Runs before the members are destroyed, so the codecs are released while their blocks and
    // document still exist.
    ~CSkeleton()
    {
        if (posCodec) posCodec->Release();
        if (rotCodec) rotCodec->Release();
    }
};

// Built on first use and shared by the benchmarks, so the encoding is done once and outside the
// timed loops.
CSkeleton& Skeleton()
{
    static CSkeleton s;
    return s;
}

// Borrowed pointers only; the blocks belong to the static skeleton, which outlives the benchmark
// runs.
struct TCodecs {
    const anm::IAnimCodec* pos;
    const anm::IAnimCodec* rot;
    const qor::res::CResLock* posBlock;
    const qor::res::CResLock* rotBlock;
    std::size_t bytes;
};

TCodecs Wavelet()
{
    CSkeleton& s = Skeleton();
    return {s.posCodec, s.rotCodec, &s.posWave, &s.rotWave, s.waveletBytes};
}

TCodecs Fixed()
{
    CSkeleton& s = Skeleton();
    return {anm::CRawCodec<anm::TFixedVec3, Vec3>::Create(), anm::CRawCodec<anm::TFixedQuat, Quat>::Create(),
            &s.posFixed, &s.rotFixed, s.fixedBytes};
}

// The views point into this object's own vectors, which must therefore be declared first and not
// be resized. A copy's views would still write to the original's buffers, so pass it by reference.
struct TFrames {
    std::vector<Vec3> pos = std::vector<Vec3>(kBones);
    std::vector<Quat> rot = std::vector<Quat>(kBones);
    anm::TArray<void> posView{pos.data(), kBones, sizeof(Vec3)};
    anm::TArray<void> rotView{rot.data(), kBones, sizeof(Quat)};
};

// The position counts samples, from 0 to kSamples - 1; a fraction falls between two samples.
void Decode(const TCodecs& c, TFrames& f, float position)
{
    c.pos->GetFrame(f.posView, *c.posBlock, position);
    c.rot->GetFrame(f.rotView, *c.rotBlock, position);
}

// Error counters over every stored sample, and the storage counter.
void Report(benchmark::State& state, const TCodecs& c)
{
    CSkeleton& s = Skeleton();
    TFrames f;
    double errPos = 0, errRot = 0;
    for (std::uint32_t t = 0; t < kSamples; ++t) {
        // Whole positions land on stored samples, so the error shows the encoding and not the
        // blending between samples.
        Decode(c, f, float(t));
        for (std::uint32_t b = 0; b < kBones; ++b) {
            // Indexing from x relies on the components lying next to each other as floats, in the
            // order x, y, z and w.
            const float* p = &f.pos[b].x;
            const float* q = &f.rot[b].x;
            for (int k = 0; k < 3; ++k) errPos = std::max(errPos, std::fabs(p[k] - s.pos[3 * b + k][t]));
            // Compared with sign, so a decoded -q would count as a large error although it is the
            // same rotation.
            for (int k = 0; k < 4; ++k) errRot = std::max(errRot, std::fabs(q[k] - s.rot[4 * b + k][t]));
        }
    }
    // Two tracks for 30 bones over 10 seconds are 600 track-seconds, so 60000 bytes would read as
    // 100.
    state.counters["bytes_per_track_s"] = double(c.bytes) / (2.0 * kBones * kSeconds);
    state.counters["max_err_pos"] = errPos;
    state.counters["max_err_rot"] = errRot;
    // An iteration decodes the whole skeleton and counts as 30 bone frames. The iteration count is
    // final only after the loop, hence the call at the end.
    state.counters["bone_frames/s"] =
        benchmark::Counter(double(state.iterations()) * kBones, benchmark::Counter::kIsRate);
}

// Playback at 60 frames per second: positions 0, 0.5, 1, 1.5, ...
void InOrder(benchmark::State& state, TCodecs (*codecs)())
{
    const TCodecs c = codecs();
    TFrames f;
    float position = 0;
    for (auto _ : state) {
        Decode(c, f, position);
        benchmark::DoNotOptimize(f.pos.data());
        position += 0.5f;
        // The last sample, 299, is still played before the wrap, giving 599 positions per pass.
        // Steps of 0.5 are exact in float, so the position does not drift.
        if (position > kSamples - 1) position = 0;
    }
    Report(state, c);
}

void RandomSeek(benchmark::State& state, TCodecs (*codecs)())
{
    const TCodecs c = codecs();
    TFrames f;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> any(0.0f, float(kSamples - 1));
    // Drawn before the loop, so the random generator is not timed.
    std::vector<float> positions(4096);
    for (float& p : positions) p = any(rng);
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 4096 is a power of two: step 4096 reads entry 0 again.
        Decode(c, f, positions[i++ & 4095]);
        benchmark::DoNotOptimize(f.pos.data());
    }
    Report(state, c);
}

// The functions are passed, not their results, so registering a benchmark does not build the
// skeleton.
BENCHMARK_CAPTURE(InOrder, wavelet, &Wavelet);
BENCHMARK_CAPTURE(InOrder, raw_fixed, &Fixed);
BENCHMARK_CAPTURE(RandomSeek, wavelet, &Wavelet);
BENCHMARK_CAPTURE(RandomSeek, raw_fixed, &Fixed);

} // namespace

BENCHMARK_MAIN();
