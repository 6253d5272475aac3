/*
 * Keeps a small table of text entries in memory and moves it to and from a file of "key=value"
 * lines. Load checks the file's type, mode and owner before Parse reads its bytes, and Save writes
 * the table back. Set and Parse apply the same key and value checks, so a stored entry cannot
 * break the line format.
 */
#include "SocialLib/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SysInfoLib/Files.h"

namespace qor::social {

bool CUserDefaults::IsValidKey(const std::string& key)
{
    if (key.empty() || key.size() > 64) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

bool CUserDefaults::IsValidValue(const std::string& value)
{
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end
    // there.
    return value.size() <= 4096 && value.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool CUserDefaults::Parse(const std::string& text)
{
    if (text.size() > kMaxDefaultsBytes) return false;
    std::map<std::string, std::string> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (!IsValidKey(key) || !IsValidValue(value)) return false;
        // A repeated key keeps its last value and counts once towards the limit.
        entries[std::move(key)] = std::move(value);
        if (entries.size() > kMaxDefaultsEntries) return false;
    }
    // Replaced only after every line passed, so a refused text leaves the earlier entries as they
    // were.
    mEntries = std::move(entries);
    return true;
}

bool CUserDefaults::Load(const std::string& path)
{
    mEntries.clear();
    struct stat info {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test below.
    if (::lstat(path.c_str(), &info) != 0) return true;
    // A file others may read, or that is not ours, is not trusted with a
    // token: it is dropped and written anew on the next save.
    if (!S_ISREG(info.st_mode) || (info.st_mode & 077) || info.st_uid != ::getuid()) return false;
    std::string text;
    if (!platformlibs::ReadWholeFile(path, kMaxDefaultsBytes, text)) return false;
    return Parse(text);
}

bool CUserDefaults::Save(const std::string& path) const
{
    std::string text;
    for (const auto& [key, value] : mEntries) text += key + "=" + value + "\n";
    return platformlibs::WriteFileAtomically(path, text, 0600);
}

const std::string* CUserDefaults::Find(const std::string& key) const
{
    const auto it = mEntries.find(key);
    return it == mEntries.end() ? nullptr : &it->second;
}

bool CUserDefaults::Set(const std::string& key, const std::string& value)
{
    if (!IsValidKey(key) || !IsValidValue(value)) return false;
    // A full table still takes a new value for a key it already holds.
    if (!mEntries.count(key) && mEntries.size() >= kMaxDefaultsEntries) return false;
    mEntries[key] = value;
    return true;
}

} // namespace qor::social
