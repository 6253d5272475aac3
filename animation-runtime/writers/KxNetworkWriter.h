// Writes stored network definitions for tests, seeds and benchmarks: nodes,
// their definition attributes ("ties") and name tables laid out in one block
// exactly as a bundle stores them (offsets and registry ids).
#pragma once

#include "QVMemory.h"
#include "QVStringTable.h"
#include "kxAttribData.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kxtest {

// Specs gathered in plain vectors are turned by writeNetworkDef into one block of bytes, and
// AlignedRecord gives those bytes the alignment needed to view them as a network. Node ids are
// indices into the nodes vector, and node 0 doubles as the network, sharing its first bytes. Links
// inside the block are stored as byte offsets, so the bytes can be copied elsewhere before use.
// Attributes arrive already laid out, for instance by attribBytes, and are copied in whole.
struct NodeSpec {
    uint16_t parent = 0xFFFF;
    std::vector<uint16_t> children;
    std::vector<uint16_t> inputs;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t queuingIds[KX::NodeDef::kNumSemantics] = {};
    uint32_t immediateIds[KX::NodeDef::kNumSemantics] = {};
    uint32_t initId = 0, staticMemId = 0, deleteId = 0, updateConnectionsId = 0, hasQueuingId = 0;
};

struct TieSpec {
    uint16_t node;
    uint16_t semantic;
    uint16_t animSet;
    std::vector<uint8_t> attrib; // a whole stored attribute, 16-byte multiple
};

// The stored bytes of an attribute laid out by init(resource).
template <typename InitFn> std::vector<uint8_t> attribBytes(uint32_t size, InitFn init)
{
    // Zeroed so that padding and fields init leaves alone come out the same each time. The size
    // passed in must not exceed these 256 bytes, since the copy below reads that many.
    alignas(16) uint8_t block[256] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    init(r);
    return std::vector<uint8_t>(block, block + size);
}

struct NetworkSpec {
    std::vector<NodeSpec> nodes;
    std::vector<TieSpec> ties;
    std::vector<std::string> nodeNames;    // by node id; empty: no table
    std::vector<std::string> requestNames; // by request id; empty: no table
    // Filled by default, so a spec gets an event-name table unless the caller clears this.
    std::vector<std::string> eventNames{"footstep"};
    std::vector<uint16_t> stateMachineNodes;
    uint32_t numAnimSets = 1;
};

// A 128-aligned copy of stored bytes, as a bundle reader would hold them.
struct AlignedRecord {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    explicit AlignedRecord(const std::vector<uint8_t>& bytes) : size(uint32_t(bytes.size()))
    {
        // aligned_alloc wants a size that is a multiple of the alignment. The extra 128 also keeps
        // an empty input from asking for zero bytes: 0 gives 128, 1 gives 256.
        data = static_cast<uint8_t*>(std::aligned_alloc(128, (bytes.size() + 127) / 128 * 128 + 128));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    ~AlignedRecord() { std::free(data); }
    // The destructor frees data, so a copied record would free it twice.
    AlignedRecord(const AlignedRecord&) = delete;
    AlignedRecord& operator=(const AlignedRecord&) = delete;
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size); }
    // A view into this record's own memory: it dies with the record, and changes made through it
    // show up in bytes().
    KX::NetworkDef* def() const { return reinterpret_cast<KX::NetworkDef*>(data); }
};

