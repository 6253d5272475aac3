// libFuzzer target: duration and sync event tracks of two clips from
// untrusted bytes, converted into sync-event space, blended, sampled, and
// stepped through the playback-value arithmetic (current and previous
// values, event-index deltas), with every conversion of the sync tracks,
// every query of the discrete tracks and of the duration tracks, and the
// events passed reported as triggered events. Any input must be refused
// by a locate or run in bounded time without reading or writing outside
// what it was given.
//
// Input: a flags byte (bit 0 loop, bit 1 discard unmatched, bit 2 merge
// mode), the matching operation, the second clip's sync-event offset, the
// start event (signed), then f32 weight, clip start and clip range; then
// four records, each a u16 length and its bytes: the first clip's discrete
// (sync) track and duration track, then the second clip's.
#include "QVAllocator.h"
#include "QVMemory.h"
#include "kxDurationEventBlend.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackSync.h"
#include "kxPlaybackValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile uint32_t gSink;
void touch(float v) { gSink = gSink + uint32_t(v == v); }
void touch(uint32_t v) { gSink = gSink + v; }

// A search rule pairs every event with every other; the harness keeps
// tracks small so each run stays fast.
constexpr uint32_t kMaxEvents = 64;

struct Reader {
    const uint8_t* p;
    size_t left;
    template <typename T> bool get(T& v)
    {
        if (left < sizeof(T)) return false;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return true;
    }
    // The next record, copied into a block of exactly its size.
    uint8_t* record(uint32_t& size)
    {
        uint16_t n = 0;
        if (!get(n) || n > left) return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, 128, n ? n : 1) != 0) return nullptr;
        std::memcpy(block, p, n);
        p += n;
        left -= n;
        size = n;
        return static_cast<uint8_t*>(block);
    }
};

void query(const KX::EventTrackDefDiscrete* def, bool loop, float rangeStart, float rangeEnd,
           QVP::MemoryAllocator* heap);

struct Clip {
    uint8_t* syncBytes = nullptr;
    uint8_t* durBytes = nullptr;
    KX::EventTrackSync sync{};
    KX::EventTrackDurationSet* set = nullptr;

    void build(Reader& r, QVP::MemoryAllocator* heap, float clipStart, float clipRange, bool loop, int32_t start)
    {
        uint32_t size = 0;
        syncBytes = r.record(size);
        auto* discrete = reinterpret_cast<KX::EventTrackDefDiscrete*>(syncBytes);
        if (discrete && discrete->locate(size)) {
            // Too many events gives the one-event track: still played.
            (void)sync.init(clipStart, clipRange, discrete, loop, start, 1.0f);
            if (discrete->getNumEvents() <= kMaxEvents) query(discrete, loop, clipStart, clipStart + clipRange, heap);
        } else
            sync.initUnit(1.0f);

        durBytes = r.record(size);
        auto* def = reinterpret_cast<KX::EventTrackDefDuration*>(durBytes);
        const bool ok = def && def->locate(size) && def->getNumEvents() <= kMaxEvents;
        set = KX::EventTrackDurationSet::create(heap, 1, ok ? def->getNumEvents() : 0);
        if (set && ok) {
            const KX::EventTrackDefDuration* defs[] = {def};
            const uint32_t ids[] = {7};
            // A pool that runs out keeps the events that fitted: still played.
            (void)set->initFromSourceDef(clipStart, clipRange, false, 1, defs, &sync, loop, ids);
        }
    }
    void release(QVP::MemoryAllocator* heap)
    {
        heap->memFree(set);
        std::free(syncBytes);
        std::free(durBytes);
    }
};

void sample(const KX::EventTrackDurationSet* set, const KX::EventTrackSync* sync, bool loop)
{
    alignas(16) uint8_t room[12 + 20 * 64 + 16];
    QVP::Memory::Resource r{room, QVP::Memory::Format(sizeof(room), 16)};
    KX::SampledCurveEventsBuffer* out = KX::SampledCurveEventsBuffer::init(r, 64);
    for (float f : {0.0f, 0.3f, 0.999f, 1.0f}) {
        out->m_numSamples = 0;
        touch(uint32_t(set->sample(out, f, sync, loop)));
        for (uint32_t i = 0; i < out->getNumSamples(); ++i) touch(out->getSample(i).m_value);
    }
}

