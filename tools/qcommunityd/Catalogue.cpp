// The community catalogue (Catalogue.h).
#include "Catalogue.h"

#include <fstream>
#include <sstream>

#include "ToolRes.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/strings/HashString.h"

namespace qor::communityd {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// A text value: only a text or id node counts; `present` tells a missing key.
bool Text(const res::CResLock& dict, const char* key, std::string& out, bool& present)
{
    // A missing key succeeds and leaves `out` as it was, so callers set the default beforehand or
    // test for an empty value afterwards.
    const res::CResLock node = dict.DictFind(HStr(key));
    present = !node.IsEmpty();
    if (!present) return true;
    if (node.GetType() != res::eString && node.GetType() != res::eId) return false;
    const char* text = node.AsChar(nullptr);
    out = text ? text : "";
    // The length counts bytes, not characters of a multi-byte encoding: 200 pass, 201 fail. `out`
    // already holds the long text by then, so a caller must drop its entry on false.
    return out.size() <= CCatalogue::kMaxText;
}

bool Flag(const res::CResLock& dict, const char* key, bool& out)
{
    // An absent key keeps the value the caller put in `out`. Any non-zero integer counts as true.
    // The words true and false count only as an id node, in any letter case; a string node holding
    // "true" is refused.
    const res::CResLock node = dict.DictFind(HStr(key));
    if (node.IsEmpty()) return true;
    if (node.GetType() == res::eInt || node.GetType() == res::eUnsigned) {
        out = node.AsInt(0) != 0;
        return true;
    }
    if (node.GetType() != res::eId) return false;
    const char* text = node.AsChar("");
    if (SameName(text, "true"))
        out = true;
    else if (SameName(text, "false"))
        out = false;
    else
        return false;
    return true;
}

// The plain array under `key` (absent: empty), with its count bounded.
bool List(const res::CResLock& root, const char* key, res::CResLock& list, std::string& error)
{
    list = root.DictFind(HStr(key));
    if (list.IsEmpty()) return true;
    if (list.GetType() != res::eArray || list.GetSize() != 0) {
        error = std::string(".") + key + " is not a list";
        return false;
    }
    // Checked before any entry is read: 256 entries pass, 257 are refused. The pairwise duplicate
    // searches in Parse rely on this bound.
    if (list.GetCount() > CCatalogue::kMaxEntries) {
        error = std::string(".") + key + " has more than " + std::to_string(CCatalogue::kMaxEntries) + " entries";
        return false;
    }
    return true;
}

// Entries are counted from one in messages, so index 0 reads as "entry 1".
std::string Where(const char* list, std::uint32_t i) { return std::string(list) + " entry " + std::to_string(i + 1); }

} // namespace

