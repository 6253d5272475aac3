#pragma once
// Helpers of the dictionary tests: a table written into an editable
// resource and shown as the resource dump, and a dictionary read back
// through a binarized resource.

#include <string>

#include "net_fixture.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_dbg.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor::nettest {

struct TWritten {
    bool mOk = false;
    bool mChanged = false;
    std::string mText; // the dump of the dictionary
};

inline std::string DumpText(const res::EditResRef& cell)
{
    vyn::CDynamicMemOutputStream out;
    res::Dump(cell, &out);
    return std::string(reinterpret_cast<const char*>(out.mData), out.mSize);
}

inline TWritten Write(CPropTable& table, CPropTable* reference = nullptr)
{
    TWritten w;
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    w.mOk = vyn::CNetData::CreateEditResFromPropTable(&root, &table, reference, &w.mChanged);
    w.mText = DumpText(root);
    return w;
}

// Writes the table in full, binarizes it and reads it into a fresh table.
inline bool RoundTrip(CPropTable& table, CPropTable& out)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    bool changed = false;
    if (!vyn::CNetData::CreateEditResFromPropTable(&root, &table, nullptr, &changed)) return false;
    res::CUnmanagedRes bin;
    if (!doc.Binarize(bin)) return false;
    return vyn::CNetData::CreatePropTableFromEditRes(&out, res::CResLock(&bin));
}

} // namespace qor::nettest
