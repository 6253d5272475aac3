#pragma once
// What the scene objects' readers share: the document a node comes from, for
// messages, and numbers and three-number values read from nodes.

#include "numeric/vector.h"
#include "res/CRes.h"
#include "res/CResLock.h"

namespace qor::gfx::docread {

// The document a node comes from, for messages.
inline const char* SourceOf(const res::CResLock& node)
{
    return node.GetRes() ? node.GetRes()->GetSourceInfo() : "(no document)";
}

// A number of any kind, converted by value; false for anything else.
inline bool ReadNumber(const res::CResLock& node, float& out)
{
    switch (node.GetType()) {
    case res::eFloat: out = node.AsFloat(0); return true;
    case res::eInt: out = static_cast<float>(node.AsInt(0)); return true;
    case res::eUnsigned: out = static_cast<float>(node.AsUnsigned(0)); return true;
    default: return false;
    }
}

// Three numbers; false for anything else. A value that cannot be read
// leaves the default in place, so reading with two different defaults tells
// a full read from a partial or failed one.
inline bool ReadVec3(const res::CResLock& node, GVec3<float>& out)
{
    const GVec3<float> a = node.AsVec3({0.f, 0.f, 0.f});
    const GVec3<float> b = node.AsVec3({1.f, 1.f, 1.f});
    if (!(a == b)) return false;
    out = a;
    return true;
}

} // namespace qor::gfx::docread
