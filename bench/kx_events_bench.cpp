// The event work in one character update, for two blended clips of 30
// events each: what it costs per update next to the pose sampling of the
// same clips (kx_bench and the clip benchmarks), in updates per second.
//
// Duration events: each update blends the two clips' duration-event sets
// into the blend's sync-event space with one of the twelve matching rules
// (one row per rule) and samples the result, as the blend tasks do; the
// output set comes from a fast heap reset per update. The search rules
// compare every event with every other, and those whose condition holds
// for many pairs (within range) make many output events.
//
// Discrete events: each update finds the events a step of 1/60 of the clip
// passed over in both clips' 30-event tracks, against a hand-written scan of
// the same interval (the least any implementation must do). Both sides are
// checked once, outside the timing, to find the same events.
//
// The event tasks of one update, run by id as the dispatcher runs them:
// each clip's discrete, curve and duration events sampled (task 13), the
// two duration sets blended (31), and the children's events combined with
// the blend's duration events sampled (30). bench/run.sh sets it next to
// the ZNA pose sampling of 30 bones (kx_clip_bench), so the share of events
// in a character's update can be read off.
#include "QVFastHeapAllocator.h"
#include "QVMemory.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxDurationEventBlend.h"
#include "kxManager.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackSync.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kEvents = 30;
constexpr float kStep = 1.0f / 60.0f;

// A stored event track of type 3 or 4: header, 12-byte events, name.
std::vector<uint64_t> storedTrack(uint32_t userData, uint32_t n, float length, uint32_t userBase)
{
    const uint32_t nameAt = 20 + 12 * n;
    std::vector<uint64_t> words((nameAt + 8) / 8 + 1, 0);
    auto* b = reinterpret_cast<uint8_t*>(words.data());
    const uint32_t header[5] = {n, 0, nameAt, userData, 20};
    std::memcpy(b, header, sizeof(header));
    for (uint32_t i = 0; i < n; ++i) {
        const float start = float(i) / float(n);
        const float dur = length > 0.0f ? length : 1.0f / float(n);
        const uint32_t user = userBase + i % 5;
        std::memcpy(b + 20 + 12 * i, &start, 4);
        std::memcpy(b + 24 + 12 * i, &dur, 4);
        std::memcpy(b + 28 + 12 * i, &user, 4);
    }
    std::memcpy(b + nameAt, "ev", 3);
    return words;
}

struct ClipEvents {
    std::vector<uint64_t> discreteWords, durationWords;
    const KX::EventTrackDefDiscrete* discrete = nullptr;
    KX::EventTrackSync sync{};
    KX::EventTrackDurationSet* set = nullptr;

    ClipEvents(QVP::MemoryAllocator* heap, uint32_t syncEvents, float durationLength)
    {
        discreteWords = storedTrack(1, kEvents, 0.0f, 100);
        auto* d = reinterpret_cast<KX::EventTrackDefDiscrete*>(discreteWords.data());
        if (!d->locate(uint32_t(discreteWords.size() * 8))) std::abort();
        discrete = d;
        std::vector<uint64_t> syncWords = storedTrack(0, syncEvents, 0.0f, 0);
        auto* s = reinterpret_cast<KX::EventTrackDefDiscrete*>(syncWords.data());
        if (!s->locate(uint32_t(syncWords.size() * 8)) || !sync.init(0.0f, 1.0f, s, true, 0, 1.0f)) std::abort();
        durationWords = storedTrack(2, kEvents, durationLength, 200);
        auto* def = reinterpret_cast<KX::EventTrackDefDuration*>(durationWords.data());
        if (!def->locate(uint32_t(durationWords.size() * 8))) std::abort();
        set = KX::EventTrackDurationSet::create(heap, 1, kEvents);
        const KX::EventTrackDefDuration* defs[] = {def};
        const uint32_t ids[] = {9};
        if (!set || !set->initFromSourceDef(0.0f, 1.0f, false, 1, defs, &sync, true, ids)) std::abort();
    }
};

