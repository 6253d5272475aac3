/*
 * Fetches resource documents by file name and turns their nodes into floats, with the type of each
 * node deciding what is accepted. A null manager or file name gives an empty lock, not an error.
 */
#include "game/GameDocs.h"

#include "res/CQDFFactory.h"
#include "vyn/strings/HashString.h"

namespace qor {

bool IsNumberType(res::EType type) { return type == res::eFloat || type == res::eInt || type == res::eUnsigned; }

res::CResLock LoadGameDocument(res::CResManager* manager, const char* fileName)
{
    if (!manager || !fileName) return res::CResLock();
    res::CResIdQDF<res::CBinRes> loader(manager, resFileId(fileName));
    const res::CResRef ref(loader.Load());
    return res::CResLock(ref);
}

res::CResLock LoadGameConfigSection(res::CResManager* manager, const char* name)
{
    // The root is not tested: the lookup also runs on the empty lock of a document that did not
    // load.
    const res::CResLock root = LoadGameDocument(manager, "brevinar.config");
    return root.DictFind(vyn::HashString<vyn::CHStrMgrNS>(name));
}

float ReadReal(const res::CResLock& node, float def)
{
    // An integer node 5 gives `def`, not 5.0; ReadNumber is the read that converts it.
    return node.GetType() == res::eFloat && node.GetCount() == 0 ? node.AsFloat(def) : def;
}

bool ReadNumber(const res::CResLock& node, float& out)
{
    if (node.GetCount() != 0) return false;
    switch (node.GetType()) {
    case res::eFloat: out = node.AsFloat(0.0f); return true;
    // Whole numbers beyond 16777216 may be rounded, as a float holds 24 significant bits.
    case res::eInt: out = static_cast<float>(node.AsInt(0)); return true;
    case res::eUnsigned: out = static_cast<float>(node.AsUnsigned(0u)); return true;
    default: return false;
    }
}

bool ReadNumbers3(const res::CResLock& node, float (&out)[3])
{
    if (node.GetType() != res::eArray || node.GetCount() < 3) return false;
    // Filled first, so that a bad third element cannot leave `out` half written; elements after
    // the third are ignored.
    float v[3];
    for (std::uint32_t i = 0; i < 3; ++i)
        if (!ReadNumber(node.ArrayVal(i), v[i])) return false;
    for (std::uint32_t i = 0; i < 3; ++i) out[i] = v[i];
    return true;
}

bool ReadVec3(const res::CResLock& node, GVec3<float>& out)
{
    if (node.GetType() != res::eArray || node.GetCount() < 3) return false;
    float v[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        const res::CResLock e = node.ArrayVal(i);
        if (!IsNumberType(e.GetType()) || e.GetCount() != 0) return false;
        v[i] = e.AsFloat(0.0f);
    }
    out = GVec3<float>(v[0], v[1], v[2]);
    return true;
}

} // namespace qor
