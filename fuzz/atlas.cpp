// libFuzzer target: atlas documents. The input is read as a text document
// when it opens with '{' past any comments, else as a binary document with its digest
// appended. An atlas is either refused whole, keeping what it held, or every
// sprite it lists is found.
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "gui/base/CAtlas.h"
#include "res/CResLock.h"

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);
    gui::CAtlas atlas(nullptr, nullptr, HStrNS("menu"));
    const char* reason = nullptr;
    const bool loaded = atlas.Load(root, resFileId("menu/atlas.res"), &reason);
    qorfuzz::Check(loaded == (reason == nullptr));
    if (!loaded) {
        qorfuzz::Check(atlas.GetSpriteCount() == 0);
        return 0;
    }
    const res::CResLock elements = root(HStrNS("Elements"));
    for (std::uint32_t i = 0; i < elements.GetCount() && i < 4096; ++i)
        qorfuzz::Check(atlas.HasSprite(elements.DictKey(i).AsStrId(HStrNS())));
    return 0;
}
