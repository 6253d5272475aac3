// Control parameters and tracked events of the character state machine.
#include "QVStringTable.h"
#include "gut/anm/CStateMachine.h"
#include "kxAttribData.h"
#include "kxAttribDataEvents.h"
#include "kxAttribSemantics.h"
#include "kxEventTrack.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeBin.h"
#include "kxNodeDef.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

namespace {

// Exposes the network's control parameters as named typed variables and gathers its triggered
// discrete events into buffers by track name. InitControlParams empties the property table and
// refills it with pointers into the network's own attribute data, so the table is tied to the
// network it was built from. TrackEvents opens or closes a buffer, UpdateEvents appends what the
// network's root output currently holds, and ResetEventBuffer hands the events out. Events whose
// name has no open buffer are skipped, so tracking must start before the update that should catch
// them.
constexpr std::uint16_t kControlSemantics[] = {KX::ATTRIB_SEMANTIC_CP_FLOAT, KX::ATTRIB_SEMANTIC_CP_UINT,
                                               KX::ATTRIB_SEMANTIC_CP_BOOL, KX::ATTRIB_SEMANTIC_CP_VECTOR3,
                                               KX::ATTRIB_SEMANTIC_CP_VECTOR4};

// The network's own value of a control parameter; null when it has only
// the definition's, which every network of the bundle shares.
KX::AttribData* OwnControlValue(KX::Network* net, KX::NodeDef* node)
{
    const std::uint16_t id = node->getNodeID();
    const KX::NetworkDef* def = net->getNetworkDef();
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint16_t semantic : kControlSemantics) {
            // The lookup may answer with the definition's entry, so the pointer is compared with
            // that entry below. Handing out the shared one would let a write for one character
            // change the others of the same bundle.
            KX::AttribData* value = net->getControlParameter(semantic, id);
            if (!value) continue;
            if (value != def->getAttribData(semantic, id)) return value;
        }
        // Give the node its own entry, then look again.
        QVP::Memory::Resource none{nullptr, {0, 1}};
        KX::nodeControlParamInitInstance(node, net, none);
    }
    return nullptr;
}

template <class T> std::uint32_t AddValue(CPropTable& table, const TPropName& name, KX::AttribData* value)
{
    // The value lies directly behind the attribute header, so T must match the entry's m_type; the
    // switch in InitControlParams keeps the two in step.
    T* variable = reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(value) + KX::AttribData::kHeaderSize);
    return table.AddPointer(name, variable);
}

} // namespace

void CStateMachine::InitControlParams()
{
    // Emptied before the checks, so a machine without a resource or network ends up with an empty
    // table and not with pointers from an earlier network.
    mControlParams.Remove(0, mControlParams.GetSize());
    KX::NetworkDef* def = mRes ? mRes->GetNetworkDef() : nullptr;
    if (!def || !mNetwork) return;
    const std::uint32_t n = def->getNumControlParameterNodes();
    dtl::svector<std::uint16_t> ids;
    if (n == 0 || !ids.resize(n, 0)) return;
    const std::uint32_t got = def->getControlParameterNodeIDs(ids.data(), n);
    for (std::uint32_t i = 0; i < got && i < n; ++i) {
        KX::NodeDef* node = def->getNodeDef(ids[i]);
        KX::AttribData* value = node ? OwnControlValue(mNetwork, node) : nullptr;
        if (!value) continue;
        const char* full = def->getNodeNameFromNodeID(ids[i]);
        // Only the part after the first bar becomes the name: "Group|Speed" is listed as "Speed",
        // while a name without a bar is used whole.
        const char* bar = full;
        while (*bar && *bar != '|') ++bar;
        const TPropName name(*bar ? bar + 1 : full);
        // The stored type tag decides, not the semantic that found the entry: unsigned and signed
        // integers have separate tags here, though kControlSemantics lists only an unsigned one.
        // Other tags are left out of the table.
        switch (value->m_type) {
        case 0: (void)AddValue<bool>(mControlParams, name, value); break;
        case 1: (void)AddValue<unsigned int>(mControlParams, name, value); break;
        case 2: (void)AddValue<int>(mControlParams, name, value); break;
        case 3: (void)AddValue<float>(mControlParams, name, value); break;
        case 4: (void)AddValue<GVec3<float>>(mControlParams, name, value); break;
        case 5: (void)AddValue<numeric::TQuaternion<float>>(mControlParams, name, value); break;
        default: break;
        }
    }
}

unsigned CStateMachine::FindEventBuffer(const HStrNS& name) const
{
    for (std::uint32_t i = 0; i < mEventBuffers.size(); ++i)
        if (mEventBuffers[i].mName == name) return i;
    // The size stands for "not found", so callers must compare the index with it before use. An
    // index holds only until a buffer is added or erased.
    return mEventBuffers.size();
}

