// The network's packed copy of its definition's attribute ties, and the
// definition look-up queuing makes through it: every task a node queues
// reads several definition attributes, and walking the tie chain for each
// was a chain of dependent loads per look-up.
#include "kxNetwork.h"
#include "kxNetworkDef.h"

namespace KX {

namespace {
// Flattens the per-node tie chains of a NetworkDef into three arrays and answers attribute
// look-ups from them. A node owns a range of m_defAttribs, bounded by two neighbouring entries of
// m_defAttribStart, and a row of bytes in m_defAttribFirst telling where a semantic first occurs
// in that range. getDefAttribIndexRequirements sizes the memory, initDefAttribIndex carves and
// fills it, and getDefinitionAttrib reads it, so look-ups need a successful fill first.
uint32_t countTies(const NetworkDef* def)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < def->getNumNodeDefs(); ++i)
        for (const NetworkDef::AttribDataTie* t = def->firstTie(i); t; t = def->nextTie(t))
            ++count;
    return count;
}
} // namespace

QVP::Memory::Format Network::getDefAttribIndexRequirements(const NetworkDef* def)
{
    QVP::Memory::Format f(0, alignof(DefAttribKey));
    // The blocks are added in the order initDefAttribIndex takes them; a change of size, alignment
    // or order has to be made in both.
    f.add(QVP::Memory::Format(uint32_t(sizeof(uint32_t) * (def->getNumNodeDefs() + 1)), alignof(uint32_t)));
    f.add(QVP::Memory::Format(uint32_t(sizeof(DefAttribKey) * countTies(def)), alignof(DefAttribKey)));
    f.add(QVP::Memory::Format(uint32_t(def->getNumNodeDefs() * ATTRIB_SEMANTIC_MAX), 1));
    return f;
}

bool Network::initDefAttribIndex(QVP::Memory::Resource& resource)
{
    const NetworkDef* def = m_networkDef;
    const uint32_t n = def->getNumNodeDefs();
    const uint32_t ties = countTies(def);
    m_defAttribStart = static_cast<uint32_t*>(
        resource.alignAndIncrease(QVP::Memory::Format(uint32_t(sizeof(uint32_t) * (n + 1)), alignof(uint32_t))));
    m_defAttribs = static_cast<DefAttribKey*>(
        resource.alignAndIncrease(QVP::Memory::Format(uint32_t(sizeof(DefAttribKey) * ties), alignof(DefAttribKey))));
    m_defAttribFirst =
        static_cast<uint8_t*>(resource.alignAndIncrease(QVP::Memory::Format(uint32_t(n * ATTRIB_SEMANTIC_MAX), 1)));
    // A definition without ties needs no keys, so a null m_defAttribs is an error only when ties
    // is not zero.
    if (!m_defAttribStart || (ties != 0 && !m_defAttribs) || !m_defAttribFirst)
        return false;
    for (uint32_t i = 0; i < n * ATTRIB_SEMANTIC_MAX; ++i)
        m_defAttribFirst[i] = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        m_defAttribStart[i] = k;
        uint8_t* first = m_defAttribFirst + i * ATTRIB_SEMANTIC_MAX;
        for (const NetworkDef::AttribDataTie* t = def->firstTie(i); t; t = def->nextTie(t)) {
            const uint16_t semantic = t->m_address.m_semantic;
            const uint32_t at = k - m_defAttribStart[i];
            // The byte holds the position plus one, because zero means the node lacks the
            // semantic: a first tie at position 2 is stored as 3. Positions that do not fit become
            // kDefAttribScan.
            if (semantic < ATTRIB_SEMANTIC_MAX && first[semantic] == 0)
                first[semantic] = at + 1 < kDefAttribScan ? uint8_t(at + 1) : kDefAttribScan;
            m_defAttribs[k++] = {semantic, t->m_address.m_animSetIndex, t->m_format, def->tieAttrib(t)};
        }
    }
    // The closing entry gives the last node an end as well.
    m_defAttribStart[n] = k;
    return true;
}

AttribDataHandle Network::getDefinitionAttrib(const AttribAddress& address) const
{
    const uint32_t node = address.m_owningNodeID;
    if (node >= m_numNodeBins)
        return AttribDataHandle{nullptr, {}};
    const uint16_t semantic = address.m_semantic;
    const uint16_t set = address.m_animSetIndex;
    uint32_t k = m_defAttribStart[node];
    if (semantic < ATTRIB_SEMANTIC_MAX) {
        const uint8_t first = m_defAttribFirst[node * ATTRIB_SEMANTIC_MAX + semantic];
        if (first == 0)
            return AttribDataHandle{nullptr, {}};
        // A stored 3 skips two keys. kDefAttribScan, like a semantic outside the table, searches
        // the node's whole range.
        if (first != kDefAttribScan)
            k += first - 1u;
    }
    for (const uint32_t end = m_defAttribStart[node + 1]; k < end; ++k) {
        const DefAttribKey& key = m_defAttribs[k];
        if (key.m_semantic == semantic && (set == NetworkDef::kAnyAnimSet || key.m_animSet == set))
            return AttribDataHandle{key.m_attribData, key.m_format};
    }
    return AttribDataHandle{nullptr, {}};
}

} // namespace KX
