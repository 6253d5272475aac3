#pragma once
// Request and answer documents of the community server for its tests:
// {Id, Type, Params} built with the community schema's writers, and the
// answer's keys read back in order.
#include <string>
#include <vector>

#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace communitytest {

using HStr = qor::com::HStr;
using qor::res::CResLock;
using qor::res::CUnmanagedRes;

// {Id, Type, Params}: "Type" an id node, "Params" a copy of `params`'s root
// (left out when `params` is null or empty).
inline void Request(CUnmanagedRes* out, int id, const char* type, const qor::res::CRes* params)
{
    qor::com::TScratchDocument doc;
    qor::res::EditResRef root = doc->GetRoot();
    (void)root.AddPair(HStr("Id"), id);
    (void)root.AddPair(HStr("Type"), HStr(type));
    if (params && params->HasData()) (void)root.AddPair(HStr("Params"), CResLock(params));
    (void)doc->Binarize(*out);
}

// The keys of a dictionary, in order.
inline std::vector<std::string> Keys(const CResLock& dict)
{
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < dict.GetCount() && dict.GetType() == qor::res::eDict; ++i) {
        const char* k = dict.DictKey(i).AsChar(nullptr);
        keys.push_back(k ? k : "?");
    }
    return keys;
}

inline std::string Text(const CResLock& dict, const char* key)
{
    return qor::com::ReadText(dict.DictFind(HStr(key))).c_str();
}

} // namespace communitytest