void CStateMachine::TrackEvents(const HStrNS& name, bool track)
{
    const unsigned i = FindEventBuffer(name);
    const bool present = i < mEventBuffers.size();
    // Asking for the state that already holds changes nothing: a second start keeps the events
    // gathered so far, and the snapshot mode stays as it is.
    if (track == present) return;
    if (track) {
        TEventBuffer buffer;
        buffer.mName = name;
        if (!mEventBuffers.push_back(buffer)) return;
    } else {
        // Untracking discards the events not yet read together with the dropped count.
        mEventBuffers.erase(&mEventBuffers[i]);
    }
    // Reached only when the set of buffers really changed.
    mSnapshotMode = eIdle;
}

bool CStateMachine::IsEventTracked(const HStrNS& name) const { return FindEventBuffer(name) < mEventBuffers.size(); }

unsigned CStateMachine::GetEventBufferSize(const HStrNS& name) const
{
    const unsigned i = FindEventBuffer(name);
    return i < mEventBuffers.size() ? mEventBuffers[i].mEvents.size() : 0;
}

unsigned CStateMachine::GetDroppedEventCount(const HStrNS& name) const
{
    const unsigned i = FindEventBuffer(name);
    return i < mEventBuffers.size() ? mEventBuffers[i].mDropped : 0;
}

int CStateMachine::ResetEventBuffer(gutSMEvent* out, int max, const HStrNS& name)
{
    const unsigned i = FindEventBuffer(name);
    if (i >= mEventBuffers.size() || max <= 0 || !out) return 0;
    dtl::svector<gutSMEvent>& events = mEventBuffers[i].mEvents;
    // Hands out the oldest events first and keeps the rest: with 5 buffered and max 3, events 0 to
    // 2 are copied and erased, and the next call starts at the former event 3. The dropped count
    // is left alone.
    const unsigned k = events.size() < static_cast<unsigned>(max) ? events.size() : static_cast<unsigned>(max);
    for (unsigned e = 0; e < k; ++e) out[e] = events[e];
    if (k > 0) events.erase(events.begin(), events.begin() + k);
    return static_cast<int>(k);
}

void CStateMachine::UpdateEvents()
{
    // Appends and marks nothing as consumed in the network, so a second call on the same output
    // would record the same events twice.
    if (!mRes || !mNetwork || mEventBuffers.size() == 0) return;
    const KX::NetworkDef* def = mRes->GetNetworkDef();
    const KX::NodeBinEntry* entry = mNetwork->getRootOutput(KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    auto* sampled = entry ? static_cast<KX::AttribDataSampledEvents*>(entry->m_attribDataHandle.m_attribData) : nullptr;
    const KX::TriggeredDiscreteEventsBuffer* buffer = sampled ? sampled->getDiscreteBuffer() : nullptr;
    const QVP::StringTable* names = def ? def->getEventNameTable() : nullptr;
    if (!buffer || !names) return;
    const std::uint32_t n = buffer->getNumTriggeredEvents();
    for (std::uint32_t first = 0; first < n;) {
        const std::uint32_t track = buffer->getEvent(first).m_sourceTrackRuntimeID;
        // Neighbouring events of one track form a run, so the name and buffer are looked up once
        // for it. Track ids 7, 7, 3 give the runs [0, 2) and [2, 3).
        std::uint32_t end = first + 1;
        while (end < n && buffer->getEvent(end).m_sourceTrackRuntimeID == track) ++end;
        const HStrNS name(names->getStringForID(track));
        const unsigned b = FindEventBuffer(name);
        if (b < mEventBuffers.size()) {
            TEventBuffer& target = mEventBuffers[b];
            for (std::uint32_t e = first; e < end; ++e) {
                // A buffer nobody drains keeps its newest events.
                if (target.mEvents.size() >= kMaxBufferedEvents) {
                    // Making room before the push holds the size at kMaxBufferedEvents and the
                    // order oldest first. Three events arriving at a full buffer push out the
                    // three oldest and raise mDropped by 3.
                    target.mEvents.erase(target.mEvents.begin());
                    ++target.mDropped;
                }
                const KX::TriggeredDiscreteEvent& ev = buffer->getEvent(e);
                gutSMEvent out;
                out.mName = name;
                out.mTrackId = ev.m_sourceTrackRuntimeID;
                out.mTrackUserData = ev.m_sourceTrackUserData;
                out.mEventUserData = ev.m_sourceEventUserData;
                (void)target.mEvents.push_back(out);
            }
        }
        first = end;
    }
}

} // namespace qor
