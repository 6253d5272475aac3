// The animation runtime's fast approximations and allocators against their
// peers, in one run.
//
// Math: QVP::Quat::fastSlerp, QVP::fastSin and QVP::fastArccos against glm
// (glm::slerp, glm::fastSin, glm::fastAcos) and the C++ library
// (std::sin, std::acos, a slerp written with them). Each row also reports
// "max_err": the largest error of that function over a dense sweep of its
// range against the exact value in double precision, measured once outside
// the timing, so speed and accuracy read side by side.
//
// Allocation: one network update's pattern. Per update the tasks create a
// few hundred small attributes of a handful of formats (32, 48, 64 and 240
// bytes at 16) and some poses (one transform-buffer format at 128), give
// back most poses within the update, and everything else dies with the
// update. The fast heap recycles the pose format and resets once per update;
// the free list serves every format from per-format chunks; glibc allocates
// and frees every block (mimalloc does in mimalloc_bench). items/s count one
// block.
#include "QVFastHeapAllocator.h"
#include "QVFastMath.h"
#include "QVFreeList.h"
#include "QVVector3.h"
#include "update_alloc_pattern.h"
#include "kxAttribDataTransformBuffer.h"

#include <benchmark/benchmark.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/fast_trigonometry.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// glibc's own allocator under the names that stay glibc's whatever else is
// linked (mimalloc runs this pattern in mimalloc_bench).
extern "C" void* __libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void*);

