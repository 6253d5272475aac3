#include "vyn/script/ScriptNode.h"

namespace qor::vyn {

std::uint32_t ScriptArgCount(const res::CResLock& node)
{
    return node.GetType() == res::eFunction ? node.GetCount() : 0u;
}

res::CResLock ScriptArg(const res::CResLock& node, std::uint32_t i)
{
    if (i >= ScriptArgCount(node)) return res::CResLock();
    // Installed node tables keep every child and reference target in bounds.
    return res::CResLock(node.GetRes(), node.GetNode()->GetChild(i)->Follow());
}

} // namespace qor::vyn
