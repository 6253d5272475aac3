// libFuzzer target: a character document (text when the input opens with
// '{' past any comments, else binary with its digest appended) read into
// level-of-detail descriptions, then every level's name, "lod" value and
// team textures asked for, as the skater's visuals would, without graphics.
// The same document written as a ".chr" file and loaded through the
// resource manager, as the game loads a character, reads the same.
//
// Coverage: game/src/game/entities/CharacterDoc.cpp
#include <cstdint>
#include <cstring>

#include "FuzzDoc.h"
#include "FuzzDocFolder.h"
#include "game/entities/CharacterDoc.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static qorfuzz::CDocFolder sFolder;
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr) && sFolder.Start();
    }();
    if (!sReady || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    TCharacterDesc desc;
    const bool read = ReadCharacterDoc(res::CResLock(&doc), "fuzz.chr", desc);
    if (sFolder.Put("fuzz.chr", doc)) {
        TCharacterDesc loaded;
        qorfuzz::Check(LoadCharacterDoc(sFolder.Get(), "fuzz.chr", loaded) == read);
        qorfuzz::Check(loaded.mLODs.size() == desc.mLODs.size() && std::strcmp(loaded.mName, desc.mName) == 0);
    }
    TCharacterDesc missing;
    qorfuzz::Check(!LoadCharacterDoc(sFolder.Get(), "missing.chr", missing) && missing.mLODs.size() == 0);
    if (!read) {
        qorfuzz::Check(desc.mLODs.size() == 0);
        return 0;
    }
    qorfuzz::Check(desc.mLODs.size() > 0 && std::strlen(desc.mName) < sizeof desc.mName);
    const std::uint32_t generated = TexturesToGenerate(desc);
    for (std::uint32_t i = 0; i < desc.mLODs.size(); ++i) {
        char name[TCharacterDesc::kNameSize];
        FormatLODName(desc.mName, i, name);
        qorfuzz::Check(std::strlen(name) < TCharacterDesc::kNameSize && LODMaterialValue(i) <= 3);
        char binary[256];
        (void)desc.mLODs[i].mBinary.GetFullName(binary, sizeof binary);
        for (const TCharacterTexture& t : desc.mLODs[i].mCustomizer) (void)(t.mTexture < generated);
        for (const TCharacterTexture& t : desc.mLODs[i].mTextureSubst)
            for (unsigned int team = 0; team < 4; ++team) {
                resFileId file;
                if (TeamTexture(t, team, file)) (void)file.GetFullName(binary, sizeof binary);
            }
    }
    return 0;
}
