#pragma once
// The user defaults: a key/value file of the save folder, readable and
// writable by its owner only (it holds the social network's access token),
// replaced atomically. One entry a line, "key=value"; a key is
// [0-9A-Za-z_]+, a value any bytes but a line break or NUL.
#include <cstddef>
#include <map>
#include <string>

namespace qor::social {

inline constexpr std::size_t kMaxDefaultsBytes = 64 * 1024;
inline constexpr std::size_t kMaxDefaultsEntries = 256;

class CUserDefaults {
public:
    // Reads the file at `path`; a missing file is empty defaults. False,
    // nothing kept, for a file that is too long, not the owner's alone, or
    // damaged (a line without '=', a bad key, too many entries).
    bool Load(const std::string& path);
    // Writes every entry to `path` (mode 0600). False when the write failed.
    [[nodiscard]] bool Save(const std::string& path) const;
    // Reads entries from `text` (the file's bytes) into this.
    bool Parse(const std::string& text);

    [[nodiscard]] const std::string* Find(const std::string& key) const;
    // False, nothing changed, for a bad key or value, or a full table.
    bool Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key) { mEntries.erase(key); }
    [[nodiscard]] std::size_t GetCount() const { return mEntries.size(); }

    [[nodiscard]] static bool IsValidKey(const std::string& key);
    [[nodiscard]] static bool IsValidValue(const std::string& value);

private:
    std::map<std::string, std::string> mEntries;
};

} // namespace qor::social
