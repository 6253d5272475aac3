/*
 * Decides by form alone which addresses and header lines a request may carry, and puts results
 * into words. Both checks scan bytes, keep no state and look up no host, so they can run before a
 * transfer is set up.
 */
#include "sal/http/HttpClient.h"

#include <cctype>

namespace qor::sal::http {

namespace {

// Only text is folded, so prefix must be lower case and hold at least length characters.
bool HttpStartsWithNoCase(const std::string& text, const char* prefix, std::size_t length)
{
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool HttpIsTokenChar(unsigned char c)
{
    if (std::isalnum(c)) return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
    }
}

} // namespace

bool IsAllowedUrl(const std::string& url)
{
    std::size_t scheme = 0;
    if (HttpStartsWithNoCase(url, "http://", 7))
        scheme = 7;
    else if (HttpStartsWithNoCase(url, "https://", 8))
        scheme = 8;
    else
        return false;
    if (url.size() == scheme || url[scheme] == '/') return false;
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool IsAllowedHeader(const std::string& name, const std::string& value)
{
    if (name.empty()) return false;
    for (const char ch : name)
        if (!HttpIsTokenChar(static_cast<unsigned char>(ch))) return false;
    // Tab is the one control character let through; a CR or LF would end the line and start
    // another header.
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

const char* GetResultName(EResult result)
{
    switch (result) {
    case EResult::eOk: return "ok";
    case EResult::eRefused: return "refused";
    case EResult::eFailed: return "failed";
    case EResult::eTimedOut: return "timed out";
    case EResult::eTooLarge: return "too large";
    }
    return "unknown";
}

} // namespace qor::sal::http