void step(const KX::EventTrackSync* sync, bool loop, float value)
{
    KX::AttribDataPlaybackPos f{}, t{};
    KX::AttribDataUpdateSyncEventPlaybackPos own{}, out{};
    KX::AttribDataUpdatePlaybackPos u{};
    KX::AttribDataUpdatePlaybackPos parent{};
    parent.m_value = value;
    for (int i = 0; i < 4; ++i) {
        parent.m_isFraction = uint8_t(i & 1);
        KX::calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(sync, &parent, &own, loop, &f, &t, &out, &u);
        own = out;
        KX::calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(sync, &own, &own, loop, &f, &t, &out, &u);
        KX::calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(sync, &parent, loop, &f, &t, &out, &u);
        KX::calcCurrentPlaybackValuesFromParentAbsSyncEventPos(sync, loop, &own, &out, &f, &t, &u);
        touch(out.m_absPosReal.m_index + out.m_absPosAdj.m_index);
        touch(f.m_currentPosAdj + t.m_delta);
        // The previous frame's values, and the event count stepped over since.
        KX::AttribDataUpdateSyncEventPlaybackPos previous = out;
        KX::calcPreviousPlaybackValuesFromMyAbsSyncEventPos(sync, loop, &own, &previous, &f, &t);
        KX::calcPreviousPlaybackValuesFromParentAbsTimeAdjSpace(sync, &parent, loop, &f, &t, &previous, &u);
        KX::calculateSyncEventIndexDelta(&previous, &out, sync);
        touch(out.m_absPosAdj.m_index);
    }
}

// Every conversion between real and adjusted event space, fractions and
// event positions, and a copy of the track.
void convert(const KX::EventTrackSync* sync, bool loop)
{
    for (float f : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f}) {
        const float pos = f * float(sync->numEvents());
        KX::SyncEventPos in{}, out{};
        touch(sync->getRealPosInfoFromRealFraction(f));
        sync->getRealPosInfoFromRealFraction(f, in);
        touch(sync->getRealPosFractionFromRealSyncEventPos(pos));
        touch(sync->getRealPosFractionFromAdjSyncEventPos(pos));
        touch(sync->getRealPosFractionFromAdjSyncEventPos(in));
        touch(sync->getRealPosFractionFromAdjSyncEventPos(in.m_index, in.m_fraction));
        touch(sync->getAdjPosFractionFromAdjSyncEventPos(pos));
        touch(sync->getAdjPosFractionFromAdjSyncEventPos(in));
        touch(sync->getAdjPosFractionFromAdjSyncEventPos(in.m_index, in.m_fraction));
        touch(sync->convEventInRealSpaceToAdjustedSpace(pos));
        sync->convEventInRealSpaceToAdjustedSpace(in, out);
        for (uint32_t offset : {0u, 1u, 17u}) {
            touch(sync->convEventInAdjustedSpaceToRealSpace(pos, offset));
            sync->convEventInAdjustedSpaceToRealSpace(in, out, offset);
        }
        float limited = pos + 1.5f;
        touch(uint32_t(sync->limitToSyncEventSpace(limited, loop)));
        KX::SyncEventPos beyond{sync->numEvents() + 1, 0.5f};
        touch(uint32_t(sync->limitToSyncEventSpace(beyond, loop)));
    }
    KX::EventTrackSync copy{};
    copy.initUnit(1.0f);
    copy.copyClipTrack(sync);
    uint8_t buffer[4 + 12 * KX::EventTrackSync::kMaxNumEvents];
    if (copy.getOutputBufferSize() <= sizeof buffer) copy.copyToOutputBuffer(buffer);
}

