#pragma once
// Small resources for the tests, laid out the way the engine lays out a
// tree: each container's children form one run, reserved when the container
// is placed, so node 0 is the root and indices follow from the tree.
//
//   CTree t = D({{"a", U(1)}, {"list", A({I(-2), S("x")})}});
//   CTestRes res;
//   ASSERT_TRUE(CImage(t).Install(res));

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "vyn/mem/memory.h"

namespace restest {

using qor::res::CResContext;
using qor::res::CResData;
using qor::res::TResCounts;

// A resource that frees its own block, as an owner of resources does.
class CTestRes : public qor::res::CBinRes {
public:
    ~CTestRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

struct CTree {
    enum EKind { kNumber, kNumberArray, kString, kId, kFile, kNull, kDict, kArray, kBinary, kFunction, kRef, kRaw };
    EKind kind = kNull;
    std::uint32_t type = 0;           // node type for numbers and raw nodes
    std::uint32_t word = 0;           // single value, reference target, raw second word
    std::uint32_t size = 0;           // binary element size, raw size field
    std::uint32_t count = 0;          // raw count field
    std::vector<std::uint32_t> words; // number array contents
    std::vector<unsigned char> bytes; // binary array contents
    std::string text;                 // string, id, file path, function name
    std::vector<CTree> children;      // dict: key, value, key, value ...
};

inline CTree U(std::uint32_t v)
{
    CTree t;
    t.kind = CTree::kNumber;
    t.type = qor::res::eUnsigned;
    t.word = v;
    return t;
}
inline CTree I(std::int32_t v)
{
    CTree t;
    t.kind = CTree::kNumber;
    t.type = qor::res::eInt;
    t.word = std::uint32_t(v);
    return t;
}
inline CTree F(float v)
{
    CTree t;
    t.kind = CTree::kNumber;
    t.type = qor::res::eFloat;
    std::memcpy(&t.word, &v, 4);
    return t;
}
inline CTree UA(std::vector<std::uint32_t> v)
{
    CTree t;
    t.kind = CTree::kNumberArray;
    t.type = qor::res::eUnsigned;
    t.words = std::move(v);
    return t;
}
inline CTree IA(std::vector<std::int32_t> v)
{
    CTree t;
    t.kind = CTree::kNumberArray;
    t.type = qor::res::eInt;
    for (auto x : v) t.words.push_back(std::uint32_t(x));
    return t;
}
inline CTree FA(std::vector<float> v)
{
    CTree t;
    t.kind = CTree::kNumberArray;
    t.type = qor::res::eFloat;
    for (float x : v) {
        std::uint32_t w;
        std::memcpy(&w, &x, 4);
        t.words.push_back(w);
    }
    return t;
}
inline CTree S(std::string s)
{
    CTree t;
    t.kind = CTree::kString;
    t.text = std::move(s);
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
inline CTree Null() { return CTree(); }
inline CTree A(std::vector<CTree> c)
{
    CTree t;
    t.kind = CTree::kArray;
    t.children = std::move(c);
    return t;
}
inline CTree Bin(std::uint32_t elementSize, std::vector<unsigned char> b)
{
    CTree t;
    t.kind = CTree::kBinary;
    t.size = elementSize;
    t.bytes = std::move(b);
    return t;
}
inline CTree Fn(std::string name, std::vector<CTree> args)
{
    CTree t;
    t.kind = CTree::kFunction;
    t.text = std::move(name);
    t.children = std::move(args);
    return t;
}
// A reference to the node at absolute index `target`.
inline CTree RefTo(std::uint32_t target)
{
    CTree t;
    t.kind = CTree::kRef;
    t.word = target;
    return t;
}
// Any node words, written as given.
inline CTree Raw(std::uint32_t type, std::uint32_t size, std::uint32_t count, std::uint32_t word)
{
    CTree t;
    t.kind = CTree::kRaw;
    t.type = type;
    t.size = size;
    t.count = count;
    t.word = word;
    return t;
}
// A dictionary; keys are ids unless given as trees.
inline CTree D(std::vector<std::pair<std::string, CTree>> pairs)
{
    CTree t;
    t.kind = CTree::kDict;
    for (auto& p : pairs) {
        t.children.push_back(Id(p.first));
        t.children.push_back(std::move(p.second));
    }
    return t;
}
inline CTree DT(std::vector<std::pair<CTree, CTree>> pairs)
{
    CTree t;
    t.kind = CTree::kDict;
    for (auto& p : pairs) {
        t.children.push_back(std::move(p.first));
        t.children.push_back(std::move(p.second));
    }
    return t;
}

// The five parts of a block, editable by the tests before installing.
struct CImage {
    std::vector<std::uint32_t> dataTable, strTable;
    std::vector<CResData> nodes;
    std::vector<unsigned char> data;
    std::string strings;
    CResContext* context = nullptr;

    CImage()
    {
        context = CResContext::Create();
        context->AddRef();
    }
    explicit CImage(const CTree& tree) : CImage()
    {
        nodes.resize(1);
        Place(tree, 0);
    }
    ~CImage()
    {
        if (context) context->Release();
    }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    TResCounts Counts() const
    {
        return {std::uint32_t(nodes.size()), std::uint32_t(dataTable.size()), std::uint32_t(strTable.size()),
                std::uint32_t(data.size()), std::uint32_t(strings.size())};
    }

    // The block bytes exactly as a file stores them.
    std::vector<unsigned char> Bytes() const
    {
        std::vector<unsigned char> out;
        auto put = [&](const void* p, size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            out.insert(out.end(), b, b + n);
        };
        put(dataTable.data(), dataTable.size() * 4);
        put(strTable.data(), strTable.size() * 4);
        put(nodes.data(), nodes.size() * 8);
        put(data.data(), data.size());
        put(strings.data(), strings.size());
        return out;
    }

    // Copies the block into the allocator and installs it; false when the
    // resource refuses it (the copy is then freed).
    bool Install(qor::res::CRes& res) const
    {
        const std::vector<unsigned char> bytes = Bytes();
        void* block = qor::vyn::mem::Alloc(unsigned(bytes.size() ? bytes.size() : 1), qor::vyn::mem::kDefaultCategory);
        if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
        if (res.SetData(context, block, Counts())) return true;
        qor::vyn::mem::Free(block);
        return false;
    }

    std::uint32_t AddContents(const void* p, size_t n)
    {
        while (data.size() % 4) data.push_back(0);
        dataTable.push_back(std::uint32_t(data.size()));
        const auto* b = static_cast<const unsigned char*>(p);
        data.insert(data.end(), b, b + n);
        return std::uint32_t(dataTable.size() - 1);
    }
    std::uint32_t AddText(const std::string& s)
    {
        strTable.push_back(std::uint32_t(strings.size()));
        strings += s;
        strings.push_back('\0');
        return std::uint32_t(strTable.size() - 1);
    }

    void Place(const CTree& t, std::uint32_t at)
    {
        using namespace qor::res;
        switch (t.kind) {
        case CTree::kNumber: nodes[at] = CResData(t.type, 0, 0, t.word); break;
        case CTree::kNumberArray:
            nodes[at] =
                CResData(t.type, 4, std::uint32_t(t.words.size()), AddContents(t.words.data(), t.words.size() * 4));
            break;
        case CTree::kString: nodes[at] = CResData(eString, 0, std::uint32_t(t.text.size()), AddText(t.text)); break;
        case CTree::kId: nodes[at] = CResData(eId, 0, 0, context->AddID(HStrNS(t.text.c_str()))); break;
        case CTree::kFile: nodes[at] = CResData(eFileId, 0, 0, context->AddFile(qor::resFileId(t.text.c_str()))); break;
        case CTree::kNull: nodes[at] = CResData(eNull, 0, 0, 0); break;
        case CTree::kBinary:
            nodes[at] = CResData(eArray, t.size, std::uint32_t(t.bytes.size() / t.size),
                                 AddContents(t.bytes.data(), t.bytes.size()));
            break;
        case CTree::kRef:
            nodes[at] = CResData(eRef, 0, 0, std::uint32_t(std::int32_t(t.word) - std::int32_t(at)));
            break;
        case CTree::kRaw: nodes[at] = CResData(t.type, t.size, t.count, t.word); break;
        case CTree::kDict:
        case CTree::kArray:
        case CTree::kFunction: {
            const std::uint32_t n = std::uint32_t(t.children.size());
            const std::uint32_t first = std::uint32_t(nodes.size());
            const std::uint32_t link = n ? first - at : 0;
            if (t.kind == CTree::kDict)
                nodes[at] = CResData(eDict, 0, n / 2, link);
            else if (t.kind == CTree::kArray)
                nodes[at] = CResData(eArray, 0, n, link);
            else
                nodes[at] = CResData(eFunction, context->AddFn(FnHnd(t.text.c_str())), n, link);
            nodes.resize(first + n);
            for (std::uint32_t i = 0; i < n; ++i) Place(t.children[i], first + i);
            break;
        }
        }
    }
};

} // namespace restest
