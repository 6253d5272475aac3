/*
 * Turns a loaded character document into a TCharacterDesc, checking its shape on the way.
 * LoadCharacterDoc fetches the root and passes it to ReadCharacterDoc, which reads into a local
 * description and hands it over only when every required part was accepted. Refusals go through
 * one helper that logs the reason. The team textures and the textures to generate stay as resource
 * locks, so their elements are examined later, by the code that uses them.
 */
#include "game/entities/CharacterDoc.h"

#include <cstdio>

#include "game/GameDocs.h"
#include "sal/app/ShellLog.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

bool IsText(res::EType t) { return t == res::eId || t == res::eString; }

// The result is false in every case, so a reader can report and leave in one return statement.
bool Refuse(const char* fileName, const char* why)
{
    sal::app::ShellLog("the character %s is refused: %s", fileName ? fileName : "(unnamed)", why);
    return false;
}

// The entries of a "customizer" or "texture_subst" list; an absent list is
// empty.
[[nodiscard]] bool ReadTextures(const res::CResLock& list, bool bySubst, dtl::svector<TCharacterTexture>& out)
{
    if (list.IsEmpty()) return true;
    if (list.GetType() != res::eArray) return false;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const res::CResLock e = list.ArrayVal(i);
        if (e.GetType() != res::eDict) return false;
        const res::CResLock visual = e.DictFind(HStrNS("visual"));
        const res::CResLock material = e.DictFind(HStrNS("material"));
        if (!IsText(visual.GetType()) || !IsText(material.GetType())) return false;
        TCharacterTexture t;
        t.mVisual = visual.AsStrId(HStrNS());
        t.mMaterial = material.AsStrId(HStrNS());
        if (bySubst) {
            t.mTextureByTeam = e.DictFind(HStrNS("texture_by_team"));
            // Only the array itself is checked here. Its elements are tested by TeamTexture when a
            // team asks for one.
            if (t.mTextureByTeam.GetType() != res::eArray) return false;
        } else {
            const res::CResLock texture = e.DictFind(HStrNS("texture"));
            const res::EType type = texture.GetType();
            // The type is tested before the conversion, so a real number or a text is refused
            // instead of being turned into a texture number.
            if ((type != res::eInt && type != res::eUnsigned) || texture.GetCount() != 0) return false;
            const int n = texture.AsInt(-1);
            // Negative numbers are refused before the cast, which would turn -1 into a huge
            // texture number.
            if (n < 0) return false;
            t.mTexture = static_cast<std::uint32_t>(n);
        }
        if (!out.push_back(t)) return false;
    }
    return true;
}

[[nodiscard]] bool ReadInto(const res::CResLock& root, const char* fileName, TCharacterDesc& out);

} // namespace

bool ReadCharacterDoc(const res::CResLock& root, const char* fileName, TCharacterDesc& out)
{
    // The caller's description is emptied first, so after a refusal it holds no data of an earlier
    // character.
    out = TCharacterDesc();
    TCharacterDesc read;
    if (!ReadInto(root, fileName, read)) return false;
    out = read;
    return true;
}
namespace {

// The reading itself: a refused document leaves `out` partly filled, which
// the caller never hands on.
bool ReadInto(const res::CResLock& root, const char* fileName, TCharacterDesc& out)
{
    if (root.GetType() != res::eDict) return Refuse(fileName, "it is not a dictionary");
    const res::CResLock name = root.DictFind(HStrNS("name"));
    if (!IsText(name.GetType())) return Refuse(fileName, "it has no \"name\"");
    const char* text = name.AsChar("");
    // A name longer than 63 characters is cut to fit and still accepted.
    std::snprintf(out.mName, sizeof out.mName, "%s", text ? text : "");
    const res::CResLock lods = root.DictFind(HStrNS("lods"));
    // An empty list is refused too, so an accepted description has at least one level.
    if (lods.GetType() != res::eArray || lods.GetCount() == 0) return Refuse(fileName, "it has no \"lods\"");
    for (std::uint32_t i = 0; i < lods.GetCount(); ++i) {
        const res::CResLock e = lods.ArrayVal(i);
        const res::CResLock binary = e.DictFind(HStrNS("binary"));
        if (e.GetType() != res::eDict || binary.GetType() != res::eFileId)
            return Refuse(fileName, "a level has no \"binary\" file");
        TCharacterLOD lod;
        lod.mBinary = binary.AsFile(resFileId());
        if (!ReadTextures(e.DictFind(HStrNS("customizer")), false, lod.mCustomizer) ||
            !ReadTextures(e.DictFind(HStrNS("texture_subst")), true, lod.mTextureSubst))
            return Refuse(fileName, "a level's textures are malformed");
        if (!out.mLODs.push_back(lod)) return Refuse(fileName, "out of memory");
    }
    // Stored without a check. A missing or wrongly typed entry does not refuse the character;
    // TexturesToGenerate counts it as 0.
    out.mTextures = root.DictFind(HStrNS("textures"));
    return true;
}

} // namespace

bool LoadCharacterDoc(res::CResManager* manager, const char* fileName, TCharacterDesc& out)
{
    const res::CResLock root = LoadGameDocument(manager, fileName);
    if (root.IsEmpty()) return Refuse(fileName, "it cannot be loaded");
    return ReadCharacterDoc(root, fileName, out);
}

void FormatLODName(const char* name, unsigned int lod, char (&out)[TCharacterDesc::kNameSize])
{
    // The parameter is a reference to an array, so sizeof gives its 16 characters and not the size
    // of a pointer. "player" at level 1 becomes "player-LOD1"; a base name of up to 10 characters
    // keeps its whole suffix with a one-digit level.
    std::snprintf(out, sizeof out, "%s-LOD%u", name ? name : "", lod);
}

bool TeamTexture(const TCharacterTexture& subst, unsigned int team, resFileId& out)
{
    if (subst.mTextureByTeam.GetType() != res::eArray || team >= subst.mTextureByTeam.GetCount()) return false;
    const res::CResLock file = subst.mTextureByTeam.ArrayVal(team);
    if (file.GetType() != res::eFileId) return false;
    // Written on success alone, so a caller can preset its own texture and keep it when the result
    // is false.
    out = file.AsFile(resFileId());
    return true;
}

} // namespace qor