// The events a node reports as triggered: each passed event with its
// track's ids, found again by every field, combined with another set and
// copied out.
void trigger(const KX::EventDefDiscrete* const* passed, uint32_t count, const KX::EventDefDiscrete* const* back,
             uint32_t backCount, QVP::MemoryAllocator* heap)
{
    KX::TriggeredDiscreteEventsBuffer* a = KX::TriggeredDiscreteEventsBuffer::create(heap, count);
    KX::TriggeredDiscreteEventsBuffer* b = KX::TriggeredDiscreteEventsBuffer::create(heap, backCount);
    KX::TriggeredDiscreteEventsBuffer* both = KX::TriggeredDiscreteEventsBuffer::create(heap, count + backCount);
    if (a && b && both) {
        for (uint32_t i = 0; i < count; ++i) a->getEvent(i) = {7, 3, passed[i]->m_userData, 1.0f};
        for (uint32_t i = 0; i < backCount; ++i) b->getEvent(i) = {9, 5, back[i]->m_userData, 1.0f};
        if (!a->locate(a->getOutputBufferSize() + 4)) std::abort();
        if (!both->combine(a, b, 0.25f) || both->combine(both, a, 0.5f) != (count == 0)) std::abort();
        if (both->fillAt(count, b) != count + backCount || both->fillAt(count + 1, b) != count + 1) std::abort();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t user = passed[i]->m_userData;
            const int32_t at = both->findIndexOfEventWithSourceEventUserData(0, user);
            if (at < 0 || uint32_t(at) > i || both->getEvent(uint32_t(at)).m_sourceEventUserData != user) std::abort();
        }
        if (count && (both->findIndexOfEventWithSourceEventTrackRuntimeID(0, 7) != 0 ||
                      both->findIndexOfEventWithSourceEventTrackUserData(count, 3) != -1))
            std::abort();
        if (backCount && both->findIndexOfEventWithSourceEventTrackRuntimeID(0, 9) != int32_t(count)) std::abort();
        uint8_t out[4 + 16 * 32];
        if (both->getOutputBufferSize() <= sizeof out) both->copyToOutputBuffer(out);
    }
    heap->memFree(a);
    heap->memFree(b);
    heap->memFree(both);
}

// The discrete track's queries over the clip's range, both ways.
void query(const KX::EventTrackDefDiscrete* def, bool loop, float rangeStart, float rangeEnd,
           QVP::MemoryAllocator* heap)
{
    touch(uint32_t(def->validate()));
    int32_t first = -1, last = -1;
    def->findFirstAndLastEventsInRange(first, last, rangeStart, rangeEnd);
    const KX::EventDefDiscrete* passed[2][16];
    for (float time : {0.0f, 0.3f, 0.95f}) {
        float remaining = 0.5f;
        const int32_t next = def->findNextEventFromTime(time, remaining, loop, rangeStart, rangeEnd, first, last);
        remaining = 0.5f;
        const int32_t prev = def->findPrevEventFromTime(time, remaining, loop, rangeStart, rangeEnd, first, last);
        remaining = 0.25f;
        touch(uint32_t(def->getNextEvent(next, remaining, loop, rangeStart, rangeEnd, first, last)));
        remaining = 0.25f;
        touch(uint32_t(def->getPrevEvent(prev, remaining, loop, rangeStart, rangeEnd, first, last)));
        uint32_t count[2];
        for (bool backwards : {false, true}) {
            count[backwards] =
                def->findEventsBetweenTimes(time, backwards, 0.4f, loop, passed[backwards], 16, rangeStart, rangeEnd);
            touch(count[backwards]);
        }
        trigger(passed[0], count[0], passed[1], count[1], heap);
    }
}

