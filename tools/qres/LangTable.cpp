// Language tables from plain text.
#include "LangTable.h"

#include <map>
#include <set>

#include "ToolIO.h"
#include "res/ResFormat.h"

namespace qor::tools {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The text of one entry with its escapes read; false for an unknown escape.
bool Unescape(const std::string& raw, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        // The character after the backslash is consumed with it, so two backslashes followed by n
        // give a backslash and an n, not a line feed. A backslash at the very end has no partner
        // and is an error.
        if (++i == raw.size()) return false;
        switch (raw[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

// A fixed ASCII set, independent of the locale, so the bytes of UTF-8 characters in a key do not
// count as white space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

// Works in two passes: the first checks all rows and collects entries, reporting each faulty row
// and going on; the second builds the table only if no row failed, so `out` stays untouched after
// a bad text.
bool BuildLanguageTable(const std::string& path, const std::vector<unsigned char>& text, res::EditRes& out)
{
    struct TEntry {
        std::string key;
        std::string text;
    };
    std::vector<TEntry> entries;
    std::set<std::string> seen; // lower-cased keys
    bool ok = true;
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n') ++end;
        std::string row(text.begin() + static_cast<std::ptrdiff_t>(at),
                        text.begin() + static_cast<std::ptrdiff_t>(end));
        // For a last line without a line feed, end is text.size() and this moves one past it,
        // which ends the loop.
        at = end + 1;
        ++line;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (row.empty() || row[0] == '#') continue;
        // Only the first tab separates; later ones belong to the text.
        const std::size_t tab = row.find('\t');
        if (tab == std::string::npos) {
            Error("%s:%zu: no tab between the key and its text", path.c_str(), line);
            ok = false;
            continue;
        }
        TEntry entry;
        entry.key = row.substr(0, tab);
        bool spaced = entry.key.empty();
        for (char c : entry.key) spaced = spaced || IsSpace(c);
        if (spaced || entry.key.size() > res::kMaxIdLength) {
            Error("%s:%zu: the key is empty, holds white space or is longer than %u bytes", path.c_str(), line,
                  res::kMaxIdLength);
            ok = false;
            continue;
        }
        if (!Unescape(row.substr(tab + 1), entry.text)) {
            Error("%s:%zu: unknown escape in the text (\\n, \\t and \\\\ are known)", path.c_str(), line);
            ok = false;
            continue;
        }
        // Texts are stored zero-terminated, so a zero byte inside one would cut it short for a
        // reader.
        if (entry.text.find('\0') != std::string::npos) {
            Error("%s:%zu: the text holds a zero byte", path.c_str(), line);
            ok = false;
            continue;
        }
        // Lower-cased only to find duplicates; the entry keeps the key as it was written.
        std::string lower = entry.key;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!seen.insert(lower).second) {
            Error("%s:%zu: the key '%s' is listed twice", path.c_str(), line, entry.key.c_str());
            ok = false;
            continue;
        }
        entries.push_back(entry);
    }
    if (!ok) return false;

    std::vector<char> data;
    // Maps each distinct text to its byte offset in data. Texts "Yes", "No", "Yes" give offsets 0,
    // 4, 0 and 7 bytes of data.
    std::map<std::string, unsigned> stored;
    res::EditResRef root = out.GetRoot();
    res::EditResRef keys = root.AddPair(HStrNS("keys"), res::Array()).mVal;
    res::EditResRef offsets = root.AddPair(HStrNS("offsets"), res::Array()).mVal;
    bool built = !keys.IsEmpty() && !offsets.IsEmpty();
    for (const TEntry& e : entries) {
        // emplace leaves an existing text alone, so `it` then points at the offset of its first
        // use.
        auto [it, fresh] = stored.emplace(e.text, static_cast<unsigned>(data.size()));
        // The + 1 copies the terminating zero as well.
        if (fresh) data.insert(data.end(), e.text.c_str(), e.text.c_str() + e.text.size() + 1);
        // Keys and offsets run in parallel: entry i of one belongs to entry i of the other.
        built = built && keys.Add(HStrNS(e.key.c_str())) && offsets.Add(it->second);
    }
    if (data.empty()) data.push_back(0); // an empty table still has a "data" that ends with zero
    built =
        built && root.AddPair(HStrNS("data"), res::BinArray(data.data(), 1, static_cast<std::uint32_t>(data.size())));
    if (!built) Error("%s: the table could not be built (out of memory)", path.c_str());
    return built;
}

} // namespace qor::tools
