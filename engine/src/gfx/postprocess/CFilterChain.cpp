/*
 * Runs a graph of filters built from a data description. Parsing creates the nodes, connects them
 * with links and sorts them so that sources come before the nodes they feed. Process then draws in
 * that order, giving every node but the last a target borrowed from the render manager, while the
 * last draws into the target bound by the caller. The chain owns its nodes, and each node owns its
 * filter and its incoming links.
 */
#include "gfx/postprocess/CFilterChain.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/FilterDescription.h"
#include "gfx/postprocess/ppGID.h"
#include "res/CResLock.h"
#include "vyn/Notify.h"

namespace qor::gfx {

CFilterChain::~CFilterChain()
{
    ReleaseResources();
    mNodes.clear();
    for (unsigned i = kInputCount; i-- > 0;) mInputs[i].reset();
}

IFilter* CFilterChain::Create(IGraphicsRoot* api, const res::CResLock* params)
{
    CFilterChain* chain = NewFilter<CFilterChain>();
    if (!chain) return nullptr;
    if (!chain->Init(api, params)) {
        DestroyFilter(chain);
        return nullptr;
    }
    return chain;
}

bool CFilterChain::Register()
{
    return CFilterFactory::RegisterFilter(
        HStr(gid_FilterChain), dtl::static_delegate<IFilter*(IGraphicsRoot*, const res::CResLock*), &Create>());
}

bool CFilterChain::Init(IGraphicsRoot* api, const res::CResLock* params)
{
    // Clearing first lets a chain be initialised again without keeping nodes of the previous
    // graph.
    End();
    if (!api) return false;
    mAPI = api;
    // No description is valid: the chain stays empty and Process succeeds without drawing.
    if (!params) return true;
    if (!Parse(*params)) {
        // A failed parse can leave some nodes and links built, and this frees them.
        End();
        return false;
    }
    return true;
}

void CFilterChain::End() { ReleaseResources(); }

bool CFilterChain::Parse(const res::CResLock& params)
{
    if (params.IsEmpty()) return false;
    // Validate the whole description before building anything from it.
    TFilterDescError error;
    if (!QOR_CHECK(CheckGraphParams(params, error), "post-process graph refused: %s", error.mText)) return false;
    // Nodes come before links because links find them by name, and ordering comes last because it
    // follows the links.
    if (!ParseNodes(params(gid_Nodes))) return false;
    if (!ParseLinks(params(gid_Links))) return false;
    Order();
    return true;
}

bool CFilterChain::ParseNodes(const res::CResLock& nodes)
{
    if (nodes.IsEmpty()) return false;
    const std::uint32_t count = nodes.GetCount();
    if (!mNodes.reserve(mNodes.size() + count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const HStr name = nodes.DictKey(i).AsStrId(HStr());
        IFilter* filter = CFilterFactory::CreateFilter(mAPI, nodes.DictVal(i));
        // A node whose filter cannot be built fails the graph: drawing the
        // rest would feed later nodes from a hole.
        if (!QOR_CHECK(filter != nullptr, "post-process graph: the filter of node '%s' could not be built",
                       name.c_str()))
            return false;
        void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(SNode)), kAllocCategory);
        if (!block) {
            // No node owns the filter yet, so it has to be destroyed on its own.
            DestroyFilter(filter);
            return false;
        }
        SNode* node = ::new (block) SNode();
        node->mName = name;
        node->mFilter = filter;
        if (!mNodes.push_back(node)) {
            // The node already owns its filter, so destroying the node releases both.
            DestroyNode(node);
            return false;
        }
    }
    return true;
}

bool CFilterChain::ParseLinks(const res::CResLock& links)
{
    if (links.IsEmpty()) return false;
    for (std::uint32_t i = 0; i < links.GetCount(); ++i) {
        const res::CResLock link = links.ArrayVal(i);
        const res::CResLock dstNode = link(gid_dst_node);
        const res::CResLock dstInput = link(gid_dst_input);
        const res::CResLock srcNode = link(gid_src_node);
        const res::CResLock srcOutput = link(gid_src_output);
        // All four fields are required; one incomplete link fails the whole graph.
        if (dstNode.IsEmpty() || dstInput.IsEmpty() || srcNode.IsEmpty() || srcOutput.IsEmpty()) return false;
        if (!AddLink(dstNode.AsStrId(HStr()), dstInput.AsUnsigned(0), srcNode.AsStrId(HStr()), srcOutput.AsUnsigned(0)))
            return false;
    }
    return true;
}

// Stores the link in the destination node, which then owns it. A null source stands for the graph
// itself, and srcOutput is then an index into the chain's inputs.
bool CFilterChain::AddLink(const HStr& dstNode, unsigned dstInput, const HStr& srcNode, unsigned srcOutput)
{
    SNode* dst = FindNode(dstNode);
    if (!dst) return false;
    SNode* src = nullptr;
    if (srcNode == HStr(gid_root)) {
        // The graph has four inputs; a link past them would read outside.
        if (srcOutput >= kInputCount) return false;
    } else {
        src = FindNode(srcNode);
        if (!src) return false;
    }
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(SLink)), kAllocCategory);
    if (!block) return false;
    SLink* link = ::new (block) SLink{src, srcOutput, dstInput};
    if (!dst->mLinks.push_back(link)) {
        // The list did not take the link, so it is still ours to free.
        vyn::mem::Free(block);
        return false;
    }
    return true;
}

