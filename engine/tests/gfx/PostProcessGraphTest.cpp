// The post-process graph and the filter factory, with probe filters that
// record what the graph asks of them: processing order (as a table of
// graphs), which texture each input receives, the pooled targets, refused
// descriptions (each naming the file), and the factory registry shared by
// several owners.
#include <string>
#include <vector>

#include "NoticeRecorder.h"
#include "PostProcessFixture.h"
#include "gfx/postprocess/CFilterChain.h"
#include "gfx/postprocess/CPostProcessGraph.h"
#include "gfx/postprocess/FilterDescription.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace {
namespace post_process_graph_test {

using namespace pptest;
using qor::gfx::CFilterChain;
using qor::gfx::CFilterFactory;
using qor::gfx::IFilter;

// Draw records of the probes, in the order they ran. They sit in a global because the factory
// creates probes through a static function, which has no way to reach the test object.
std::vector<std::string> gEvents;
// The graph whose nodes and inputs SourceOf searches. While it is null, a bound texture can only
// be reported as "other".
const CFilterChain* gChain = nullptr;

// Where a texture came from, as the graph being run knows it.
std::string SourceOf(const TTextureRef& texture)
{
    // An input that no link fed holds an empty reference.
    if (!texture) return "none";
    if (gChain) {
        // Textures are matched by identity against the outputs the nodes hold at this moment, so
        // this works only while the graph is processing; after a frame the nodes hold no output.
        for (std::uint32_t i = 0; i < gChain->GetNodeCount(); ++i)
            if (gChain->GetNode(i).mOutput == texture) return gChain->GetNode(i).mName.c_str();
        for (unsigned i = 0; i < CFilterChain::kInputCount; ++i)
            if (gChain->GetInput(i) == texture) return "root" + std::to_string(i);
    }
    return "other";
}

// Records its draws as "name(input0,input1)"; two inputs; an 8 x 8 output.
class CProbe : public IFilter {
public:
    // The signature must match the creator delegate given to RegisterFilter. A probe whose Init
    // fails is handed back through DestroyFilter, the counterpart of NewFilter, and the caller
    // sees null.
    static IFilter* Create(qor::gfx::IGraphicsRoot* api, const qor::res::CResLock* params)
    {
        CProbe* probe = qor::gfx::NewFilter<CProbe>();
        if (probe && !probe->Init(api, params)) {
            qor::gfx::DestroyFilter(probe);
            return nullptr;
        }
        return probe;
    }
    bool Init(qor::gfx::IGraphicsRoot* api, const qor::res::CResLock* params) override
    {
        // Graph() writes each node's name as its tag, so events carry node names. A probe created
        // without parameters, or without a tag, is called "?".
        mName = params ? (*params)(HStr("tag")).AsStrId(HStr("?")) : HStr("?");
        return api != nullptr;
    }
    void End() override {}
    bool Process(const qor::gfx::TRenderData&) override
    {
        // The event is put together before the inputs are reset below, since SourceOf needs the
        // references.
        gEvents.push_back(std::string(mName.c_str()) + "(" + SourceOf(mInputs[0]) + "," + SourceOf(mInputs[1]) + ")");
        // Dropping the inputs after the draw keeps the probe from holding on to a pooled target,
        // and an input not set again reads as "none" next time.
        mInputs[0].reset();
        mInputs[1].reset();
        return true;
    }
    bool SetInput(unsigned index, TTextureRef texture) override
    {
        // Only inputs 0 and 1 exist. The test that links into input 5 relies on this refusal.
        if (index >= 2) return false;
        mInputs[index] = texture;
        return true;
    }
    bool GetOutputParams(unsigned& width, unsigned& height, HStr& format) const override
    {
        // The size is fixed whatever the inputs are, and equals the target that Run draws into.
        width = height = 8;
        format = HStr("R8G8B8A8");
        return true;
    }

private:
    HStr mName;
    TTextureRef mInputs[2];
};

// A graph description in text: nodes "name" of type Probe, links as
// "dst.input<-src" (src "root0".."root3" for the graph's inputs).
std::string Graph(const std::vector<std::string>& nodes, const std::vector<std::string>& links)
{
    // Every node gets its own name as tag, and links are written in the order given, which matters
    // where two links feed the same input.
    std::string text = "{ .Type FilterChain .Params { .Nodes { ";
    for (const std::string& n : nodes) text += "." + n + " { .Type Probe .Params { .tag " + n + " } } ";
    text += "} .Links [ ";
    for (const std::string& l : links) {
        // For "b.0<-a" the dot is at 1 and the arrow at 3, so the destination is "b", the input is
        // the 3 - 1 - 1 = 1 character "0", and the source is "a" with output 0.
        const auto dot = l.find('.'), arrow = l.find("<-");
        const std::string dst = l.substr(0, dot), input = l.substr(dot + 1, arrow - dot - 1);
        std::string src = l.substr(arrow + 2), output = "0";
        // "root2" becomes source node "root" with output 2. Any source starting with "root" is
        // read this way, so no node used as a source may have such a name.
        if (src.rfind("root", 0) == 0) {
            output = src.substr(4);
            src = "root";
        }
        text += "{ .dst_node " + dst + " .dst_input " + input + " .src_node " + src + " .src_output " + output + " } ";
    }
    return text + "] } }";
}

// Adds the Probe type to the rendering fixture, along with helpers that build a graph from text
// and run it for one frame.
class PostProcessGraph : public CPostProcessTest {
protected:
    void SetUp() override
    {
        CPostProcessTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again before the factory is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(CFilterFactory::RegisterFilter(
            HStr("Probe"), qor::dtl::static_delegate<IFilter*(qor::gfx::IGraphicsRoot*, const qor::res::CResLock*),
                                                     &CProbe::Create>()));
        gEvents.clear();
    }
    void TearDown() override
    {
        // A test may leave this pointing at a graph that its holder has already destroyed.
        gChain = nullptr;
        CPostProcessTest::TearDown();
    }

