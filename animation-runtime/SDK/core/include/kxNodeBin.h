// A network's per-node record: the node's attribute entries (newest first)
// and the tasks queued for it in the current update.
#pragma once

#include "QVAllocator.h"
#include "kxAttribData.h"

#include <cstdint>

namespace KX {

struct Task;

struct NodeBinEntry {
    static constexpr uint16_t kNeverExpires = 0xFFFF;

    NodeBinEntry* m_next;
    AttribDataHandle m_attribDataHandle;
    AttribAddress m_address;
    QVP::MemoryAllocator* m_allocator; // holds this entry
    uint16_t m_lifespan;
    // What the entry held before its last replacement, no longer referenced
    // and kept so that a later replacement of the same type and size reuses
    // the memory instead of allocating: the value of the update before last
    // stays readable while this update's is written. Empty or retired in
    // m_spareGeneration (Network::getTempDataGeneration()); never copied
    // with the entry.
    AttribDataHandle m_spare;
    uint32_t m_spareGeneration;
    // The update (Network::getTempDataGeneration()) in which a replayed
    // graph bound the entry's value to a task, or the entry was replaced:
    // its value may be read by a task of that update and must not be
    // overwritten in place in it.
    uint32_t m_touchGeneration;

    // The lookup rule: same semantic; target, valid frame and animation set
    // equal or a wildcard on the side the rule allows.
    // Inline: every input a queuing function resolves walks a bin with it.
    [[nodiscard]] bool matches(const AttribAddress& lookup) const
    {
        const AttribAddress& e = m_address;
        if (e.m_semantic != lookup.m_semantic)
            return false;
        if (lookup.m_targetNodeID != AttribAddress::kNotTargeted && e.m_targetNodeID != lookup.m_targetNodeID &&
            e.m_targetNodeID != AttribAddress::kNotTargeted)
            return false;
        if (e.m_validFrame != lookup.m_validFrame && e.m_validFrame != AttribAddress::kValidEveryFrame &&
            lookup.m_validFrame != AttribAddress::kAnyValidFrame)
            return false;
        return e.m_animSetIndex == lookup.m_animSetIndex || e.m_animSetIndex == AttribAddress::kAnyAnimSet ||
               lookup.m_animSetIndex == AttribAddress::kAnyAnimSet;
    }
};

struct NodeBin {
    static constexpr uint32_t kMaxQueuedTasks = 8;

    uint32_t m_lastUpdateFrame;
    NodeBinEntry* m_attributes;
    uint32_t m_numQueuedTasks;
    uint32_t m_lastLifespanUpdateFrame;
    uint32_t m_queuedTaskIDs[kMaxQueuedTasks];
    Task* m_queuedTasks[kMaxQueuedTasks];
    // The frame the queued-task record belongs to: a node asked for a task
    // without being connected this frame must not find last frame's tasks,
    // whose memory the temporary allocator has handed out again.
    uint32_t m_queuedTasksFrame = 0xFFFFFFFF;
    // A bit per semantic the entries may hold (semantics from 127 share the
    // last bit): most look-ups ask a bin for a semantic it holds no entry
    // of, and a clear bit answers those without walking the entries. Set
    // when an entry is filed, made exact again whenever the entries are
    // walked whole; never clear for a semantic an entry holds.
    uint64_t m_semanticsHeld[2] = {0, 0};
    // Which list of entries the bin holds: a value of the network's own
    // clock, new whenever an entry is filed in the bin or leaves it, never
    // 0 once the network has set it up. Entries change only their valid
    // frame while it stands, so what a look-up found under one stamp tells
    // what the same look-up finds under it again.
    uint64_t m_layoutStamp = 0;
    // The layout stamp under which the lifespan walk last found no entry
    // that expires: while it stands, there is nothing for the walk to do.
    uint64_t m_nothingExpiresStamp = 0;