// Every search of a duration track, from each event against the rest, as
// the blends pair them.
void search(KX::EventTrackDurationSet* set)
{
    for (uint32_t t = 0; t < set->getNumTracks(); ++t) {
        KX::EventTrackDuration* track = set->getTrack(t);
        const float n = float(track->m_numSyncEvents);
        track->setProcessedFlags(false, track->getHead());
        for (KX::EventDuration* e = track->getHead(); e; e = track->getNext(e)) {
            KX::EventDuration* from = track->getHead();
            if (track->findEventWithSameUserData(e, from) == nullptr) std::abort();
            touch(uint32_t(track->findOverlappingEvent(e, from, n) != nullptr));
            touch(uint32_t(track->findEventWithSameUserDataAndOverlapping(e, from, n) != nullptr));
            touch(uint32_t(track->findEventWithinRange(e, from, 0.5f, n) != nullptr));
            touch(uint32_t(track->findEventWithSameUserDataAndWithinRange(e, from, 0.5f, n) != nullptr));
            e->m_processed = true;
        }
        track->setProcessedFlags(false, track->getHead());
    }
}

// A track of its own on a pool of its own, filled by copying.
void copyAlone(const KX::EventTrackDurationSet* set, QVP::MemoryAllocator* heap)
{
    const KX::EventTrackDuration* source = set->getTrack(0);
    if (!source) return;
    KX::EventDurationPool* pool = KX::EventDurationPool::create(heap, source->m_numEvents + 1);
    KX::EventTrackDuration* track = KX::EventTrackDuration::create(heap);
    if (pool && track) {
        track->init();
        track->m_pool = pool;
        if (!source->copy(*track) || track->m_numEvents != source->m_numEvents) std::abort();
    }
    heap->memFree(track);
    heap->memFree(pool);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool memoryReady = (QVP::Memory::init(), true);
    (void)memoryReady;
    Reader r{data, size};
    uint8_t flags = 0, op = 0, offset = 0;
    int8_t start = 0;
    float weight = 0.0f, clipStart = 0.0f, clipRange = 1.0f;
    if (!r.get(flags) || !r.get(op) || !r.get(offset) || !r.get(start) || !r.get(weight) || !r.get(clipStart) ||
        !r.get(clipRange))
        return 0;
    const bool loop = flags & 1;

    QVP::HeapAllocator heap;
    Clip a, b;
    a.build(r, &heap, clipStart, clipRange, loop, start);
    b.build(r, &heap, 0.0f, 1.0f, loop, 0);
    if (a.set && b.set) {
        sample(a.set, &a.sync, loop);
        search(a.set);
        copyAlone(a.set, &heap);
        step(&a.sync, loop, weight);
        convert(&a.sync, loop);

        KX::EventTrackSync blended{};
        const float w = weight >= 0.0f && weight <= 1.0f ? weight : 0.5f;
        blended.blendClipTracks(&a.sync, &b.sync, w, offset);
        blended.m_startEventIndex = 0;
        KX::DurationBlendSettings s;
        s.weight = w;
        s.matchingOp = op % 13;
        s.discardUnmatched = flags & 2;
        s.mode = (flags >> 2) & 1;
        s.loop = loop;
        s.offset = offset;
        convert(&blended, loop);
        // The chosen operation, then every other one in the same mode: the
        // seeds reach each blend whatever byte they carry.
        for (uint32_t i = 0; i < 13; ++i) {
            s.matchingOp = (op + i) % 13;
            KX::AttribDataDurationEventTrackSet* out =
                KX::createBlendedDurationEventTrackSet(&heap, 1, a.set, b.set, &blended, s);
            if (out) {
                sample(out->getSet(), &blended, loop);
                const KX::EventTrackDurationSet* set = out->getSet();
                touch(set->countListedEvents());
                // A packed copy holds the same events.
                const QVP::Memory::Format f = set->getPackedMemoryRequirements();
                if (void* block = heap.memAlloc(f.size, f.alignment)) {
                    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
                    if (KX::EventTrackDurationSet* packed = set->copyAndPack(r)) {
                        packed->relocate();
                        if (packed->countListedEvents() != set->countListedEvents()) std::abort();
                        sample(packed, &blended, loop);
                    }
                    heap.memFree(block);
                }
                heap.memFree(out);
            }
        }
    }
    a.release(&heap);
    b.release(&heap);
    return 0;
}
