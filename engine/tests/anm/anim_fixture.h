#pragma once
// Animation documents and heads for the tests, described as trees and
// installed as loaded resources.
//
//   HNode root{"Root", {}, {HNode{"Hips", {{"Positions", U(0)}}}}};
//   CTree doc = AnimDoc(Props(30, 10), HeadArray({root}), D({}), D({}));
//   CTestAnim anim;
//   ASSERT_TRUE(LoadAnim(doc, anim, FileOf("walk")));

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../res/node_fixture.h"
#include "anm/CAnimRes.h"
#include "anm_fixture.h"
#include "res/resFileId.h"

namespace anmtest {

using restest::A;
using restest::CImage;
using restest::CTree;
using restest::D;
using restest::F;
using restest::File;
using restest::I;
using restest::Id;
using restest::RefTo;
using restest::U;

// The data a document's parse takes over; the document frees nothing, as
// the raw resource of a loader.
class CRawDoc : public qor::res::CBinRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// An animation that frees its own data block, as its factory does.
class CTestAnim : public qor::anm::CAnimRes {
public:
    ~CTestAnim() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// A plain document that frees its own block.
class CTestDoc : public qor::res::CBinRes {
public:
    ~CTestDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

inline qor::resFileId FileOf(const char* name) { return qor::resFileId("anims/", name, "qdf"); }

// Installs `tree` and parses it into `anim` with `file` as the file id; the
// parse's answer. Data the animation did not take over is freed.
inline bool LoadAnim(const CTree& tree, qor::anm::CAnimRes& anim, const qor::resFileId& file)
{
    CImage image(tree);
    CRawDoc raw;
    if (!image.Install(raw)) return false;
    const bool ok = anim.Parse(raw, qor::dtl::any_ptr(&file));
    if (anim.GetBlock() != raw.GetBlock()) raw.FreeData();
    return ok;
}

// ---- Documents ----------------------------------------------------------------------

// "Properties" with a version, a frame rate and a duration (0: left out).
inline CTree Props(std::uint32_t framerate, std::uint32_t duration, std::uint32_t version = 7)
{
    std::vector<std::pair<std::string, CTree>> pairs{{"Version", U(version)}};
    if (framerate) pairs.push_back({"framerate", U(framerate)});
    if (duration) pairs.push_back({"duration", U(duration)});
    return D(pairs);
}

// A channel block of a raw codec.
inline CTree Block(const char* type = "RawFloatSample") { return D({{"Type", Id(type)}}); }

inline CTree AnimDoc(CTree props, CTree head, CTree data, CTree statics)
{
    return D({{"Properties", std::move(props)},
              {"AnmHeader", std::move(head)},
              {"AnmData", std::move(data)},
              {"AnmStatic", std::move(statics)}});
}

// ---- Heads ----------------------------------------------------------------------------

struct HNode {
    using TOffsets = std::vector<std::pair<std::string, CTree>>;

    HNode(std::string n, TOffsets o = {}, std::vector<HNode> c = {}, std::string t = "Bone")
        : name(std::move(n)), offsets(std::move(o)), children(std::move(c)), type(std::move(t)) {}

    std::string name;
    TOffsets offsets;
    std::vector<HNode> children;
    std::string type;
};

namespace impl {
inline std::uint32_t Size(const HNode& n)
{
    std::uint32_t s = 1;
    for (const HNode& c : n.children) s += Size(c);
    return s;
}
inline void Flatten(const HNode& n, std::uint32_t parent, std::vector<CTree>& out)
{
    const auto id = static_cast<std::uint32_t>(out.size());
    out.push_back(Id(n.name));
    out.push_back(D({{"Type", Id(n.type)},
                     {"NodeId", U(id)},
                     {"ParentId", U(parent)},
                     {"TreeSize", U(Size(n))},
                     {"Offset", D(n.offsets)}}));
    for (const HNode& c : n.children) Flatten(c, id, out);
}
} // namespace impl

// The head array of a forest, nodes in pre-order; top-level nodes get the
// "ParentId" 0xFFFFFFFF.
inline CTree HeadArray(const std::vector<HNode>& roots)
{
    std::vector<CTree> elements;
    for (const HNode& r : roots) impl::Flatten(r, 0xFFFFFFFFu, elements);
    return A(elements);
}

// The value of info pair `pos` (THeadUtils::EInfo) of the node at pre-order
// position k, for tests that damage a head.
inline CTree& InfoValue(CTree& head, std::uint32_t k, std::uint32_t pos)
{
    return head.children[2 * k + 1].children[2 * pos + 1];
}

} // namespace anmtest