struct TwoClips {
    QVP::HeapAllocator heap;
    ClipEvents a{&heap, 4, 0.02f};
    ClipEvents b{&heap, 2, 0.03f};
    KX::EventTrackSync blended{};
    TwoClips()
    {
        blended.blendClipTracks(&a.sync, &b.sync, 0.4f, 0);
        blended.m_startEventIndex = 0;
    }
};

void BM_DurationEventBlendAndSample(benchmark::State& state)
{
    QVP::Memory::init();
    TwoClips clips;
    const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(1u << 20);
    void* block = std::aligned_alloc(f.alignment, (f.size + f.alignment - 1) / f.alignment * f.alignment);
    QVP::FastHeapAllocator* fast = QVP::FastHeapAllocator::init(block, f.size, 1u << 20);
    if (!fast) {
        state.SkipWithError("no fast heap");
        return;
    }
    alignas(16) uint8_t room[12 + 20 * 64 + 16];
    QVP::Memory::Resource r{room, QVP::Memory::Format(sizeof(room), 16)};
    KX::SampledCurveEventsBuffer* samples = KX::SampledCurveEventsBuffer::init(r, 64);
    KX::DurationBlendSettings s;
    s.weight = 0.4f;
    s.matchingOp = uint32_t(state.range(0));
    uint32_t update = 0;
    for (auto _ : state) {
        KX::AttribDataDurationEventTrackSet* out =
            KX::createBlendedDurationEventTrackSet(fast, 0, clips.a.set, clips.b.set, &clips.blended, s);
        if (!out) {
            state.SkipWithError("blend failed");
            break;
        }
        samples->m_numSamples = 0;
        // Samples past the buffer's room would be dropped; the count read
        // below is what the timing needs either way.
        (void)out->getSet()->sample(samples, float(update % 60) / 60.0f, &clips.blended, true);
        benchmark::DoNotOptimize(samples->m_numSamples);
        fast->reset();
        ++update;
    }
    std::free(block);
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DurationEventBlendAndSample)->DenseRange(0, 11)->ArgName("matching_op");

// Parameters for one task: inputs by attribute, outputs of lifespan 0.
struct TaskCall {
    KX::TaskParameter params[10] = {};
    uint32_t count = 0;
    TaskCall& in(KX::AttribData* a)
    {
        KX::TaskParameter& p = params[count++];
        p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
        p.m_attribDataHandle.m_attribData = a;
        return *this;
    }
    TaskCall& out(uint16_t semantic)
    {
        KX::TaskParameter& p = params[count++];
        p.m_attribAddress = {1, 0xFFFF, semantic, 0xFFFF, 0};
        p.m_taskParamFlags = KX::TaskParameter::kOutput;
        return *this;
    }
    KX::AttribData* run(KX::Dispatcher::TaskFn fn, KX::Dispatcher* d)
    {
        KX::Dispatcher::TaskParameters tp{params, count, d};
        fn(&tp);
        return params[0].m_attribDataHandle.m_attribData;
    }
};

// A source-track set naming one registered track.
template <typename Set> Set* oneTrackSet(QVP::MemoryAllocator* heap, uint32_t id, uint32_t runtimeID)
{
    const QVP::Memory::Format f = Set::getMemoryRequirements(1);
    QVP::Memory::Resource r{static_cast<uint8_t*>(heap->memAlloc(f.size, f.alignment)), f};
    Set* s = static_cast<Set*>(Set::init(r, 1, 0));
    if (!s) std::abort();
    s->trackIds()[0] = id;
    const_cast<uint32_t*>(s->getTrackRuntimeIDs())[0] = runtimeID;
    return s;
}

KX::Dispatcher::TaskFn taskFn(KX::Dispatcher* d, uint32_t id)
{
    KX::Task probe{};
    probe.m_taskid = id;
    KX::Dispatcher::TaskFn fn = d->getTaskFunctionPointer(&probe);
    if (!fn) std::abort();
    return fn;
}