bool SameName(const std::string& a, const std::string& b)
{
    // Equal sizes let the loop index both strings with one counter. Only A to Z are folded,
    // whatever the locale, so bytes outside ASCII must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool CCatalogue::Parse(const std::string& text, std::string& error)
{
    tools::CCountingInputStream stream(text.data(), text.size());
    res::CUnmanagedRes doc;
    res::TTextError where;
    // The empty text is tested first, so the parser never runs on it and `where` is read only
    // after a real parse failure.
    if (text.empty() || !res::CTextParser::Load(&stream, doc, &where)) {
        error = text.empty() ? std::string("empty document")
                             : "not a text document (line " + std::to_string(where.mLine) + ")";
        return false;
    }
    const res::CResLock root(&doc);
    if (root.GetType() != res::eDict) {
        error = "the document is not a dictionary";
        return false;
    }
    res::CResLock boards, achievements;
    if (!List(root, "Leaderboards", boards, error) || !List(root, "Achievements", achievements, error)) return false;

    // Entries gather in locals, and the members are replaced only after both lists have passed. An
    // early return therefore leaves the old catalogue whole.
    std::vector<TCategory> categories;
    for (std::uint32_t i = 0; i < boards.GetCount(); ++i) {
        const res::CResLock e = boards.ArrayVal(i);
        TCategory c;
        bool hasId = false, hasTitle = false;
        // The type test comes first, so no key is looked up in an entry that is not a dictionary.
        // A missing .Id is no failure in Text; it leaves mId empty, which the last test catches.
        if (e.GetType() != res::eDict || !Text(e, "Id", c.mId, hasId) || !Text(e, "Title", c.mTitle, hasTitle) ||
            !Flag(e, "LowerIsBetter", c.mLowerIsBetter) || c.mId.empty()) {
            error = Where("leaderboard", i) + ": needs a text .Id (at most 200 characters), a text .Title and "
                                              "a true/false .LowerIsBetter";
            return false;
        }
        // Each entry is compared with those before it. With at most 256 entries that is 32640
        // comparisons at worst, so no index is kept.
        for (const TCategory& o : categories)
            if (SameName(o.mId, c.mId)) {
                error = Where("leaderboard", i) + ": the id " + c.mId + " is listed twice";
                return false;
            }
        // Only an absent title falls back to the id; one given as an empty text stays empty. This
        // must come before the move below, which takes the strings out of `c`.
        if (!hasTitle) c.mTitle = c.mId;
        categories.push_back(std::move(c));
    }

    std::vector<TAchievement> list;
    for (std::uint32_t i = 0; i < achievements.GetCount(); ++i) {
        const res::CResLock e = achievements.ArrayVal(i);
        TAchievement a;
        bool hasId = false, hasTitle = false, present = false;
        // This lookup runs ahead of the dictionary test below, so it carries its own. For a
        // non-dictionary `points` is empty and passes pointsOk, and the test below then refuses
        // the entry.
        const res::CResLock points = e.GetType() == res::eDict ? e.DictFind(HStr("Points")) : res::CResLock();
        const bool pointsOk = points.IsEmpty() || points.GetType() == res::eInt || points.GetType() == res::eUnsigned;
        // The optional texts share `present`, which nothing reads: when absent they stay empty.
        if (e.GetType() != res::eDict || !Text(e, "Id", a.mId, hasId) || !Text(e, "Title", a.mTitle, hasTitle) ||
            !Text(e, "Image", a.mImage, present) || !Text(e, "Achieved", a.mAchievedDesc, present) ||
            !Text(e, "Unachieved", a.mUnachievedDesc, present) || !Flag(e, "Hidden", a.mHidden) || !pointsOk ||
            a.mId.empty()) {
            error = Where("achievement", i) + ": needs a text .Id (texts at most 200 characters), an integer "
                                              ".Points and a true/false .Hidden";
            return false;
        }
        // Unsigned values are read as unsigned and then widened, so 3000000000 stays positive and
        // fails the range test instead of turning negative.
        const long long raw = points.IsEmpty()                     ? 0
                              : points.GetType() == res::eUnsigned ? static_cast<long long>(points.AsUnsigned(0))
                                                                   : points.AsInt(0);
        a.mPoints = static_cast<int>(raw);
        // The test uses the wide value, not the narrowed mPoints, so a number that does not fit an
        // int cannot slip through. Both 0 and 1000000 are accepted.
        if (raw < 0 || raw > 1000000) {
            error = Where("achievement", i) + ": points outside 0 to 1000000";
            return false;
        }
        // Ids need to be unique among achievements only; a leaderboard may carry the same one.
        for (const TAchievement& o : list)
            if (SameName(o.mId, a.mId)) {
                error = Where("achievement", i) + ": the id " + a.mId + " is listed twice";
                return false;
            }
        if (!hasTitle) a.mTitle = a.mId;
        list.push_back(std::move(a));
    }
    // Both lists are replaced together. Pointers handed out earlier by FindCategory and
    // FindAchievement point into the old vectors and must not be used after this.
    mCategories = std::move(categories);
    mAchievements = std::move(list);
    return true;
}

bool CCatalogue::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    // An empty file puts nothing into the stream, and Parse then reports it as an empty document.
    std::stringstream text;
    text << in.rdbuf();
    if (Parse(text.str(), error)) return true;
    error = path + ": " + error;
    return false;
}

const TCategory* CCatalogue::FindCategory(const std::string& id) const
{
    // Parse refuses ids that differ only in case, so the first match is the only one. The pointer
    // refers into mCategories and lasts until the next successful Parse.
    for (const TCategory& c : mCategories)
        if (SameName(c.mId, id)) return &c;
    return nullptr;
}

const TAchievement* CCatalogue::FindAchievement(const std::string& id) const
{
    for (const TAchievement& a : mAchievements)
        if (SameName(a.mId, id)) return &a;
    return nullptr;
}

} // namespace qor::communityd
