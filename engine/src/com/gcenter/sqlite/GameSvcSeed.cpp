// The seed document of the stand-in service (com/gcenter/sqlite/GameSvcSeed.h).
#include "com/gcenter/sqlite/GameSvcSeed.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::com::gcsvc {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// A text field: false when present but too long or not a text.
bool Text(const res::CResLock& dict, const char* key, std::string* out)
{
    // Cleared first, so an absent key gives true with an empty string. Callers that need a value
    // must test for empty themselves, as Write does for each id.
    out->clear();
    const res::CResLock node = dict.DictFind(HStr(key));
    if (node.IsEmpty()) return true;
    const char* text = node.AsChar(nullptr);
    if (!text) return false;
    *out = text;
    // The limit counts bytes, not characters. A text that is too long has already been copied to
    // out when false is returned.
    return out->size() <= CGameSvcStore::kMaxText;
}

// The result is false in every case, so a caller can print the reason and refuse in one return
// statement.
bool Fail(const char* why)
{
    std::fprintf(stderr, "game service: seed refused: %s\n", why);
    return false;
}

// Only the eight signature bytes are compared, nothing is decoded. The size test comes first so
// that std::equal cannot read past a short vector, and a file of exactly eight bytes is refused.
bool IsPng(const std::vector<std::uint8_t>& bytes)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() > sizeof kSignature && std::equal(kSignature, kSignature + sizeof kSignature, bytes.begin());
}

// Needs the transaction LoadGameSvcSeed has begun: each entry is stored as soon as it is checked,
// so a refusal at a later one leaves earlier rows for the caller to roll back.
bool Write(const res::CResLock& root, bool pad, const TSeedPictureReader& readPicture, CGameSvcStore* store)
{
    const res::CResLock local = root.DictFind(HStr("local"));
    TPlayer player;
    if (!Text(local, "id", &player.mId) || !Text(local, "alias", &player.mAlias) || player.mId.empty())
        return Fail("the local player needs an id");
    if (!store->PutPlayer(player, true)) return Fail("cannot store the local player");

    const res::CResLock boards = root.DictFind(HStr("leaderboards"));
    if (boards.GetCount() > kMaxSeedEntries) return Fail("too many leaderboards");
    for (unsigned i = 0; i < boards.GetCount(); ++i) {
        const res::CResLock b = boards.ArrayVal(i);
        TCategory c;
        // One board entry carries an id per device kind. An entry lacking the id for this kind
        // refuses the whole seed instead of being skipped.
        if (!Text(b, pad ? "pad" : "phone", &c.mId) || !Text(b, "title", &c.mTitle) || c.mId.empty())
            return Fail("a leaderboard needs an id for the device kind");
        c.mAscending = b.DictFind(HStr("ascending")).AsBool(false);
        if (!store->PutCategory(c)) return Fail("cannot store a leaderboard");
    }

    const res::CResLock list = root.DictFind(HStr("achievements"));
    if (list.GetCount() > kMaxSeedEntries) return Fail("too many achievements");
    std::vector<std::uint8_t> picture;
    // The picture is read once and passed with each achievement. A seed without achievements needs
    // none.
    if (list.GetCount() > 0) {
        std::string name;
        if (!Text(root, "picture", &name) || !IsPlainFileName(name))
            return Fail("the achievements need a picture named by a plain file name");
        // Without a reader the picture stays empty, which IsPng then refuses.
        if (readPicture) picture = readPicture(name);
        if (!IsPng(picture)) return Fail("the achievements' picture is not a readable PNG file");
    }
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        const res::CResLock e = list.ArrayVal(i);
        TAchievement a;
        if (!Text(e, "id", &a.mId) || !Text(e, "title", &a.mTitle) || !Text(e, "achieved", &a.mAchievedText) ||
            !Text(e, "unachieved", &a.mUnachievedText) || a.mId.empty())
            return Fail("an achievement needs an id and texts of bounded length");
        const int points = e.DictFind(HStr("points")).AsInt(0);
        if (points < 0 || points > 1000) return Fail("achievement points outside 0..1000");
        a.mPoints = points;
        a.mHidden = e.DictFind(HStr("hidden")).AsBool(false);
        if (!store->PutAchievement(a, picture)) return Fail("cannot store an achievement");
    }
    return true;
}

} // namespace

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would compare as -61, below 0x20,
    // and names with accented letters would be refused.
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool LoadGameSvcSeed(const void* text, std::size_t size, bool pad, const TSeedPictureReader& readPicture,
                     CGameSvcStore* store)
{
    if (!store || !store->IsOpen() || !text || size == 0 || size > kMaxSeedBytes) return Fail("no document");
    // The size was bounded above, before this narrowing to unsigned int.
    vyn::CMemInputStream stream(text, static_cast<unsigned int>(size));
    res::EditRes doc;
    if (!res::CTextParser::Load(&stream, doc)) return Fail("not a text resource document");
    res::CUnmanagedRes binary;
    if (!doc.Binarize(binary)) return Fail("cannot be binarized");
    const res::CResLock root(&binary);
    // Begun only once the document has parsed and binarized, so a malformed one never touches the
    // store.
    if (!store->Begin()) return Fail("cannot start a transaction");
    if (!Write(root, pad, readPicture, store) || !store->Commit()) {
        store->Rollback();
        return false;
    }
    return true;
}

} // namespace qor::com::gcsvc
