/*
 * Reads name and address pairs out of vCard text in two passes. ReadCardEmails first joins folded
 * lines into whole content lines, then goes through them, collecting the name and addresses of the
 * current card and adding entries when that card ends. NameOf picks out the property name to
 * compare, and Clean unescapes and shortens the values.
 */
#include "ContactsLib/VCard.h"

#include <strings.h>

namespace qor::contacts {

namespace {

// Property name of a content line, without its group and parameters.
std::string NameOf(const std::string& line, std::size_t colon)
{
    // Turns "item1.EMAIL;TYPE=work" into "EMAIL". Without a parameter, find gives npos and the
    // colon is the smaller; a semicolon in the value lies behind the colon and doesn't count.
    std::string name = line.substr(0, std::min(colon, line.find(';')));
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    return name;
}

std::string Clean(std::string value)
{
    // Escapes of vCard text; control characters are dropped.
    std::string out;
    for (std::size_t i = 0; i < value.size() && out.size() < kMaxValueBytes; ++i) {
        char c = value[i];
        // A backslash is dropped and the character after it kept, so "Smith\, Ann" gives "Smith,
        // Ann". An escaped n becomes a space, and a lone backslash at the end stays.
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
            if (c == 'n' || c == 'N') c = ' ';
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
        out += c;
    }
    return out;
}

} // namespace

std::vector<TCardEmail> ReadCardEmails(const char* data, std::size_t size)
{
    std::vector<TCardEmail> entries;
    if (!data) return entries;
    // Unfolded content lines.
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r') continue;
        if (c == '\n') {
            if (i + 1 < size && (data[i + 1] == ' ' || data[i + 1] == '\t')) {
                ++i; // a folded line goes on
                continue;
            }
            lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        // Characters beyond 2048 are dropped while the line itself is still used, so one endless
        // line can't fill the memory.
        if (line.size() < 4 * kMaxValueBytes) line += c;
    }
    // Takes the last line when the data doesn't end in a line feed; otherwise this is an empty
    // line, skipped below for want of a colon.
    lines.push_back(std::move(line));

    std::string name;
    std::vector<std::string> addresses;
    bool inCard = false;
    for (const std::string& l : lines) {
        const std::size_t colon = l.find(':');
        if (colon == std::string::npos) continue;
        const std::string property = NameOf(l, colon);
        const std::string value = l.substr(colon + 1);
        // A new BEGIN discards what an unfinished card had collected.
        if (strcasecmp(property.c_str(), "BEGIN") == 0 && strcasecmp(value.c_str(), "VCARD") == 0) {
            inCard = true;
            name.clear();
            addresses.clear();
        } else if (inCard && strcasecmp(property.c_str(), "FN") == 0) {
            name = Clean(value);
        } else if (inCard && strcasecmp(property.c_str(), "EMAIL") == 0) {
            std::string address = Clean(value);
            if (!address.empty()) addresses.push_back(std::move(address));
        } else if (inCard && strcasecmp(property.c_str(), "END") == 0 && strcasecmp(value.c_str(), "VCARD") == 0) {
            // Entries are made only here, so the name applies even when FN follows the EMAIL
            // lines.
            for (auto& address : addresses) {
                if (entries.size() >= kMaxEntries) return entries;
                entries.push_back({name, std::move(address)});
            }
            inCard = false;
        }
    }
    return entries;
}

} // namespace qor::contacts
