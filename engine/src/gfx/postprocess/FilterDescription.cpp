/*
 * Checks a post-process description before anything is built from it, and reports the first fault
 * as text. CheckDescription tests one filter and, for a graph, calls CheckGraph, which calls back
 * for the nodes it contains, so the two walk the whole tree of descriptions. A depth argument
 * bounds the recursion, and one budget object, passed by reference, counts filters across all
 * branches. Filter types are looked up in the factory, so they must be registered before a check.
 * The error text is built from the inside out, with outer nodes putting their names in front.
 */
#include "gfx/postprocess/FilterDescription.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "gfx/gfxGID/gfxGID.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/ppGID.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TLimits = TFilterDescLimits;

// Declared apart from the body to carry the attribute, which lets the compiler check the arguments
// against the format in parameter 2.
bool Fail(TFilterDescError& error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(TFilterDescError& error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.mText, sizeof error.mText, format, args);
    va_end(args);
    if (error.mText[0] == '\0') error.mText[0] = '?';
    return false;
}

const char* TextOf(const HStr& name)
{
    const char* text = name.c_str();
    return text ? text : "";
}

bool IsInteger(const res::CResLock& node)
{
    return (node.GetType() == res::eUnsigned || node.GetType() == res::eInt) && node.GetCount() == 0;
}

bool IsFinite(float v) { return std::isfinite(v); }

// Filters the whole description asks for so far, nested graphs included: a
// document that refers to one subtree many times must not make a graph of
// exponential size.
struct TBudget {
    // Counts visits, not distinct filters: a graph whose two nodes refer to the same subtree of
    // three filters costs 1 + 3 + 3 = 7.
    std::uint32_t mFilters = 0;
};

bool CheckDescription(const res::CResLock& description, TFilterDescError& error, std::uint32_t depth, TBudget& budget);

bool CheckGraph(const res::CResLock& params, TFilterDescError& error, std::uint32_t depth, TBudget& budget)
{
    if (params.GetType() != res::eDict) return Fail(error, "graph parameters are not a dictionary");
    const res::CResLock nodes = params(gid_Nodes);
    if (nodes.GetType() != res::eDict) return Fail(error, "graph without a \"Nodes\" dictionary");
    const res::CResLock links = params(gid_Links);
    if (links.GetType() != res::eArray) return Fail(error, "graph without a \"Links\" array");
    const std::uint32_t nodeCount = nodes.GetCount();
    // Both sizes are bounded before the loops run, because the duplicate test compares pairs of
    // nodes and the links search the node list linearly.
    if (nodeCount > TLimits::kMaxNodes)
        return Fail(error, "graph of %u nodes (at most %u)", nodeCount, TLimits::kMaxNodes);
    if (links.GetCount() > TLimits::kMaxLinks)
        return Fail(error, "graph of %u links (at most %u)", links.GetCount(), TLimits::kMaxLinks);

    auto hasNode = [&nodes, nodeCount](const HStr& name) {
        for (std::uint32_t i = 0; i < nodeCount; ++i)
            if (nodes.DictKey(i).AsStrId(HStr()) == name) return true;
        return false;
    };
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        const res::CResLock key = nodes.DictKey(i);
        if (key.GetType() != res::eId) return Fail(error, "node %u: its name is not an id", i);
        const HStr name = key.AsStrId(HStr());
        for (std::uint32_t j = 0; j < i; ++j)
            if (nodes.DictKey(j).AsStrId(HStr()) == name) return Fail(error, "node '%s' is listed twice", TextOf(name));
        // A separate buffer is needed: the inner text is an argument of the outer message, and
        // vsnprintf must not read from the buffer it writes.
        TFilterDescError inner;
        if (!CheckDescription(nodes.DictVal(i), inner, depth + 1, budget))
            return Fail(error, "node '%s': %s", TextOf(name), inner.mText);
    }
    for (std::uint32_t i = 0; i < links.GetCount(); ++i) {
        const res::CResLock link = links.ArrayVal(i);
        if (link.GetType() != res::eDict) return Fail(error, "link %u is not a dictionary", i);
        const res::CResLock dstNode = link(gid_dst_node);
        const res::CResLock dstInput = link(gid_dst_input);
        const res::CResLock srcNode = link(gid_src_node);
        const res::CResLock srcOutput = link(gid_src_output);
        if (dstNode.GetType() != res::eId || srcNode.GetType() != res::eId)
            return Fail(error, "link %u: \"dst_node\" and \"src_node\" must be ids", i);
        if (!IsInteger(dstInput) || !IsInteger(srcOutput))
            return Fail(error, "link %u: \"dst_input\" and \"src_output\" must be integers", i);
        const HStr dst = dstNode.AsStrId(HStr());
        const HStr src = srcNode.AsStrId(HStr());
        if (!hasNode(dst)) return Fail(error, "link %u: no node '%s' to feed", i, TextOf(dst));
        const std::uint32_t input = dstInput.AsUnsigned(0);
        if (input >= TLimits::kMaxInputs)
            return Fail(error, "link %u: input %u of node '%s' (at most %u)", i, input, TextOf(dst),
                        TLimits::kMaxInputs - 1);
        // As a source, this name means the graph's own inputs, and src_output then picks one of
        // them. It is tested before the node names, so it wins over a node called the same. For
        // other sources src_output is checked for its type alone.
        if (src == HStr(gid_root)) {
            const std::uint32_t output = srcOutput.AsUnsigned(0);
            if (output >= TLimits::kGraphInputs)
                return Fail(error, "link %u: graph input %u (a graph has %u)", i, output, TLimits::kGraphInputs);
        } else if (!hasNode(src)) {
            return Fail(error, "link %u: no node '%s' to read from", i, TextOf(src));
        }
    }
    return true;
}