void BM_EventTasksPerUpdate(benchmark::State& state)
{
    if (!KX::Manager::initKalvexLib(nullptr, nullptr, nullptr) || !KX::registerAttribDatas() ||
        !KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask)) {
        state.SkipWithError("runtime not started");
        return;
    }
    {
        QVP::HeapAllocator persistent;
        KX::DispatcherBasic* d = KX::DispatcherBasic::createAndInit();
        const QVP::Memory::Format f = QVP::FastHeapAllocator::getMemoryRequirements(1u << 20);
        void* block = std::aligned_alloc(f.alignment, (f.size + f.alignment - 1) / f.alignment * f.alignment);
        QVP::FastHeapAllocator* fast = QVP::FastHeapAllocator::init(block, f.size, 1u << 20);
        d->setTempMemoryAllocator(fast);
        d->setPersistentMemoryAllocator(&persistent);

        // Each clip: a 30-event discrete track and a 30-event duration track,
        // registered as a bundle would, with its sync track and set made once.
        std::vector<uint64_t> words[4] = {storedTrack(1, kEvents, 0.0f, 100), storedTrack(2, kEvents, 0.02f, 200),
                                          storedTrack(1, kEvents, 0.0f, 300), storedTrack(2, kEvents, 0.03f, 400)};
        for (int i = 0; i < 4; ++i) {
            const uint32_t size = uint32_t(words[i].size() * 8);
            const bool ok = i % 2 ? reinterpret_cast<KX::EventTrackDefDuration*>(words[i].data())->locate(size)
                                  : reinterpret_cast<KX::EventTrackDefDiscrete*>(words[i].data())->locate(size);
            if (!ok || !KX::Manager::registerObject(words[i].data(),
                                                    i % 2 ? KX::Manager::kAsset_EventTrackDuration
                                                          : KX::Manager::kAsset_EventTrackDiscrete,
                                                    10 + i))
                std::abort();
        }
        TwoClips clips;
        KX::AttribDataSyncEventTrack* sync[3];
        for (int i = 0; i < 3; ++i)
            sync[i] = static_cast<KX::AttribDataSyncEventTrack*>(
                KX::AttribDataSyncEventTrack::create(&persistent).m_attribData);
        sync[0]->m_syncEventTrack = clips.a.sync;
        sync[1]->m_syncEventTrack = clips.b.sync;
        sync[2]->m_syncEventTrack = clips.blended;
        auto* clip = KX::AttribDataSourceAnimClipInfo::createBy(&persistent, [](QVP::Memory::Resource& r) {
            return KX::AttribDataSourceAnimClipInfo::init(r, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0);
        });
        auto* yes = KX::AttribDataBool::create(&persistent, true, 0);
        auto* no = KX::AttribDataBool::create(&persistent, false, 0);
        auto* weight = KX::AttribDataFloat::create(&persistent, 0.4f, 0);
        auto* op = KX::AttribDataUInt::create(&persistent, KX::EventTrackDuration::kInSequence, 0);
        KX::AttribData* discreteSet[2];
        KX::AttribData* durationSet[2];
        for (int c = 0; c < 2; ++c) {
            discreteSet[c] = oneTrackSet<KX::AttribDataSourceDiscreteEventTrackSet>(&persistent, 10 + 2 * c, 1);
            auto* src = oneTrackSet<KX::AttribDataSourceDurationEventTrackSet>(&persistent, 11 + 2 * c, 9);
            TaskCall convert;
            convert.params[0].m_lifespan = 1;
            durationSet[c] = convert.out(KX::ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET)
                                 .in(src)
                                 .in(yes)
                                 .in(no)
                                 .in(clip)
                                 .in(sync[c])
                                 .run(taskFn(d, 14), d);
            // Lifespan 1 takes it from the persistent heap.
            if (!durationSet[c]) std::abort();
        }
        const KX::Dispatcher::TaskFn sample = taskFn(d, 13), blend = taskFn(d, 31), combine = taskFn(d, 30);
        std::vector<KX::AttribDataPlaybackPos*> positions;
        for (int i = 0; i < 60; ++i) {
            const float at = (float(i) + 0.5f) * kStep;
            KX::AttribDataPlaybackPos* p =
                KX::AttribDataPlaybackPos::create(&persistent, at, at - kStep, at, at - kStep, false, 0);
            p->m_delta = kStep;
            positions.push_back(p);
        }
        uint32_t update = 0;
        for (auto _ : state) {
            KX::AttribDataPlaybackPos* pos = positions[update % 60];
            KX::AttribData* sampled[2];
            for (int c = 0; c < 2; ++c) {
                TaskCall s;
                sampled[c] = s.out(KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER)
                                 .in(durationSet[c])
                                 .in(discreteSet[c])
                                 .in(nullptr)
                                 .in(pos)
                                 .in(clip)
                                 .in(yes)
                                 .in(no)
                                 .in(sync[c])
                                 .run(sample, d);
            }
            TaskCall b;
            KX::AttribData* blended = b.out(KX::ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET)
                                          .in(durationSet[0])
                                          .in(durationSet[1])
                                          .in(sync[2])
                                          .in(weight)
                                          .in(op)
                                          .run(blend, d);
            TaskCall m;
            KX::AttribData* out = m.out(KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER)
                                      .in(sampled[0])
                                      .in(sampled[1])
                                      .in(blended)
                                      .in(sync[2])
                                      .in(pos)
                                      .in(weight)
                                      .run(combine, d);
            if (!out) {
                state.SkipWithError("an event task failed");
                break;
            }
            benchmark::DoNotOptimize(out);
            fast->reset();
            ++update;
        }
        d->release();
        std::free(block);
        for (KX::AttribData* a : durationSet) persistent.memFree(a);
    }
    if (!KX::Manager::termKalvexLib()) state.SkipWithError("the runtime did not end cleanly");
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventTasksPerUpdate);

