// libFuzzer target: post-process descriptions (".ppf"; text when the input
// opens with '{' past any comments, else binary with its digest appended) checked and built
// into filter graphs without a GL context: the graph type is the engine's,
// the other filter types are stand-ins that draw nothing. A description the
// check accepts must build, and a built graph must list every node after
// the nodes that feed it.
#include <cstdint>

#include "FuzzDoc.h"
#include "gfx/root/CAPI.h"
#include "gfx/postprocess/CFilterChain.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/FilterDescription.h"
#include "gfx/api/TRenderData.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

class CStandIn : public gfx::IFilter {
public:
    static gfx::IFilter* Create(gfx::IGraphicsRoot* api, const res::CResLock*)
    {
        return api ? gfx::NewFilter<CStandIn>() : nullptr;
    }
    bool Init(gfx::IGraphicsRoot* api, const res::CResLock*) override { return api != nullptr; }
    void End() override {}
    bool Process(const gfx::TRenderData&) override { return false; }
    bool SetInput(unsigned index, TTextureRef) override { return index < 2; }
    bool GetOutputParams(unsigned&, unsigned&, HStr&) const override { return false; }
};

// Every node after each node that feeds it (a self-link aside).
void CheckOrder(const gfx::CFilterChain& chain)
{
    for (std::uint32_t i = 0; i < chain.GetNodeCount(); ++i)
        for (const gfx::CFilterChain::SLink* link : chain.GetNode(i).mLinks) {
            if (!link->mSrcNode) {
                qorfuzz::Check(link->mSrcOutput < gfx::CFilterChain::kInputCount);
                continue;
            }
            bool earlier = link->mSrcNode == &chain.GetNode(i);
            for (std::uint32_t j = 0; j < i && !earlier; ++j) earlier = link->mSrcNode == &chain.GetNode(j);
            qorfuzz::Check(earlier);
            if (auto* inner = dynamic_cast<const gfx::CFilterChain*>(chain.GetNode(i).mFilter)) CheckOrder(*inner);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        if (!vyn::Init(nullptr)) return false;
        using TCreate =
            dtl::static_delegate<gfx::IFilter*(gfx::IGraphicsRoot*, const res::CResLock*), &CStandIn::Create>;
        for (const char* type : {"Add", "Blur", "BrightPass", "Copy"})
            (void)gfx::CFilterFactory::RegisterFilter(vyn::HashString<vyn::CHStrMgrNS>(type), TCreate());
        gfx::CFilterFactory::AddOwner();
        return gfx::CFilterChain::Register() && gfx::CFilterFactory::GetCount() >= 5 &&
               gfx::CFilterFactory::GetOwnerCount() == 1;
    }();
    // A root without a device: the graph only hands it to its nodes.
    static gfx::CAPI sApi;
    if (!sReady || size > (1u << 16)) return 0;

    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);
    gfx::TFilterDescError error;
    const bool accepted = gfx::CheckFilterDescription(root, error);
    gfx::IFilter* filter = gfx::CFilterFactory::CreateFilter(&sApi, root);
    if (accepted) qorfuzz::Check(filter != nullptr);
    if (auto* chain = dynamic_cast<gfx::CFilterChain*>(filter)) {
        CheckOrder(*chain);
        // A second Init reads the same parameters again into an emptied graph.
        const res::CResLock params = root(vyn::HashString<vyn::CHStrMgrNS>("Params"));
        if (accepted) qorfuzz::Check(chain->Init(&sApi, &params));
        // What a renderer asks of a graph between frames; drawing answers
        // false without a device.
        for (unsigned i = 0; i <= gfx::CFilterChain::kInputCount; ++i)
            qorfuzz::Check(chain->SetInput(i, gfx::IFilter::TTextureRef()) == (i < gfx::CFilterChain::kInputCount));
        unsigned width = 0, height = 0;
        gfx::IFilter::HStr format;
        (void)chain->GetOutputParams(width, height, format);
        (void)chain->Process(gfx::TRenderData());
    }
    gfx::DestroyFilter(filter);
    return 0;
}
