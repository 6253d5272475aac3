#pragma once
// A filter made of filters: a graph of named nodes, each holding one filter,
// joined by links that feed a node's input from another node's output or
// from one of the graph's four inputs. Read from the parameters of a
// "FilterChain" description (see FilterDescription.h for what is refused),
// put into dependency order once when read, run once per frame.
//
// Process: every node but the last draws into an intermediate target from
// the render manager's pool; the last draws into whatever colour target and
// viewport are current; all intermediate targets go back to the pool before
// Process returns. Nodes in a dependency cycle, and nodes fed from one, are
// left out of the order and never drawn. Several links into one input are
// applied in order, so the last wins; a link from a node to itself does not
// block the order (it feeds the node its own, empty, output).
//
// The graph's inputs survive End and Init; they are released only when
// replaced or when the graph is destroyed.
//
// Render thread only.

#include <cstdint>

#include "dtl/vector.h"
#include "gfx/postprocess/IFilter.h"

namespace qor::gfx {

class CFilterChain : public IFilter {
public:
    struct SNode;
    struct SLink {
        SNode* mSrcNode = nullptr; // null: the graph's own input mSrcOutput
        unsigned mSrcOutput = 0;
        unsigned mDstInput = 0;
    };
    struct SNode {
        HStr mName;
        IFilter* mFilter = nullptr;  // owned
        dtl::svector<SLink*> mLinks; // owned, in the order they were added
        TTextureRef mOutput;         // set only while Process runs
    };

    static constexpr unsigned kInputCount = 4;

    CFilterChain() = default;
    ~CFilterChain() override;
    CFilterChain(const CFilterChain&) = delete;
    CFilterChain& operator=(const CFilterChain&) = delete;

    // A graph initialised from `params`; null (nothing kept) when Init fails.
    [[nodiscard]] static IFilter* Create(IGraphicsRoot* api, const res::CResLock* params);
    // Registers Create under "FilterChain".
    [[nodiscard]] static bool Register();

    // Calls End first. A null `api`: false, empty. A null `params`: true,
    // empty graph. Otherwise the parameters are checked and read; on any
    // fault false and the graph empty.
    [[nodiscard]] bool Init(IGraphicsRoot* api, const res::CResLock* params) override;
    void End() override;
    [[nodiscard]] bool Process(const TRenderData& data) override;
    [[nodiscard]] bool SetInput(unsigned index, TTextureRef texture) override;
    // Those of input 0.
    bool GetOutputParams(unsigned& width, unsigned& height, HStr& format) const override;

    // The nodes in processing order.
    std::uint32_t GetNodeCount() const { return mNodes.size(); }
    const SNode& GetNode(std::uint32_t i) const { return *mNodes[i]; }
    const TTextureRef& GetInput(unsigned i) const { return mInputs[i < kInputCount ? i : 0]; }

    // Reading, in steps; each false on a fault. Parse runs the check of
    // FilterDescription.h first.
    [[nodiscard]] bool Parse(const res::CResLock& params);
    [[nodiscard]] bool ParseNodes(const res::CResLock& nodes);
    [[nodiscard]] bool ParseLinks(const res::CResLock& links);
    // False when either node is missing (srcNode "root": a graph input,
    // which must be below kInputCount).
    [[nodiscard]] bool AddLink(const HStr& dstNode, unsigned dstInput, const HStr& srcNode, unsigned srcOutput);

private:
    SNode* FindNode(const HStr& name) const;
    void Order();
    static void DestroyNode(SNode* node);
    void ReleaseResources();

    IGraphicsRoot* mAPI = nullptr;
    TTextureRef mInputs[kInputCount];
    dtl::svector<SNode*> mNodes;
};

} // namespace qor::gfx
