// libFuzzer target: skin documents. The input is read as a text document
// when it opens with '{' past any comments, else as a binary document with its digest
// appended. A document is either refused whole (the skin keeps its alias)
// or every alias it holds redirects its source.
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "gui/base/CSkin.h"
#include "res/CResLock.h"

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    gui::CSkin skin;
    qorfuzz::Check(skin.AddAlias(resFileId("gui/keep.png"), resFileId("other/keep.png")));
    const char* reason = nullptr;
    const bool loaded = skin.Load(res::CResLock(&doc), reason);
    qorfuzz::Check(loaded == (reason == nullptr));
    if (!loaded) {
        qorfuzz::Check(skin.GetAliasCount() == 1);
        return 0;
    }
    qorfuzz::Check(skin.GetAliasCount() <= gui::CSkin::kMaxAliases);
    for (std::uint32_t i = 0; i < skin.GetAliasCount(); ++i) {
        const gui::CSkin::TAlias& alias = skin.GetAlias(i);
        qorfuzz::Check(!alias.mSource.IsEmpty());
        qorfuzz::Check(skin.FindAlias(alias.mSource) != nullptr);
        const resFileId source(alias.mSource.c_str());
        (void)skin.GetSource(source);
    }
    return 0;
}
