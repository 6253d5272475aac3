// libFuzzer target: duration and sync event tracks of two clips from
// untrusted bytes, converted into sync-event space, blended, sampled, and
// stepped through the playback-value arithmetic. Any input must be refused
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
        if (left < sizeof(T))
            return false;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T);
        left -= sizeof(T);
        return true;
    }
    // The next record, copied into a block of exactly its size.
    uint8_t* record(uint32_t& size)
    {
        uint16_t n = 0;
        if (!get(n) || n > left)
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, 128, n ? n : 1) != 0)
            return nullptr;
        std::memcpy(block, p, n);
        p += n;
        left -= n;
        size = n;
        return static_cast<uint8_t*>(block);
    }
};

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
        if (discrete && discrete->locate(size))
            // Too many events gives the one-event track: still played.
            (void)sync.init(clipStart, clipRange, discrete, loop, start, 1.0f);
        else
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
        for (uint32_t i = 0; i < out->getNumSamples(); ++i)
            touch(out->getSample(i).m_value);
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
    }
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
        step(&a.sync, loop, weight);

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
        KX::AttribDataDurationEventTrackSet* out =
            KX::createBlendedDurationEventTrackSet(&heap, 1, a.set, b.set, &blended, s);
        if (out) {
            sample(out->getSet(), &blended, loop);
            heap.memFree(out);
        }
    }
    a.release(&heap);
    b.release(&heap);
    return 0;
}
