// Attribute type 55: a transition node's definition, 64 bytes. Its stored
// layout is this one; the destination's node-init data, when present, lies
// inside the attribute's stored bytes and is reached through a byte offset
// from the attribute (0 for none), located or not.
#pragma once

#include "kxAttribDataFixed.h"
#include "kxNodeInitData.h"

namespace KX {

struct alignas(16) AttribDataTransitDef : AttribDataFixed<AttribDataTransitDef, ATTRIB_TYPE_TRANSIT_DEF> {
    // How the destination's start is chosen when the transition begins.
    enum InitDestStartPointMethod : uint32_t {
        kStartFraction = 0,           // m_destinationStartFraction
        kStartEventPlusSourceFraction = 1, // m_destinationStartSyncEvent + the source's fraction in its event
        kStartEvent = 2,              // m_destinationStartSyncEvent
        kSourceSyncEventPos = 3,      // the source's sync-event position
        kStartEventPlusSourceIndex = 4, // m_destinationStartSyncEvent + the source's event index
    };
    static constexpr uint16_t kNoConnection = 0xFFFF;

    float m_duration; // seconds; 0 completes at once
    uint32_t m_destinationInitMethod;
    float m_destinationStartFraction;
    float m_destinationStartSyncEvent; // index + fraction
    uint8_t m_deadBlendFlag;
    uint8_t m_pad0[3];
    uint32_t m_deadBlendValue;
    uint8_t m_freezeSource;
    uint8_t m_freezeDestination;
    uint8_t m_reversible;
    uint8_t m_pad1;
    uint16_t m_reverseInputCPConnection; // kNoConnection unless reversible
    uint16_t m_pad2;
    QVP::Offset32<NodeInitDataArray> m_nodeInitData;
    uint32_t m_pad3[3];

    // No node-init data; the reverse connection is kept only when reversible.
    static AttribDataTransitDef* init(QVP::Memory::Resource& r, float duration, uint32_t method, float startFraction,
                                      float startSyncEvent, bool reversible, uint16_t reverseNode,
                                      bool deadBlendFlag, uint32_t deadBlendValue, bool freezeSource,
                                      bool freezeDestination, uint16_t refCount);
    static AttribDataTransitDef* create(QVP::MemoryAllocator* a, float duration, uint32_t method,
                                        float startFraction, float startSyncEvent, bool reversible,
                                        uint16_t reverseNode, bool deadBlendFlag, uint32_t deadBlendValue,
                                        bool freezeSource, bool freezeDestination, uint16_t refCount);

    // Null when there is none.
    NodeInitDataArray* getNodeInitData() const
    {
        return m_nodeInitData.m_offset ? m_nodeInitData.get(this) : nullptr;
    }
    // False when the attribute does not fit, or its node-init data lies
    // outside size bytes, is misaligned or does not locate.
    static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data);
};
static_assert(sizeof(AttribDataTransitDef) == 64);

} // namespace KX
