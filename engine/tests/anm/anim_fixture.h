#pragma once
// Animation documents and heads for the tests, described as trees and
// written into loaded resources with the engine's editable handles and
// binarizer.
//
//   HNode root{"Root", {}, {HNode{"Hips", {{"Positions", U(0)}}}}};
//   CTree doc = AnimDoc(Props(30, 10), HeadArray({root}), D({}), D({}));
//   CTestAnim anim;
//   ASSERT_TRUE(LoadAnim(doc, anim, Parts(), FileOf("walk")));

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "anm/CAnimRes.h"
#include "anm/api/anmAPI.h"
#include "anm/util/IAnimParts.h"
#include "anm_fixture.h"
#include "res/EditRes.h"
#include "res/resFileId.h"

namespace anmtest {

// ---- Document trees -------------------------------------------------------------------

// A document node as a test describes it; Install writes it with the
// editable handles and the binarizer, as the engine's tools write documents.
struct CTree {
    enum EKind { kUnsigned, kInt, kFloat, kId, kFile, kDict, kArray, kRef };
    EKind kind = kDict;
    std::uint32_t u = 0;
    std::int32_t i = 0;
    float f = 0.0f;
    std::string text;              // id text or file path
    std::vector<std::string> keys; // dictionary keys, in order
    std::vector<CTree> values;     // the value of each key
    std::vector<CTree> elems;      // array elements
    std::vector<std::string> path; // reference: keys from the root
};

inline CTree U(std::uint32_t v)
{
    CTree t;
    t.kind = CTree::kUnsigned;
    t.u = v;
    return t;
}
inline CTree I(std::int32_t v)
{
    CTree t;
    t.kind = CTree::kInt;
    t.i = v;
    return t;
}
inline CTree F(float v)
{
    CTree t;
    t.kind = CTree::kFloat;
    t.f = v;
    return t;
}
inline CTree Id(std::string s)
{
    CTree t;
    t.kind = CTree::kId;
    t.text = std::move(s);
    return t;
}
inline CTree File(std::string s)
{
    CTree t;
    t.kind = CTree::kFile;
    t.text = std::move(s);
    return t;
}
inline CTree D(std::vector<std::pair<std::string, CTree>> pairs)
{
    CTree t;
    for (auto& [key, value] : pairs) {
        t.keys.push_back(key);
        t.values.push_back(std::move(value));
    }
    return t;
}
inline CTree A(std::vector<CTree> elems)
{
    CTree t;
    t.kind = CTree::kArray;
    t.elems = std::move(elems);
    return t;
}
// A reference to the value reached from the root through these keys; the
// target must come earlier in the document than the reference.
inline CTree RefTo(std::vector<std::string> path)
{
    CTree t;
    t.kind = CTree::kRef;
    t.path = std::move(path);
    return t;
}

namespace impl {
using qor::res::EditRes;
using qor::res::EditResRef;

inline EditResRef Make(EditRes& res, const CTree& t);

inline bool Fill(EditRes& res, EditResRef dict, const CTree& t)
{
    for (std::size_t p = 0; p < t.keys.size(); ++p) {
        const EditResRef cell = Make(res, t.values[p]);
        if (cell.IsEmpty() || !dict.AddPair(Name(t.keys[p].c_str()), cell).mSuccess) return false;
    }
    return true;
}

inline EditResRef Make(EditRes& res, const CTree& t)
{
    switch (t.kind) {
    case CTree::kUnsigned: return res.Create(t.u);
    case CTree::kInt: return res.Create(t.i);
    case CTree::kFloat: return res.Create(t.f);
    case CTree::kId: return res.Create(Name(t.text.c_str()));
    case CTree::kFile: return res.Create(qor::resFileId(t.text.c_str()));
    case CTree::kDict: {
        EditResRef dict = res.Create(qor::res::Dict());
        return Fill(res, dict, t) ? dict : EditResRef();
    }
    case CTree::kArray: {
        EditResRef array = res.Create(qor::res::Array());
        for (const CTree& e : t.elems) {
            const EditResRef cell = Make(res, e);
            if (cell.IsEmpty() || !array.Add(cell)) return EditResRef();
        }
        return array;
    }
    case CTree::kRef: {
        EditResRef target = res.GetRoot();
        for (const std::string& key : t.path) target = target.Find(res.Create(Name(key.c_str())));
        return target.IsEmpty() ? EditResRef() : res.CreateRef(target);
    }
    }
    return EditResRef();
}
} // namespace impl

// Writes `tree` (a dictionary) into `res` with the binarizer.
inline bool Install(const CTree& tree, qor::res::CRes& res)
{
    qor::res::EditRes doc;
    return tree.kind == CTree::kDict && impl::Fill(doc, doc.GetRoot(), tree) && doc.Binarize(res);
}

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

// Installs `tree` and parses it into `anim` with `file` as the file id and
// `parts` as its module's parts (the test's); the parse's answer. Data the
// animation did not take over is freed.
inline bool LoadAnim(const CTree& tree, qor::anm::CAnimRes& anim, qor::anm::IAnimParts* parts,
                     const qor::resFileId& file)
{
    CRawDoc raw;
    if (!Install(tree, raw)) return false;
    const qor::anm::TAnimSource source{file, parts};
    const bool ok = anim.Parse(raw, qor::dtl::any_ptr(&source));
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
        : name(std::move(n)), offsets(std::move(o)), children(std::move(c)), type(std::move(t))
    {}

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
inline CTree& InfoValue(CTree& head, std::uint32_t k, std::uint32_t pos) { return head.elems[2 * k + 1].values[pos]; }

} // namespace anmtest
