#pragma once
// A skater's character document ("characters/player.chr"): the base name of
// its scene objects, one entry per level of detail (the scene-object
// resource, the generated textures to put on named materials, the
// team-specific textures) and the descriptions of the textures to generate.
#include <cstdint>

#include "dtl/vector.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResManager;
}

namespace qor {

// A texture put on the material `mMaterial` of the visual `mVisual`.
struct TCharacterTexture {
    vyn::HashString<vyn::CHStrMgrNS> mVisual;
    vyn::HashString<vyn::CHStrMgrNS> mMaterial;
    std::uint32_t mTexture = 0;   // generated texture number ("customizer")
    res::CResLock mTextureByTeam; // array of file ids ("texture_subst")
};

struct TCharacterLOD {
    resFileId mBinary;
    dtl::svector<TCharacterTexture> mCustomizer;
    dtl::svector<TCharacterTexture> mTextureSubst;
};

struct TCharacterDesc {
    static constexpr unsigned int kNameSize = 16; // object names hold 15 characters
    static constexpr unsigned int kMaxLODValue = 3;
    char mName[64] = {};
    dtl::svector<TCharacterLOD> mLODs;
    res::CResLock mTextures; // each entry goes to the customiser unchanged
};

// Reads the document at `root`; false, with the reason reported under
// `fileName`, when it lacks "name" or "lods" or an entry is malformed.
[[nodiscard]] bool ReadCharacterDoc(const res::CResLock& root, const char* fileName, TCharacterDesc& out);

// Loads the character document `fileName` ("characters/defender.chr")
// through `manager` and reads it; false, with the reason reported under its
// name, when it cannot be loaded or is refused.
[[nodiscard]] bool LoadCharacterDoc(res::CResManager* manager, const char* fileName, TCharacterDesc& out);

// The scene object name of level `lod`: "%s-LOD%d" cut to 15 characters.
void FormatLODName(const char* name, unsigned int lod, char (&out)[TCharacterDesc::kNameSize]);

// The value the materials' "lod" parameter gets at level `lod`.
inline std::uint32_t LODMaterialValue(unsigned int lod)
{
    return lod < TCharacterDesc::kMaxLODValue ? lod : TCharacterDesc::kMaxLODValue;
}

// The texture file of `team` for one "texture_subst" entry; false when the
// team is beyond the entry's list (the level keeps its texture).
[[nodiscard]] bool TeamTexture(const TCharacterTexture& subst, unsigned int team, resFileId& out);

// The number of textures the document asks the customiser to generate.
inline std::uint32_t TexturesToGenerate(const TCharacterDesc& desc)
{
    return desc.mTextures.GetType() == res::eArray ? desc.mTextures.GetCount() : 0u;
}

} // namespace qor
