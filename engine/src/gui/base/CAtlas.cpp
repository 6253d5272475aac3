// Sprite atlases: checked whole on load, then searched by name.
#include "gui/base/CAtlas.h"

#include <algorithm>
#include <cstring>

#include "gfx/root/gfxAPI.h"
#include "res/CQDFFactory.h"
#include "res/CResFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "sal/DebugLog.h"
#include "sal/libc/stringOps.h"

namespace qor::gui {

namespace {

vyn::StaticHashString<vyn::CHStrMgrNS> gid_SizeX("SizeX");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_SizeY("SizeY");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Elements("Elements");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_AtlasX("X");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_AtlasY("Y");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Width("Width");
vyn::StaticHashString<vyn::CHStrMgrNS> gid_Height("Height");

// Reads a single signed or unsigned integer. Floats, strings and nodes that hold elements are
// refused, and out is then left as it was.
bool IntOf(const res::CResLock& node, std::int32_t& out)
{
    const res::EType t = node.GetType();
    if ((t != res::eInt && t != res::eUnsigned) || node.GetCount() != 0) return false;
    out = node.AsInt(0);
    return true;
}

} // namespace

CAtlas::CAtlas(res::CResManager* resManager, gfxManager* gfx, const HStrNS& name)
    : mName(name), mResManager(resManager), mGfxManager(gfx)
{}

// The texture is left out of the copy on purpose of order: only its id is taken over, and the copy
// fetches the texture itself at its first GetSprite.
CAtlas::CAtlas(const CAtlas& other)
    : mName(other.mName), mResManager(other.mResManager), mGfxManager(other.mGfxManager), mTextureId(other.mTextureId),
      mSizeX(other.mSizeX), mSizeY(other.mSizeY), mSpriteMap(other.mSpriteMap)
{}

CAtlas& CAtlas::operator=(const CAtlas& other)
{
    if (this != &other) {
        mName = other.mName;
        mResManager = other.mResManager;
        mGfxManager = other.mGfxManager;
        mTextureId = other.mTextureId;
        // The texture held so far belongs to the old id. Emptying it makes the next GetSprite
        // fetch the one for the id just copied.
        mTexture = galTexture();
        mSizeX = other.mSizeX;
        mSizeY = other.mSizeY;
        mSpriteMap = other.mSpriteMap;
    }
    return *this;
}

bool CAtlas::Load(const resFileId& id)
{
    res::CResLock root;
    // Without a resource manager root stays empty, and the overload below reports that as a
    // document that could not be loaded.
    if (mResManager) {
        res::CResIdQDF<res::CBinRes> loader(mResManager, id);
        root = res::CResLock(static_cast<const res::CRes*>(loader.Load()));
    }
    const char* reason = nullptr;
    if (Load(root, id, &reason)) return true;
    char line[1200];
    sal::SPrintf(line, sizeof line, "atlas %s: %s", id.GetFullText(), reason ? reason : "it is damaged");
    QOR_LOG(eLibGui, eLogError, "%s", line);
    return false;
}

// Everything is read into locals and checked before the first member is written, so a failed load
// leaves the atlas as it was. The reason is optional and is written only on failure.
bool CAtlas::Load(const res::CResLock& root, const resFileId& id, const char** reason)
{
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (root.IsEmpty()) return fail("the atlas document could not be loaded");
    if (root.GetType() != res::eDict) return fail("the atlas document is not a dictionary");
    std::int32_t sizeX = 0, sizeY = 0;
    if (!IntOf(root(gid_SizeX), sizeX) || !IntOf(root(gid_SizeY), sizeY))
        return fail("\"SizeX\" or \"SizeY\" is missing or not an integer");
    const res::CResLock elements = root(gid_Elements);
    // A missing "Elements" is accepted and gives an atlas without sprites; only one of another
    // type is an error.
    if (!elements.IsEmpty() && elements.GetType() != res::eDict) return fail("\"Elements\" is not a dictionary");
    dtl::vector<TEntry> map;
    const std::uint32_t count = elements.IsEmpty() ? 0u : elements.GetCount();
    // Room for all the entries is made up front, which is why the result of push_back below can be
    // ignored.
    if (count && !map.reserve(count)) return fail("no memory for the sprites");
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = elements.DictKey(i);
        const res::CResLock value = elements.DictVal(i);
        TEntry entry;
        entry.mName = key.AsStrId(HStrNS());
        if (entry.mName.IsEmpty()) return fail("an element of \"Elements\" has no name");
        if (value.GetType() != res::eDict || !IntOf(value(gid_AtlasX), entry.mInfo.X) ||
            !IntOf(value(gid_AtlasY), entry.mInfo.Y) || !IntOf(value(gid_Width), entry.mInfo.Width) ||
            !IntOf(value(gid_Height), entry.mInfo.Height))
            return fail("an element lacks \"X\", \"Y\", \"Width\" or \"Height\"");
        // Only sizes are checked for sign; X and Y are taken as they come, and nothing is compared
        // with SizeX or SizeY.
        if (entry.mInfo.Width < 0 || entry.mInfo.Height < 0) return fail("an element has a negative size");
        (void)map.push_back(entry);
    }
    // A stable sort keeps the first of two equal names in front, and the
    // duplicates behind it are dropped.
    std::stable_sort(map.begin(), map.end(), [](const TEntry& a, const TEntry& b) { return a.mName < b.mName; });
    // For the names B, A, B the sort gives A, B, B with the earlier B in front; last then points
    // behind the first B and the loop pops one entry. Find relies on this order and uses the same
    // comparison.
    TEntry* last =
        std::unique(map.begin(), map.end(), [](const TEntry& a, const TEntry& b) { return a.mName == b.mName; });
    while (map.end() != last) map.pop_back();
    mSizeX = sizeX;
    mSizeY = sizeY;
    mSpriteMap = std::move(map);
    mTextureId = GetTextureFilename(id);
    return true;
}