// Applies the same bounds as CScaledFilter::ReadSettings, so the two must change together;
// otherwise a description could pass here and fail when the filter is built.
bool CheckScale(const res::CResLock& params, TFilterDescError& error)
{
    const res::CResLock scale = params(gid_output_scale);
    if (scale.IsEmpty()) return true;
    const GVec2<float> v = scale.AsVec2(GVec2<float>(0.0f, 0.0f));
    for (const float c : {v.x, v.y})
        if (!IsFinite(c) || !(c > 0.0f) || c > TLimits::kMaxScale)
            return Fail(error, "\"output_scale\" (%g, %g) outside (0, %g]", static_cast<double>(v.x),
                        static_cast<double>(v.y), static_cast<double>(TLimits::kMaxScale));
    return true;
}

bool CheckDescription(const res::CResLock& description, TFilterDescError& error, std::uint32_t depth, TBudget& budget)
{
    // The increment comes first, so exactly kMaxFilters visits pass and the next one fails. The
    // outermost filter counts too.
    if (++budget.mFilters > TLimits::kMaxFilters)
        return Fail(error, "more than %u filters in all", TLimits::kMaxFilters);
    // The outermost filter has depth 0, so a limit of 4 would allow depths 0 to 3.
    if (depth >= TLimits::kMaxDepth) return Fail(error, "graphs nested deeper than %u", TLimits::kMaxDepth);
    if (description.GetType() != res::eDict) return Fail(error, "a filter description is not a dictionary");
    const res::CResLock typeNode = description(gid_Type);
    if (typeNode.GetType() != res::eId) return Fail(error, "no \"Type\" id");
    const HStr type = typeNode.AsStrId(HStr());
    if (!CFilterFactory::IsRegistered(type)) return Fail(error, "unknown filter type '%s'", TextOf(type));
    const res::CResLock params = description(gid_Params);
    if (!params.IsEmpty() && params.GetType() != res::eDict) return Fail(error, "\"Params\" is not a dictionary");
    // A graph goes to CheckGraph instead of the scale and weight tests below, and unlike other
    // types it cannot leave its parameters out.
    if (type == gid_FilterChain) {
        if (params.IsEmpty()) return Fail(error, "a graph without \"Params\"");
        return CheckGraph(params, error, depth, budget);
    }
    if (params.IsEmpty()) return true;
    if (!CheckScale(params, error)) return false;
    const res::CResLock weights = params(gid_weights);
    if (!weights.IsEmpty()) {
        const GVec4<float> w = weights.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
        if (!IsFinite(w.x) || !IsFinite(w.y) || !IsFinite(w.z) || !IsFinite(w.w))
            return Fail(error, "\"weights\" are not finite");
    }
    return true;
}

} // namespace

bool CheckFilterDescription(const res::CResLock& description, TFilterDescError& error)
{
    error = TFilterDescError();
    TBudget budget;
    return CheckDescription(description, error, 0, budget);
}

bool CheckGraphParams(const res::CResLock& params, TFilterDescError& error)
{
    error = TFilterDescError();
    TBudget budget;
    // The parameters come without their enclosing description, so the graph itself is not counted
    // in the budget, while its nodes start at depth 1 as they would under CheckFilterDescription.
    return CheckGraph(params, error, 0, budget);
}

} // namespace qor::gfx