namespace {

constexpr int kN = 4096;

// ---------------------------------------------------------------- inputs

std::vector<float> angles()
{
    std::vector<float> v(kN);
    for (int i = 0; i < kN; ++i) v[i] = float(-M_PI + 2.0 * M_PI * (i + 0.5) / kN);
    return v;
}

std::vector<float> cosines()
{
    std::vector<float> v(kN);
    for (int i = 0; i < kN; ++i) v[i] = float((i + 0.5) / kN);
    return v;
}

struct SlerpCase {
    QVP::Quat q0, q1;
    float t, d;
};

// Unit quaternion pairs at angles across 0..π/2 between them (d = cos θ in
// 0..1) and weights across 0..1.
std::vector<SlerpCase> slerpCases()
{
    std::vector<SlerpCase> v(kN);
    for (int i = 0; i < kN; ++i) {
        const double theta = 0.5 * M_PI * ((i * 37) % kN) / kN;
        const double axisAngle = 0.001 * i;
        const QVP::Quat q0(0, 0, 0, 1);
        const QVP::Quat q1(float(std::sin(theta) * std::cos(axisAngle)), float(std::sin(theta) * std::sin(axisAngle)),
                           0.0f, float(std::cos(theta)));
        v[i] = {q0, q1, float(double(i % 97) / 96.0), q0.dot(q1)};
    }
    return v;
}

// ---------------------------------------------------------------- references

QVP::Quat stdSlerp(const QVP::Quat& a, const QVP::Quat& b, float t)
{
    const float d = a.dot(b);
    if (d > 0.9999f) {
        return QVP::Quat(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
    }
    const float theta = std::acos(d);
    const float s = 1.0f / std::sin(theta);
    const float w0 = std::sin((1.0f - t) * theta) * s;
    const float w1 = std::sin(t * theta) * s;
    return QVP::Quat(w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w);
}

void exactSlerp(const QVP::Quat& a, const QVP::Quat& b, double t, double out[4])
{
    const double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    const double theta = std::acos(std::min(1.0, d));
    const double s = std::sin(theta);
    const double w0 = s < 1e-12 ? 1.0 - t : std::sin((1.0 - t) * theta) / s;
    const double w1 = s < 1e-12 ? t : std::sin(t * theta) / s;
    out[0] = w0 * a.x + w1 * b.x;
    out[1] = w0 * a.y + w1 * b.y;
    out[2] = w0 * a.z + w1 * b.z;
    out[3] = w0 * a.w + w1 * b.w;
}

glm::quat toGlm(const QVP::Quat& q) { return glm::quat(q.w, q.x, q.y, q.z); }

// Largest error over a sweep 64 times denser than the timed inputs.
template <typename F> double maxErrorSin(F f)
{
    double e = 0;
    const int n = kN * 64;
    for (int i = 0; i <= n; ++i) {
        const float x = float(-M_PI + 2.0 * M_PI * i / n);
        e = std::max(e, std::fabs(double(f(x)) - std::sin(double(x))));
    }
    return e;
}

template <typename F> double maxErrorAcos(F f)
{
    double e = 0;
    const int n = kN * 64;
    for (int i = 0; i <= n; ++i) {
        const float c = float(double(i) / n);
        e = std::max(e, std::fabs(double(f(c)) - std::acos(double(c))));
    }
    return e;
}

template <typename F> double maxErrorSlerp(F f)
{
    double e = 0;
    for (int di = 0; di <= 256; ++di) {
        const double theta = 0.5 * M_PI * di / 256;
        const QVP::Quat q0(0, 0, 0, 1);
        const QVP::Quat q1(float(std::sin(theta)), 0.0f, 0.0f, float(std::cos(theta)));
        for (int ti = 0; ti <= 256; ++ti) {
            const float t = float(ti / 256.0);
            const QVP::Quat r = f(q0, q1, t);
            double x[4];
            exactSlerp(q0, q1, t, x);
            e = std::max(
                {e, std::fabs(r.x - x[0]), std::fabs(r.y - x[1]), std::fabs(r.z - x[2]), std::fabs(r.w - x[3])});
        }
    }
    return e;
}

const auto kFastSlerp = [](const QVP::Quat& a, const QVP::Quat& b, float t) {
    return QVP::Quat::fastSlerp(a, b, t, a.dot(b));
};
const auto kGlmSlerp = [](const QVP::Quat& a, const QVP::Quat& b, float t) {
    const glm::quat r = glm::slerp(toGlm(a), toGlm(b), t);
    return QVP::Quat(r.x, r.y, r.z, r.w);
};

// ---------------------------------------------------------------- math rows

template <typename F> void runUnary(benchmark::State& state, const std::vector<float>& in, F f, double maxErr)
{
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) out[i] = f(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
    state.counters["max_err"] = maxErr;
}

void BM_Sin_Kalvex(benchmark::State& s)
{
    runUnary(
        s, angles(), [](float x) { return QVP::fastSin(x); }, maxErrorSin([](float x) { return QVP::fastSin(x); }));
}
void BM_Sin_Glm(benchmark::State& s)
{
    runUnary(
        s, angles(), [](float x) { return glm::fastSin(x); }, maxErrorSin([](float x) { return glm::fastSin(x); }));
}
void BM_Sin_Std(benchmark::State& s)
{
    runUnary(
        s, angles(), [](float x) { return std::sin(x); }, maxErrorSin([](float x) { return std::sin(x); }));
}
void BM_Arccos_Kalvex(benchmark::State& s)
{
    runUnary(
        s, cosines(), [](float c) { return QVP::fastArccos(c); },
        maxErrorAcos([](float c) { return QVP::fastArccos(c); }));
}
void BM_Arccos_Glm(benchmark::State& s)
{
    runUnary(
        s, cosines(), [](float c) { return glm::fastAcos(c); }, maxErrorAcos([](float c) { return glm::fastAcos(c); }));
}
void BM_Arccos_Std(benchmark::State& s)
{
    runUnary(
        s, cosines(), [](float c) { return std::acos(c); }, maxErrorAcos([](float c) { return std::acos(c); }));
}

template <typename F> void runSlerp(benchmark::State& state, F f)
{
    const std::vector<SlerpCase> in = slerpCases();
    std::vector<QVP::Quat> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) out[i] = f(in[i].q0, in[i].q1, in[i].t);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
    state.counters["max_err"] = maxErrorSlerp(f);
}

void BM_Slerp_Kalvex(benchmark::State& s) { runSlerp(s, kFastSlerp); }
void BM_Slerp_Glm(benchmark::State& s) { runSlerp(s, kGlmSlerp); }
void BM_Slerp_Std(benchmark::State& s) { runSlerp(s, stdSlerp); }

// ---------------------------------------------------------------- allocation

using benchalloc::Request;

// The pattern with this runtime's pose size.
template <typename Alloc, typename Free, typename EndUpdate>
void runUpdates(benchmark::State& state, Alloc alloc, Free release, EndUpdate endUpdate)
{
    benchalloc::runUpdates(state, KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(40).size, alloc, release,
                           endUpdate);
}

void BM_Alloc_KalvexFastHeap(benchmark::State& state)
{
    QVP::Memory::init();
    const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(512 * 1024);
    void* block = QVP::Memory::memAllocAligned(f.size, f.alignment);
    QVP::FastHeapAllocator* heap = QVP::FastHeapAllocator::init(block, f.size, 512 * 1024);
    const uint32_t poseSize = KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(40).size;
    heap->setRecycledFormat(QVP::Memory::Format(poseSize, 128));
    runUpdates(
        state, [&](const Request& r) { return heap->memAlloc(r.size, r.alignment); },
        [&](void* p) { heap->memFree(p); },
        [&](const std::vector<Request>&, std::vector<void*>&) {
            heap->reset();
            heap->setRecycledFormat(QVP::Memory::Format(poseSize, 128));
        });
    QVP::Memory::memFree(block);
    QVP::Memory::shutdown();
}

void BM_Alloc_KalvexFreeList(benchmark::State& state)
{
    QVP::Memory::init();
    {
        QVP::FreelistMemoryAllocator lists(16384);
        runUpdates(
            state, [&](const Request& r) { return lists.memAlloc(r.size, r.alignment); },
            [&](void* p) { lists.memFree(p); },
            [&](const std::vector<Request>&, std::vector<void*>& blocks) {
                for (void*& b : blocks)
                    if (b) {
                        lists.memFree(b);
                        b = nullptr;
                    }
            });
    }
    QVP::Memory::shutdown();
}

// One format's list grown to many chunks, all full: each iteration gives an
// entry of the newest chunk back and takes one again, so the figure is what
// finding the one free entry behind the full chunks costs.
void BM_Alloc_KalvexFreeListBehindFullChunks(benchmark::State& state)
{
    QVP::Memory::init();
    {
        QVP::HeapAllocator heap;
        const QVP::Memory::Format entry(48, 16);
        const QVP::Memory::Format listFormat = QVP::FastFreeList::getMemoryRequirements(entry, 8);
        void* listMemory = QVP::Memory::memAllocAligned(listFormat.size, listFormat.alignment);
        QVP::Memory::Resource r{static_cast<uint8_t*>(listMemory), listFormat};
        QVP::FastFreeList* list = QVP::FastFreeList::init(r, entry, 8, &heap);
        std::vector<void*> live;
        for (int64_t i = 0; list && i < 8 * state.range(0); ++i) live.push_back(list->allocateEntry());
        if (!list || live.back() == nullptr) {
            state.SkipWithError("allocation failed");
        } else {
            void* p = live.back();
            for (auto _ : state) {
                if (!list->deallocateEntry(p)) break;
                p = list->allocateEntry();
                benchmark::DoNotOptimize(p);
            }
        }
        if (list) list->freeChunks();
        QVP::Memory::memFree(listMemory);
    }
    QVP::Memory::shutdown();
}

void BM_Alloc_GlibcMalloc(benchmark::State& state)
{
    runUpdates(
        state, [](const Request& r) { return __libc_memalign(r.alignment, r.size); }, [](void* p) { __libc_free(p); },
        [](const std::vector<Request>&, std::vector<void*>& blocks) {
            for (void*& b : blocks)
                if (b) {
                    __libc_free(b);
                    b = nullptr;
                }
        });
}

BENCHMARK(BM_Slerp_Kalvex);
BENCHMARK(BM_Slerp_Glm);
BENCHMARK(BM_Slerp_Std);
BENCHMARK(BM_Sin_Kalvex);
BENCHMARK(BM_Sin_Glm);
BENCHMARK(BM_Sin_Std);
BENCHMARK(BM_Arccos_Kalvex);
BENCHMARK(BM_Arccos_Glm);
BENCHMARK(BM_Arccos_Std);
BENCHMARK(BM_Alloc_KalvexFastHeap);
BENCHMARK(BM_Alloc_KalvexFreeList);
BENCHMARK(BM_Alloc_KalvexFreeListBehindFullChunks)->Arg(4)->Arg(64);
BENCHMARK(BM_Alloc_GlibcMalloc);

} // namespace

BENCHMARK_MAIN();
