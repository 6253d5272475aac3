#include "kxNodeQueuing.h"

#include "kxAttribDataValues.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"

namespace KX::nodeq {

void definition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t flags)
{
    address(p, owner, kNoNode, semantic, set, kEvery, flags, kKeep);
    p.m_attribDataHandle = net->getNetworkDef()->getAttribDataHandle(p.m_attribAddress);
    if (!p.m_attribDataHandle.m_attribData)
        p.m_attribDataHandle = {nullptr, {0, 0}};
}

void optionalEntry(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t frame,
                   uint16_t target)
{
    address(p, owner, target, semantic, set, frame, kFlagsOptional, kKeep);
    if (NodeBinEntry* e = net->getAttribDataNodeBinEntry(p.m_attribAddress))
        p.m_attribDataHandle = e->m_attribDataHandle;
}

void output(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic, bool kept, uint16_t set,
            uint16_t defaultLifespan, uint32_t frame)
{
    const uint16_t lifespan =
        net->getPostUpdateAccessAttribLifespan({node, kNoNode, semantic, kAnySet, 0}, defaultLifespan);
    address(p, node, kNoNode, semantic, set, frame ? frame : net->getCurrentFrameNo(),
            kept ? kFlagsKeptOutput : kFlagsOutput, lifespan);
}

NodeBinEntry* firstEntryOfSemantic(Network* net, uint16_t node, uint16_t semantic)
{
    NodeBin* bin = net->getNodeBin(node);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next)
        if (e->m_address.m_semantic == semantic)
            return e;
    return nullptr;
}

AttribData* controlInput(Network* net, const NodeDef* node, uint32_t k, uint16_t semantic)
{
    const uint16_t source = node->getInputCPConnectionNodeID(k);
    if (source == kNoNode || source >= net->getNetworkDef()->getNumNodeDefs())
        return nullptr;
    const AttribAddress a{source, kNoNode, semantic, kAnySet, net->getCurrentFrameNo()};
    return net->updateAttributeImmediate(a, net->getPostUpdateAccessAttribLifespan(a, 0));
}

float controlFloat(Network* net, const NodeDef* node, uint32_t k)
{
    const AttribData* a = controlInput(net, node, k, ATTRIB_SEMANTIC_CP_FLOAT);
    if (!a || a->m_type != ATTRIB_TYPE_FLOAT)
        return 0.0f;
    return finiteOr0(static_cast<const AttribDataFloat*>(a)->m_value);
}

} // namespace KX::nodeq