// The hand-written scan: events whose start lies in [t, t + dt), wrapping.
uint32_t scan(const KX::EventTrackDefDiscrete* t, float from, float dt, const KX::EventDefDiscrete** out)
{
    uint32_t n = 0;
    const float to = from + dt;
    for (uint32_t i = 0; i < t->getNumEvents(); ++i) {
        const float s = t->getEvent(i).m_startTime;
        if ((s >= from && s < to) || (to > 1.0f && s < to - 1.0f)) out[n++] = &t->getEvent(i);
    }
    return n;
}

void BM_DiscreteEventSampling(benchmark::State& state)
{
    QVP::Memory::init();
    TwoClips clips;
    const KX::EventDefDiscrete* found[64];
    uint32_t update = 0;
    for (auto _ : state) {
        const float t = (float(update % 60) + 0.5f) * kStep;
        uint32_t n = clips.a.discrete->findEventsBetweenTimes(t, false, kStep, true, found, 64, 0.0f, 1.0f);
        n += clips.b.discrete->findEventsBetweenTimes(t, false, kStep, true, found + n, 64 - n, 0.0f, 1.0f);
        benchmark::DoNotOptimize(n);
        ++update;
    }
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiscreteEventSampling);

void BM_DiscreteEventSampling_HandScan(benchmark::State& state)
{
    QVP::Memory::init();
    TwoClips clips;
    const KX::EventDefDiscrete* found[64];
    uint32_t update = 0;
    for (auto _ : state) {
        const float t = (float(update % 60) + 0.5f) * kStep;
        uint32_t n = scan(clips.a.discrete, t, kStep, found);
        n += scan(clips.b.discrete, t, kStep, found + n);
        benchmark::DoNotOptimize(n);
        ++update;
    }
    state.counters["updates/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiscreteEventSampling_HandScan);

// Over one cycle both sides find the same number of events.
bool sameEvents()
{
    QVP::Memory::init();
    TwoClips clips;
    const KX::EventDefDiscrete* found[64];
    uint32_t runtime = 0, hand = 0;
    for (int i = 0; i < 60; ++i) {
        const float t = (float(i) + 0.5f) * kStep;
        runtime += clips.a.discrete->findEventsBetweenTimes(t, false, kStep, true, found, 64, 0.0f, 1.0f);
        hand += scan(clips.a.discrete, t, kStep, found);
    }
    if (runtime != hand)
        std::fprintf(stderr, "event sampling differs: runtime %u, hand-written %u events per cycle\n", runtime, hand);
    return runtime == hand;
}

} // namespace

int main(int argc, char** argv)
{
    if (!sameEvents()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