inline std::vector<uint8_t> writeNetworkDef(const NetworkSpec& spec)
{
    // Shared by every call, so calls must not overlap; the result is a copy. The whole network has
    // to fit in these 64 KiB.
    alignas(128) static uint8_t block[1 << 16];
    std::memset(block, 0, sizeof(block));
    QVP::Memory::Resource r{block, {sizeof(block), 128}};
    auto at = [&](const void* p) { return uint32_t(static_cast<const uint8_t*>(p) - block); };
    const uint32_t n = uint32_t(spec.nodes.size());

    std::vector<KX::NodeDef*> nodes(n);
    for (uint32_t i = 0; i < n; ++i) {
        const NodeSpec& s = spec.nodes[i];
        nodes[i] = KX::NodeDef::init(r, uint32_t(s.children.size()), uint32_t(s.inputs.size()), uint16_t(i), s.parent);
        if (i == 0)
            r.alignAndIncrease({KX::NetworkDef::kSize - KX::NodeDef::kSize, 4}); // the network's own fields
        KX::NodeDef* d = nodes[i];
        // Node 0's arrays must not sit in the network's fields: move them.
        if (i == 0) {
            std::memset(block + KX::NodeDef::kSize, 0, KX::NetworkDef::kSize - KX::NodeDef::kSize);
            uint16_t* arr =
                static_cast<uint16_t*>(r.alignAndIncrease({uint32_t(2 * (s.children.size() + s.inputs.size())), 2}));
            // Offsets from the block start serve here as offsets from the node because node 0 sits
            // at the start. With two children and one input, the inputs begin 4 bytes after the
            // children. This must precede the loops below, which write through these offsets.
            d->m_childNodeIDs.m_offset = at(arr);
            d->m_inputCPNodeIDs.m_offset = at(arr) + uint32_t(2 * s.children.size());
        }
        for (size_t c = 0; c < s.children.size(); ++c)
            d->m_childNodeIDs.get(d)[c] = s.children[c];
        for (size_t c = 0; c < s.inputs.size(); ++c)
            d->m_inputCPNodeIDs.get(d)[c] = s.inputs[c];
        d->m_nodeTypeID = s.type;
        d->m_flags = s.flags;
        std::memcpy(d->m_taskQueuingFnIds, s.queuingIds, sizeof(s.queuingIds));
        std::memcpy(d->m_immediateTaskFnIds, s.immediateIds, sizeof(s.immediateIds));
        d->m_initNodeInstanceFnId = s.initId;
        d->m_staticMemReqsFnId = s.staticMemId;
        d->m_deleteNodeInstanceFnId = s.deleteId;
        d->m_updateConnectionsFnId = s.updateConnectionsId;
        d->m_hasQueuingFnId = s.hasQueuingId;
        // Added to the node's own address, this leads back to the network: a node at offset 384
        // stores -384, node 0 stores 0.
        d->m_owningNetworkDefOffset = -int32_t(at(d));
    }
    KX::NetworkDef* net = reinterpret_cast<KX::NetworkDef*>(block);
    uint32_t* table = static_cast<uint32_t*>(r.alignAndIncrease({4 * n, 4}));
    // Left zero by the memset, which marks an empty chain; no tie can sit at offset 0, where the
    // network is.
    uint32_t* heads = static_cast<uint32_t*>(r.alignAndIncrease({4 * n, 4}));
    for (uint32_t i = 0; i < n; ++i)
        table[i] = at(nodes[i]);
    net->m_numNodes = n;
    net->m_nodes.m_offset = at(table);
    net->m_tieHeads.m_offset = at(heads);
    net->m_numAnimSets = spec.numAnimSets;
    // Reserves at least one byte even with no animation sets; the flags stay zero.
    net->m_animSetLoaded.m_offset = at(r.alignAndIncrease({spec.numAnimSets ? spec.numAnimSets : 1, 1}));
    net->m_numStateMachineNodes = uint32_t(spec.stateMachineNodes.size());
    if (!spec.stateMachineNodes.empty()) {
        uint16_t* ids = static_cast<uint16_t*>(r.alignAndIncrease({uint32_t(2 * spec.stateMachineNodes.size()), 2}));
        std::memcpy(ids, spec.stateMachineNodes.data(), 2 * spec.stateMachineNodes.size());
        net->m_stateMachineNodeIDs.m_offset = at(ids);
    }
    auto table_ = [&](const std::vector<std::string>& names) -> uint32_t {
        if (names.empty())
            return 0;
        std::vector<uint32_t> ids;
        std::vector<const char*> strs;
        for (size_t i = 0; i < names.size(); ++i) {
            // A name's id is its position in the list.
            ids.push_back(uint32_t(i));
            strs.push_back(names[i].c_str());
        }
        return at(QVP::StringTable::init(r, uint32_t(names.size()), ids.data(), strs.data()));
    };
    net->m_nodeNames.m_offset = table_(spec.nodeNames);
    net->m_requestNames.m_offset = table_(spec.requestNames);
    net->m_eventNames.m_offset = table_(spec.eventNames);

    // Ties are filed at the head of their node's chain, so write them last
    // first to keep each chain in the order the test lists them.
    for (size_t k = spec.ties.size(); k-- > 0;) {
        // For ties A then B on one node, B is written first with next 0, then A with next pointing
        // at B, and the head ends at A. The node must be a valid index, as it selects the head.
        const TieSpec& t = spec.ties[k];
        auto* tie = static_cast<KX::NetworkDef::AttribDataTie*>(r.alignAndIncrease({28, 4}));
        void* a = r.alignAndIncrease({uint32_t(t.attrib.size()), 16});
        std::memcpy(a, t.attrib.data(), t.attrib.size());
        tie->m_address = {t.node, 0xFFFF, t.semantic, t.animSet, 0xFFFFFFFF};
        tie->m_attribData = at(a);
        tie->m_format = {uint32_t(t.attrib.size()), 16};
        tie->m_next = heads[t.node];
        heads[t.node] = at(tie);
    }
    // Rounds the used length up to a multiple of 4, so 1001 bytes become 1004, the added ones
    // zero.
    const uint32_t size = uint32_t(QVP::alignUp(at(r.ptr), 4));
    return std::vector<uint8_t>(block, block + size);
}

} // namespace kxtest