const CAtlas::TSpriteInfo* CAtlas::Find(const HStrNS& name) const
{
    // The search gives the first entry not less than the name, which may be a different name or
    // the end, so both are tested before it counts as found. The result points into mSpriteMap and
    // lasts only until the map is replaced.
    const TEntry* at = std::lower_bound(mSpriteMap.begin(), mSpriteMap.end(), name,
                                        [](const TEntry& e, const HStrNS& n) { return e.mName < n; });
    return at != mSpriteMap.end() && at->mName == name ? &at->mInfo : nullptr;
}

gfxGuiSpriteDesc CAtlas::GetSprite(const HStrNS& name)
{
    const TSpriteInfo* info = Find(name);
    if (!info) return gfxGuiSpriteDesc();
    // The texture is asked for at the first sprite that exists rather than on load, and asked for
    // again on later calls while it is still empty.
    if (mTexture.IsEmpty() && mGfxManager) mTexture = mGfxManager->GetTexture(mTextureId);
    if (mTexture.IsEmpty()) return gfxGuiSpriteDesc();
    return gfxGuiSpriteDesc(mTexture, float(info->X), float(info->Y), float(info->Width), float(info->Height));
}

// The atlas is the first part of the folder, up to a slash of either kind: "hud/icons" gives
// "hud". A folder without a separator, or one that starts with it, gives an empty name, which
// GetSprite of the asset manager takes as no atlas.
CAtlas::HStrNS GetAtlasNameFromFileId(resFileId id)
{
    const char* path = id.GetFolder().c_str();
    const char* cut = path;
    while (*cut && *cut != '/' && *cut != '\\') ++cut;
    if (!*cut || cut == path) return CAtlas::HStrNS();
    char name[256];
    const std::size_t n = static_cast<std::size_t>(cut - path);
    // An atlas name that does not fit names no atlas.
    if (n >= sizeof name) return CAtlas::HStrNS();
    std::memcpy(name, path, n);
    name[n] = 0;
    return CAtlas::HStrNS(name);
}

CAtlas::HStrNS GetSpriteIdFromFileId(resFileId id)
{
    const CAtlas::HStrNS atlas = GetAtlasNameFromFileId(id);
    char full[1024];
    if (!id.GetFullName(full, sizeof full)) return CAtlas::HStrNS();
    // Skips the atlas name and the separator behind it: with the atlas "hud" the first four
    // characters go, and "hud/icons/heart" becomes "icons/heart". With an empty atlas name one
    // character would still be dropped, so callers check the atlas name first.
    const std::size_t skip = std::strlen(atlas.c_str()) + 1;
    // Keeps the pointer within the string; a skip equal to the length lands on the terminator and
    // gives an empty name.
    if (skip > std::strlen(full)) return CAtlas::HStrNS();
    return CAtlas::HStrNS(full + skip);
}

// The texture of an atlas lies beside its document, with the same folder and name and the type
// "tex".
resFileId GetTextureFilename(resFileId id) { return resFileId(id.GetFolder(), id.GetName(), CAtlas::HStrNS("tex")); }

} // namespace qor::gui
