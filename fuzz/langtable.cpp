// libFuzzer target: language tables and the lookups made in them. The input
// is read as a text document when it opens with '{' past any comments, else as a binary
// document with its digest appended. A table is either refused whole or
// every key it lists, and any other key, is looked up in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzDoc.h"
#include "gui/game/LanguageTable.h"
#include "res/CResLock.h"

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);
    gui::CLanguageTable table;
    const char* reason = nullptr;
    const bool loaded = table.Load(root, reason);
    qorfuzz::Check(loaded == (reason == nullptr));
    if (!loaded) {
        qorfuzz::Check(table.GetKeyCount() == 0);
        return 0;
    }
    const res::CResLock keys = root(HStrNS("keys"));
    for (std::uint32_t i = 0; i < keys.GetCount() && i < 4096; ++i) {
        const char* text = table.Find(keys.ArrayVal(i).AsStrId(HStrNS()));
        qorfuzz::Check(text != nullptr);
        (void)std::strlen(text);
    }
    return 0;
}