    static uint32_t semanticBit(uint16_t semantic) { return semantic < 127 ? semantic : 127; }
    [[nodiscard]] bool mayHold(uint16_t semantic) const
    {
        const uint32_t b = semanticBit(semantic);
        return (m_semanticsHeld[b >> 6] >> (b & 63)) & 1;
    }
    void markHeld(uint16_t semantic)
    {
        const uint32_t b = semanticBit(semantic);
        m_semanticsHeld[b >> 6] |= uint64_t(1) << (b & 63);
    }

    // Whether the entry cannot match the address whatever the frames: a
    // semantic, target or animation set the look-up rules out.
    [[nodiscard]] static bool neverMatches(const NodeBinEntry& e, const AttribAddress& lookup)
    {
        const AttribAddress& a = e.m_address;
        return a.m_semantic != lookup.m_semantic ||
               (lookup.m_targetNodeID != AttribAddress::kNotTargeted && a.m_targetNodeID != lookup.m_targetNodeID &&
                a.m_targetNodeID != AttribAddress::kNotTargeted) ||
               !(a.m_animSetIndex == lookup.m_animSetIndex || a.m_animSetIndex == AttribAddress::kAnyAnimSet ||
                 lookup.m_animSetIndex == AttribAddress::kAnyAnimSet);
    }
    // Whether the entry's valid frame fits the look-up's (the rest of the
    // address known to match).
    [[nodiscard]] static bool frameFits(const NodeBinEntry& e, const AttribAddress& lookup)
    {
        const uint32_t f = e.m_address.m_validFrame;
        return f == lookup.m_validFrame || f == AttribAddress::kValidEveryFrame ||
               lookup.m_validFrame == AttribAddress::kAnyValidFrame;
    }

    // The newest entry that matches the address (see NodeBinEntry::matches);
    // null when none.
    [[nodiscard]] NodeBinEntry* find(const AttribAddress& address) const
    {
        if (!mayHold(address.m_semantic))
            return nullptr;
        for (NodeBinEntry* e = m_attributes; e; e = e->m_next)
            if (e->matches(address))
                return e;
        return nullptr;
    }

    // A look-up of one address made again and again (each update with its
    // own frame): where its walk may start, the first entry that some frame
    // would let match (null for none), and the next such entry after it
    // (null for none), under the layout stamp they were found in. While the
    // stamp stands no entry before the start, nor between the start and the
    // next, can match: most often the start is the answer once its frame
    // fits, and when it does not and there is no next, nothing is.
    struct KeptLookup {
        const NodeBinEntry* start = nullptr;
        const NodeBinEntry* next = nullptr;
        uint64_t stamp = 0; // 0: nothing kept
    };
    // What find answers, through and into the kept look-up.
    [[nodiscard]] const NodeBinEntry* findKept(KeptLookup& k, const AttribAddress& address) const
    {
        const NodeBinEntry* e = k.start;
        if (k.stamp == m_layoutStamp) {
            if (!e || frameFits(*e, address))
                return e;
            if (!k.next)
                return nullptr;
        }
        return findAndKeep(k, address);
    }
    [[nodiscard]] const NodeBinEntry* findAndKeep(KeptLookup& k, const AttribAddress& address) const
    {
        if (k.stamp != m_layoutStamp) {
            auto candidate = [&](const NodeBinEntry* e) {
                while (e && neverMatches(*e, address))
                    e = e->m_next;
                return e;
            };
            k.start = candidate(mayHold(address.m_semantic) ? m_attributes : nullptr);
            k.next = k.start ? candidate(k.start->m_next) : nullptr;
            k.stamp = m_layoutStamp;
        }
        if (k.start && frameFits(*k.start, address))
            return k.start;
        for (const NodeBinEntry* e = k.next; e; e = e->m_next)
            if (e->matches(address))
                return e;
        return nullptr;
    }

    // The task queued this update under taskId; null when none.
    Task* findQueuedTask(uint32_t taskId) const;
};

} // namespace KX
