// What the time and event tasks share: reading an input parameter as an
// attribute of a given type (null when the task has fewer parameters, the
// handle is empty or the attribute is of another type), and creating and
// filing an output the way every task does (allocator by lifespan, then add
// or overwrite, then the handle into the parameter).
#pragma once

#include "kxAttribDataFixed.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxTaskQueue.h"

#include <cstring>
#include <type_traits>

namespace KX::taskio {

inline AttribData* attribAt(const Dispatcher::TaskParameters* p, uint32_t index)
{
    return index < p->m_numParameters ? p->m_parameters[index].m_attribDataHandle.m_attribData : nullptr;
}

template <typename T> T* inputAs(const Dispatcher::TaskParameters* p, uint32_t index)
{
    AttribData* a = attribAt(p, index);
    return a && a->m_type == T::sm_type ? static_cast<T*>(a) : nullptr;
}

// A bool, uint or float value input, or the fallback when it is absent.
template <typename T, typename V> V valueOr(const Dispatcher::TaskParameters* p, uint32_t index, V fallback)
{
    const T* a = inputAs<T>(p, index);
    return a ? V(a->m_value) : fallback;
}

inline QVP::MemoryAllocator* allocatorFor(const Dispatcher::TaskParameters* p, uint32_t index)
{
    return p->m_dispatcher->allocatorFor(p->m_parameters[index].m_lifespan);
}

enum class File { kAdd, kOverwrite };

// Files a created output under the parameter's address and hands it on.
inline void fileOutput(Dispatcher::TaskParameters* p, uint32_t index, AttribData* a, const QVP::Memory::Format& f,
                       File how)
{
    TaskParameter& out = p->m_parameters[index];
    const AttribDataHandle h{a, f};
    if (how == File::kOverwrite)
        p->m_dispatcher->overwriteAttribData(out.m_attribAddress, h, out.m_lifespan);
    else
        p->m_dispatcher->fileOutput(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
}

// Whether T's fresh value is the one every fixed-size type places: the
// header and a zeroed payload.
template <typename T> constexpr bool placesZeroedPayload()
{
    if constexpr (std::is_base_of_v<AttribDataFixed<T, T::sm_type>, T>)
        return static_cast<T* (*)(QVP::Memory::Resource&, uint16_t)>(&T::place) ==
               &AttribDataFixed<T, T::sm_type>::place;
    else
        return false;
}

// overwriteKept's other path, into the entry's spare: apart, so that the
// common in-place path stays a short leaf.
template <typename T>
[[gnu::noinline]] T* overwriteSpare(Network* net, TaskQueue* queue, NodeBinEntry& e, TaskParameter& output,
                                    const QVP::Memory::Format format, QVP::MemoryAllocator* allocator)
{
    // Usually the spare and the value trade places in one step; else the
    // spare is taken and the value retired below, as the dispatcher does.
    AttribData* a = net->swapInSpare(e, T::sm_type, format, allocator);
    const bool swapped = a != nullptr;
    if (!swapped)
        a = static_cast<AttribData*>(net->takeSpare(e, T::sm_type, format, allocator));
    if (!a)
        return nullptr;
    // What place lays down (the spare has the format's size and alignment).
    a->m_type = T::sm_type;
    a->m_refCount = 0;
    a->m_storedAllocatorWord = 0;
    std::memset(a->bytes() + AttribData::kHeaderSize, 0, sizeof(T) - AttribData::kHeaderSize);
    a->m_allocator = allocator;
    // The replacement as the dispatcher makes it: the old value at its last
    // reference becomes the entry's spare (after a swap it already is).
    AttribData* old = swapped ? nullptr : e.m_attribDataHandle.m_attribData;
    if (old == a) {
        // Never a spare and the value it replaces at once; as the
        // dispatcher, nothing to replace.
    } else if (old && old->m_refCount > 0 && --old->m_refCount == 0 &&
               !net->retireAttribData(e, old, e.m_attribDataHandle.m_format)) {
        // No room to defer the free: the old value stays alive and filed,
        // and the update fails.
        ++old->m_refCount;
        queue->recordFailure("more attributes dropped in one update than the orphan list holds (1024)");
    } else {
        e.m_address.m_validFrame = output.m_attribAddress.m_validFrame;
        e.m_attribDataHandle = {a, format};
        ++a->m_refCount;
    }
    e.m_touchGeneration = net->getTempDataGeneration();
    output.m_attribDataHandle = {a, format};
    return static_cast<T*>(a);
}

// A kept graph's fixed-size output made as Dispatcher::createOverwriting
// makes it on its two common paths, but with the payload's size known here
// and no call through the dispatcher (a clip's time task makes four such
// outputs every update): written over the value it replaces (in place), or
// into the memory the entry keeps from the update before (its spare).
// Null when neither applies (no hint, a stale hint, no entry, in place and
// spare refused); createOverwriting then makes the output (and renews a
// stale hint).
template <typename T> T* overwriteKept(Dispatcher& d, TaskParameter& output)
{
    static_assert(sizeof(T) >= AttribData::kHeaderSize);
    TaskQueue* queue = d.getTaskQueue();
    Network* net = queue ? queue->getNetwork() : nullptr;
    if (!net)
        return nullptr;
    const TaskOutputHint* hint = queue->outputHint(output);
    if (!hint || !hint->m_entry || hint->m_stamp != hint->m_bin->m_layoutStamp)
        return nullptr;
    NodeBinEntry& e = *hint->m_entry;
    const QVP::Memory::Format format = T::getMemoryRequirements();
    QVP::MemoryAllocator* allocator = d.allocatorFor(output.m_lifespan);
    if (AttribData* a = net->takeInPlace(e, T::sm_type, format, allocator)) {
        // What place would write: the header there is of the same type. The
        // entry keeps its reference and its spare.
        a->m_storedAllocatorWord = 0;
        std::memset(a->bytes() + AttribData::kHeaderSize, 0, sizeof(T) - AttribData::kHeaderSize);
        a->m_allocator = allocator;
        a->m_refCount = 1;
        e.m_attribDataHandle = {a, format};
        e.m_address.m_validFrame = output.m_attribAddress.m_validFrame;
        e.m_touchGeneration = net->getTempDataGeneration();
        output.m_attribDataHandle = {a, format};
        return static_cast<T*>(a);
    }
    return overwriteSpare<T>(net, queue, e, output, format, allocator);
}

// A fixed-size output with its fresh values (every value 0, flags clear);
// null when index is past the parameters or the allocator has no memory.
template <typename T> T* createFixed(Dispatcher::TaskParameters* p, uint32_t index, File how)
{
    if (index >= p->m_numParameters)
        return nullptr;
    if constexpr (placesZeroedPayload<T>()) {
        if (how == File::kOverwrite)
            if (T* a = overwriteKept<T>(*p->m_dispatcher, p->m_parameters[index]))
                return a;
    }
    if (how == File::kOverwrite)
        return static_cast<T*>(p->m_dispatcher->createOverwriting(
            p->m_parameters[index], T::sm_type, T::getMemoryRequirements(),
            [](QVP::Memory::Resource& r) -> AttribData* { return T::place(r, 0); }, placesZeroedPayload<T>()));
    T* a = T::createBy(allocatorFor(p, index), [](QVP::Memory::Resource& r) { return T::place(r, 0); });
    if (a)
        fileOutput(p, index, a, T::getMemoryRequirements(), how);
    return a;
}

// Track i of a clip's source-track set as the definition its kind holds:
// null without a set, past the count, or when nothing of assetType is
// registered under the track's id (any more). A set made at run time was
// never located, so the kind is checked here on every access.
template <typename Def, typename Set> const Def* sourceTrack(const Set* set, uint32_t i, uint32_t assetType)
{
    if (!set || i >= set->m_numTracks)
        return nullptr;
    // One registry look-up answers both the kind and the object.
    return static_cast<const Def*>(Manager::getObjectOfType(int32_t(set->trackIds()[i]), assetType));
}

template <typename Set> uint32_t numSourceTracks(const Set* set) { return set ? set->m_numTracks : 0; }
template <typename Set> uint32_t sourceRuntimeID(const Set* set, uint32_t i)
{
    return set && i < set->m_numTracks ? set->getTrackRuntimeIDs()[i] : 0xFFFFFFFFu;
}

} // namespace KX::taskio

#include "kxAttribDataEvents.h"
#include "kxEventTrackCurve.h"

namespace KX::taskio {

// How many discrete events and curve samples a sampled-events attribute
// holds (0 for a buffer it lacks).
inline uint32_t numDiscrete(AttribDataSampledEvents* a)
{
    const TriggeredDiscreteEventsBuffer* b = a->getDiscreteBuffer();
    return b ? b->getNumTriggeredEvents() : 0;
}
inline uint32_t numCurve(AttribDataSampledEvents* a)
{
    const SampledCurveEventsBuffer* b = a->getCurveBuffer();
    return b ? b->getNumSamples() : 0;
}

// A buffer of curve samples on the task's stack, for the duration samples
// of one pass; what does not fit is dropped by the buffer itself.
template <uint32_t Capacity> struct LocalCurveSamples {
    alignas(16) uint8_t m_bytes[sizeof(SampledCurveEventsBuffer) + sizeof(SampledCurveEvent) * Capacity + 16];
    SampledCurveEventsBuffer* m_buffer = nullptr;

    LocalCurveSamples()
    {
        QVP::Memory::Resource r{m_bytes, QVP::Memory::Format(sizeof(m_bytes), 16)};
        m_buffer = SampledCurveEventsBuffer::init(r, Capacity);
    }
    LocalCurveSamples(const LocalCurveSamples&) = delete;
    LocalCurveSamples& operator=(const LocalCurveSamples&) = delete;
};

} // namespace KX::taskio