    // The graph of a description text; null when refused.
    IFilter* Build(const std::string& text)
    {
        // The parsed document lives only for this call, so a filter has to take all it needs from
        // the lock while it is being created.
        qor::res::CUnmanagedRes doc;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer.
        EXPECT_TRUE(qor::res::CTextParser::Load(&in, doc)) << text;
        return CFilterFactory::CreateFilter(mApi.get(), qor::res::CResLock(&doc));
    }
    // Runs the graph once with a picture as input 0; the events.
    std::vector<std::string> Run(IFilter* graph)
    {
        gEvents.clear();
        // The cast is unchecked: callers must pass a graph built from a FilterChain description,
        // not a single filter.
        gChain = static_cast<const CFilterChain*>(graph);
        EXPECT_TRUE(graph->SetInput(0, Solid(8, 8, {1, 2, 3, 4})));
        (void)DrawInto(8, 8, [&] { EXPECT_TRUE(graph->Process(mData)); });
        gChain = nullptr;
        return gEvents;
    }
};

// Node names in the order the chain stores them, which is the order it processes them in.
std::vector<std::string> Names(const CFilterChain& chain)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < chain.GetNodeCount(); ++i) names.push_back(chain.GetNode(i).mName.c_str());
    return names;
}

// Checks the sorted order without drawing. In the diamond, "src" has to come first and "out" last,
// while "r" precedes "l" because it is listed first. In the cycle row "a" and "b" wait for each
// other and "d" waits for "a", so only "c" is left.
TEST_F(PostProcessGraph, NodesRunSourcesFirst)
{
    const struct {
        const char* what;
        std::vector<std::string> nodes, links, order;
    } cases[] = {
        {"listed in reverse", {"c", "b", "a"}, {"c.0<-b", "b.0<-a", "a.0<-root0"}, {"a", "b", "c"}},
        {"independent nodes keep their order", {"x", "y"}, {"x.0<-root0", "y.0<-root0"}, {"x", "y"}},
        {"a diamond",
         {"out", "r", "l", "src"},
         {"out.0<-l", "out.1<-r", "l.0<-src", "r.0<-src", "src.0<-root0"},
         {"src", "r", "l", "out"}},
        {"a cycle and what it feeds are dropped",
         {"a", "b", "c", "d"},
         {"a.0<-b", "b.0<-a", "c.0<-root0", "d.0<-a"},
         {"c"}},
        {"a self-link does not block", {"b", "a"}, {"a.0<-a", "a.1<-root0", "b.0<-a"}, {"a", "b"}},
        {"no nodes", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFilterHolder graph(Build(Graph(c.nodes, c.links)));
        ASSERT_TRUE(graph);
        EXPECT_EQ(c.order, Names(*static_cast<const CFilterChain*>(graph.get())));
    }
}

// Runs each graph and compares the probes' records. In the first row "b.0" is linked to root0 and
// then to "a", so the record is b(a,none). A node linked to itself sees "none", as its output does
// not exist yet when its inputs are set.
TEST_F(PostProcessGraph, WhatEachInputReceives)
{
    const struct {
        const char* what;
        std::vector<std::string> nodes, links, events;
    } cases[] = {
        {"the later of two links into one input wins",
         {"a", "b"},
         {"a.0<-root0", "b.0<-root0", "b.0<-a"},
         {"a(root0,none)", "b(a,none)"}},
        {"a self-link feeds the empty output",
         {"a", "b"},
         {"a.0<-a", "a.1<-root0", "b.0<-a"},
         {"a(none,root0)", "b(a,none)"}},
        {"one output feeds two nodes, drawn once",
         {"s", "l", "r", "out"},
         {"s.0<-root0", "l.0<-s", "r.0<-s", "out.0<-l", "out.1<-r"},
         {"s(root0,none)", "l(s,none)", "r(s,none)", "out(l,r)"}},
        {"one node draws straight into the current target", {"only"}, {"only.0<-root0"}, {"only(root0,none)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFilterHolder graph(Build(Graph(c.nodes, c.links)));
        ASSERT_TRUE(graph);
        // Free and used targets are added together, so a target that merely moves between the two
        // lists does not change the total.
        const std::uint32_t pooled = mRM->mFreeTargets.size() + mRM->mTargetsInUse.size();
        EXPECT_EQ(c.events, Run(graph.get()));
        EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "every intermediate target went back";
        const CFilterChain& chain = *static_cast<const CFilterChain*>(graph.get());
        for (std::uint32_t i = 0; i < chain.GetNodeCount(); ++i) EXPECT_FALSE(chain.GetNode(i).mOutput);
        // The target DrawInto takes can be one that the earlier rows left in the pool, so a larger
        // total would mean the single node was given an intermediate target. This row therefore
        // has to come after the others.
        if (c.nodes.size() == 1) EXPECT_EQ(pooled, mRM->mFreeTargets.size() + mRM->mTargetsInUse.size());
        EXPECT_TRUE(chain.GetInput(0)) << "the graph keeps its own inputs";
    }
}

TEST_F(PostProcessGraph, AnInputTheFilterLacksFailsTheFrameButReturnsTheTargets)
{
    // The description is accepted, since it does not say how many inputs a Probe has. The fault
    // shows up only in Process, when the probe refuses index 5.
    CFilterHolder graph(Build(Graph({"a", "b"}, {"a.5<-root0", "b.0<-a"})));
    ASSERT_TRUE(graph);
    // Run is not used here because it expects Process to succeed.
    gChain = static_cast<const CFilterChain*>(graph.get());
    ASSERT_TRUE(graph->SetInput(0, Solid(8, 8, {1, 2, 3, 4})));
    (void)DrawInto(8, 8, [&] { EXPECT_FALSE(graph->Process(mData)); });
    // Neither node drew: "a" never got its input, and "b" after it was not run either.
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());
}

TEST_F(PostProcessGraph, InitAndInputs)
{
    CFilterHolder empty(CFilterChain::Create(mApi.get(), nullptr));
    ASSERT_TRUE(empty) << "a null parameter lock gives an empty graph";
    EXPECT_EQ(0u, static_cast<const CFilterChain*>(empty.get())->GetNodeCount());
    EXPECT_TRUE(empty->Process(mData));
    EXPECT_EQ(nullptr, CFilterChain::Create(nullptr, nullptr));
    // Graph inputs are numbered 0 to 3, so 4 is the first index refused.
    EXPECT_FALSE(empty->SetInput(4, TTextureRef()));
    unsigned w = 0, h = 0;
    HStr format;
    // With no nodes, the graph takes its output size from input 0 and has none to report until
    // that is set. The 6 x 4 picture is not square, so swapped width and height would be noticed.
    EXPECT_FALSE(empty->GetOutputParams(w, h, format));
    ASSERT_TRUE(empty->SetInput(0, Solid(6, 4, {0, 0, 0, 0})));
    EXPECT_TRUE(empty->GetOutputParams(w, h, format));
    EXPECT_EQ(6u, w);
    EXPECT_EQ(4u, h);
}

TEST_F(PostProcessGraph, RefusedDescriptions)
{
    std::string deep = Graph({"leaf"}, {"leaf.0<-root0"});
    // Nine wrappers around the leaf graph give ten FilterChains, one inside the other.
    for (int i = 0; i < 9; ++i)
        deep = "{ .Type FilterChain .Params { .Nodes { .inner " + deep +
               " } .Links [ { .dst_node inner .dst_input 0 .src_node root .src_output 0 } ] } }";
    std::vector<std::string> many;
    for (int i = 0; i < 65; ++i) many.push_back("n" + std::to_string(i));
    // Five graphs of 60 nodes in one: each graph is allowed, the sum is not.
    std::string wide = "{ .Type FilterChain .Params { .Nodes { ";
    // Every inner graph reuses the same 60 names, which is allowed because names belong to their
    // own graph. Together they hold 5 x 60 = 300 filters.
    for (int g = 0; g < 5; ++g)
        wide += ".g" + std::to_string(g) + " " + Graph(std::vector<std::string>(many.begin(), many.begin() + 60), {});
    wide += " } .Links [ ] } }";
    // The reason is a part of the expected error text. 4000000000 fits 32 unsigned bits but not 32
    // signed ones. The row with a missing key swaps the empty link list "[ ]" at the end of a
    // valid graph for a link without src_output.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"unknown filter type", "{ .Type Sparkle }", "unknown filter type 'Sparkle'"},
        {"unknown node type", "{ .Type FilterChain .Params { .Nodes { .a { .Type Sparkle } } .Links [ ] } }",
         "node 'a': unknown filter type 'Sparkle'"},
        {"no type", "{ .Params { } }", "no \"Type\""},
        {"link to a missing node", Graph({"a"}, {"a.0<-ghost"}), "no node 'ghost'"},
        {"link into a missing node", Graph({"a"}, {"ghost.0<-root0"}), "no node 'ghost'"},
        {"a fifth graph input", Graph({"a"}, {"a.0<-root4"}), "graph input 4"},
        {"an absurd input index", Graph({"a"}, {"a.4000000000<-root0"}), "input 4000000000"},
        {"an absurd scale", "{ .Type Copy .Params { .output_scale [ 100000.0 100000.0 ] } }", "output_scale"},
        {"a negative scale", "{ .Type BrightPass .Params { .output_scale [ -1.0 1.0 ] } }", "output_scale"},
        {"no Nodes", "{ .Type FilterChain .Params { .Links [ ] } }", "\"Nodes\""},
        {"no Links", "{ .Type FilterChain .Params { .Nodes { } } }", "\"Links\""},
        {"no Params for a graph", "{ .Type FilterChain }", "without \"Params\""},
        {"a link missing a key",
         Graph({"a"}, {}).replace(Graph({"a"}, {}).rfind("[ ]"), 3, "[ { .dst_node a .dst_input 0 .src_node root } ]"),
         "must be integers"},
        {"an index given as text",
         "{ .Type FilterChain .Params { .Nodes { .a { .Type Probe } } .Links [ { .dst_node a .dst_input \"0\" "
         ".src_node root .src_output 0 } ] } }",
         "must be integers"},
        {"too many nodes", Graph(many, {}), "65 nodes"},
        {"nested too deep", deep, "nested deeper"},
        {"too many filters in all", wide, "filters in all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qor::res::CUnmanagedRes doc;
        qor::vyn::CMemInputStream in(c.text.data(), static_cast<unsigned int>(c.text.size()));
        // Each text must parse, so that the refusal comes from the description check and not from
        // the parser.
        ASSERT_TRUE(qor::res::CTextParser::Load(&in, doc)) << c.text;
        qor::gfx::TFilterDescError error;
        EXPECT_FALSE(qor::gfx::CheckFilterDescription(qor::res::CResLock(&doc), error));
        EXPECT_NE(std::string::npos, std::string(error.mText).find(c.reason)) << error.mText;
    }

    // From a file: nothing built, one notice naming the file and the fault.
    qortest::CNoticeRecorder notices;
    const std::string path = WriteDoc("broken.ppf", Graph({"a"}, {"a.0<-ghost"}));
    EXPECT_EQ(nullptr, CFilterFactory::CreateFilter(mApi.get(), qor::resFileId(path.c_str())));
    // Fatal on a wrong count, because the lines below take the recorded message to be the only
    // one.
    ASSERT_EQ(1, notices.sCount);
    EXPECT_NE(std::string::npos, notices.sMessage.find("broken.ppf")) << notices.sMessage;
    EXPECT_NE(std::string::npos, notices.sMessage.find("no node 'ghost'")) << notices.sMessage;
}

TEST_F(PostProcessGraph, TheFactoryRegistry)
{
    const std::uint32_t count = CFilterFactory::GetCount();
    // Takes over the name of a built-in type, so the count can stay the same only if the old entry
    // is replaced.
    ASSERT_TRUE(CFilterFactory::RegisterFilter(
        HStr("Blur"),
        qor::dtl::static_delegate<IFilter*(qor::gfx::IGraphicsRoot*, const qor::res::CResLock*), &CProbe::Create>()));
    EXPECT_EQ(count, CFilterFactory::GetCount()) << "a second registration replaces the creator";
    CFilterHolder probe(Build("{ .Type Blur .Params { .tag again } }"));
    ASSERT_TRUE(probe);
    // The type shows which creator ran: "Blur" now yields a probe.
    EXPECT_NE(nullptr, dynamic_cast<CProbe*>(probe.get()));
    EXPECT_EQ(nullptr, CFilterFactory::CreateFilter(mApi.get(), HStr("Sparkle"), nullptr));

    // Owners so far: the fixture and the root's post-process renderer. One
    // more graph comes and goes: the types stay for the others.
    const std::uint32_t owners = CFilterFactory::GetOwnerCount();
    ASSERT_GE(owners, 1u);
    {
        // Constructing the graph object is enough to register an owner, and its destructor
        // releases it. The file it names is not needed for that.
        qor::gfx::CPostProcessGraph graph{qor::resFileId("nowhere.ppf")};
        EXPECT_EQ(owners + 1, CFilterFactory::GetOwnerCount());
    }
    EXPECT_EQ(owners, CFilterFactory::GetOwnerCount());
    EXPECT_TRUE(CFilterFactory::IsRegistered(HStr("Copy")));
    CFilterHolder copy(CFilterFactory::CreateFilter(mApi.get(), HStr("Copy"), nullptr));
    EXPECT_TRUE(copy) << "still usable by the other owners";

    // One release for each owner, so that the last one clears the registry, including the Probe
    // type and the replaced "Blur".
    for (std::uint32_t i = 0; i < owners; ++i) CFilterFactory::Release();
    EXPECT_EQ(0u, CFilterFactory::GetCount()) << "the last owner empties it";
    EXPECT_FALSE(CFilterFactory::IsRegistered(HStr("Copy")));
    // Restores one registration per owner, so that the releases made later by the fixture and the
    // root each have their match. The count is then five, without Probe, which RegisterStandard
    // does not add.
    for (std::uint32_t i = 0; i < owners; ++i) ASSERT_TRUE(CFilterFactory::RegisterStandard());
    EXPECT_EQ(5u, CFilterFactory::GetCount());
}

TEST_F(PostProcessGraph, AMissingGraphIsLookedForOnce)
{
    qortest::CNoticeRecorder notices;
    qor::gfx::CPostProcessGraph graph{qor::resFileId("postprocess/common/absent.ppf")};
    // Each call stands for one frame asking for the filter; the failure has to be remembered
    // between them.
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(nullptr, graph.GetFilter(mApi.get())) << frame;
    EXPECT_EQ(1, notices.sCount) << "one notice, not one a frame";
    // The file appearing later is not seen: nothing looks for it again...
    Stage("postprocess/common/absent.ppf", "data/pak/postprocess/common/bloom.ppf.txt");
    EXPECT_EQ(nullptr, graph.GetFilter(mApi.get()));
    // ...until the graph is told to.
    graph.Reset();
    // Reset clears the remembered failure, so this call reads the file staged above and builds the
    // graph.
    EXPECT_NE(nullptr, graph.GetFilter(mApi.get()));
}

} // namespace post_process_graph_test
} // namespace