// A linear search by name that returns the first match, or null when there is none.
CFilterChain::SNode* CFilterChain::FindNode(const HStr& name) const
{
    for (SNode* node : mNodes)
        if (node->mName == name) return node;
    return nullptr;
}

// Repeatedly moves the first node whose sources have all left the work list back into mNodes. If A
// reads B and B reads C, the list A, B, C becomes C, B, A.
void CFilterChain::Order()
{
    dtl::svector<SNode*> work;
    // Reserving up front is what allows the copy below to ignore the result of push_back.
    if (!work.reserve(mNodes.size())) {
        // No room to sort: draw nothing rather than in a wrong order.
        ReleaseResources();
        return;
    }
    for (SNode* node : mNodes) (void)work.push_back(node);
    mNodes.erase(mNodes.begin(), mNodes.end());
    std::uint32_t candidate = 0;
    // The loop ends when the list is empty or a full scan finds no ready node, which means that a
    // cycle remains.
    while (candidate < work.size()) {
        SNode* node = work[candidate];
        bool ready = true;
        for (const SLink* link : node->mLinks) {
            // Graph inputs are available from the start, and a link from a node to itself must not
            // hold that node back.
            if (!link->mSrcNode || link->mSrcNode == node) continue;
            for (SNode* waiting : work)
                if (waiting == link->mSrcNode) {
                    ready = false;
                    break;
                }
            if (!ready) break;
        }
        if (!ready) {
            ++candidate;
            continue;
        }
        (void)mNodes.push_back(node);
        work.erase(work.begin() + candidate);
        // Start over, since this move may have freed a node that was passed over earlier.
        candidate = 0;
    }
    // Nodes in a cycle, or fed from one, are never drawn: free them now. A
    // dropped node may feed another dropped node only, so no kept link
    // points at them.
    for (SNode* node : work) DestroyNode(node);
}

// After a failure the loop goes on without drawing instead of returning, so that the cleanup at
// the end still releases every borrowed target.
bool CFilterChain::Process(const TRenderData& data)
{
    if (!mAPI || mNodes.empty()) return true;
    gal::CRenderAPI* render = mAPI->GetRenderAPI();
    gal::CRenderManager* manager = render ? render->GetRenderManager() : nullptr;
    gal::CRenderTargetBase* target = render ? render->GetRenderTarget() : nullptr;
    if (!manager || !target) return false;

    bool result = true;
    const std::uint32_t count = mNodes.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        SNode* node = mNodes[i];
        for (const SLink* link : node->mLinks) {
            if (!result) break;
            // The source's output is already filled, because sorting placed that node earlier in
            // the list.
            const TTextureRef& texture = link->mSrcNode ? link->mSrcNode->mOutput : mInputs[link->mSrcOutput];
            result = node->mFilter->SetInput(link->mDstInput, texture);
        }
        // Intermediate results need a target of their own; the last node leaves the caller's
        // binding alone.
        if (i + 1 < count) {
            unsigned width = 0, height = 0;
            HStr format;
            (void)node->mFilter->GetOutputParams(width, height, format);
            node->mOutput = TTextureRef(
                manager->GetTarget(width, height, format, gal::Linear, gal::Linear, gal::Clamp, gal::Clamp));
            if (!node->mOutput) {
                result = false;
                continue;
            }
            // Each successful push is paired with the pop below, so a failed one has to skip past
            // it.
            if (!target->PushViewport()) {
                result = false;
                continue;
            }
            target->SetColorTarget(node->mOutput.get());
            target->SetDepthTarget(nullptr);
            (void)target->Validate();
            target->SetViewport(0, 0, width, height, 0.0f, 1.0f);
            if (result) result = node->mFilter->Process(data);
            // The level below binds again at the next validation if it refuses now.
            (void)target->PopViewport();
        } else if (result) {
            result = node->mFilter->Process(data);
        }
    }
    // Outputs are kept until all nodes have run, because any later node may read them. The manager
    // is given the pointer before the reference is dropped.
    for (SNode* node : mNodes) {
        if (node->mOutput) manager->ReleaseTarget(node->mOutput.get());
        node->mOutput.reset();
    }
    return result;
}

bool CFilterChain::SetInput(unsigned index, TTextureRef texture)
{
    // Process indexes the same array through links, which are held to the same limit.
    if (index >= kInputCount) return false;
    mInputs[index] = texture;
    return true;
}

// Reports the size and format of the first input. Without one it returns false and leaves the
// arguments unchanged.
bool CFilterChain::GetOutputParams(unsigned& width, unsigned& height, HStr& format) const
{
    const gal::CTextureBase* input = mInputs[0].get();
    if (!input) return false;
    width = input->GetWidth();
    height = input->GetHeight();
    format = input->mFormat;
    return true;
}

// Accepts null. Links are freed without following their source pointers, so nodes can be destroyed
// in any order.
void CFilterChain::DestroyNode(SNode* node)
{
    if (!node) return;
    node->mOutput.reset();
    DestroyFilter(node->mFilter);
    for (SLink* link : node->mLinks) vyn::mem::Free(link);
    node->~SNode();
    vyn::mem::Free(node);
}

void CFilterChain::ReleaseResources()
{
    for (SNode* node : mNodes) DestroyNode(node);
    // Removing the dead pointers makes a repeated call harmless, as when the destructor runs after
    // End.
    mNodes.erase(mNodes.begin(), mNodes.end());
}

} // namespace qor::gfx
