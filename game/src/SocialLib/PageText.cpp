/*
 * Turns HTML bytes into plain text lines in one pass. ExtractPageText walks the bytes, treats each
 * <...> as a tag and hands the other text, with references decoded, to TLines, which collapses
 * white space and closes a line when a block tag is met. The walk stops at the line limit or at
 * markup that is never closed, and the text gathered until then is kept.
 */
#include "SocialLib/PageText.h"

#include <cstring>
#include <strings.h>

namespace qor::social {

namespace {

// Elements after which the text goes on on a new line.
bool BreaksLine(const std::string& tag)
{
    static const char* kBlocks[] = {"p",  "br",   "div", "li",  "h1",  "h2",  "h3",  "h4",  "tr",    "title",
                                    "/p", "/div", "/li", "/h1", "/h2", "/h3", "/h4", "/tr", "/title"};
    for (const char* block : kBlocks)
        if (strcasecmp(tag.c_str(), block) == 0) return true;
    return false;
}

struct TLines {
    std::vector<std::string> mLines;
    std::string mLine;
    bool mSpace = false;

    void Put(char c)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A run of white space is only noted here and written as one space before the next
            // visible character, so blanks before the first or after the last character are not
            // stored; "a   b" becomes "a b".
            mSpace = !mLine.empty();
            return;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return;
        if (mSpace && mLine.size() < kMaxLineBytes) mLine += ' ';
        mSpace = false;
        if (mLine.size() < kMaxLineBytes) mLine += c;
    }
    void Break()
    {
        // An empty line is not stored, so adjacent block tags such as </p><p> make one break, not
        // a blank line.
        if (!mLine.empty() && mLines.size() < kMaxPageLines) mLines.push_back(mLine);
        mLine.clear();
        mSpace = false;
    }
};

// The character a reference at `at` ("&amp;"...) stands for, with its
// length; 0 for none known.
std::size_t Reference(const char* text, std::size_t size, std::size_t at, char& c)
{
    static const struct {
        const char* mName;
        char mChar;
    } kNames[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", ' '}};
    for (const auto& name : kNames) {
        const std::size_t n = std::strlen(name.mName);
        if (size - at >= n && std::memcmp(text + at, name.mName, n) == 0) {
            c = name.mChar;
            return n;
        }
    }
    // Decimal references of printable ASCII only.
    if (size - at >= 4 && text[at + 1] == '#') {
        // Up to four digits are read and a semicolon must follow: &#65; gives the value 65, the
        // letter A, and the length 5.
        std::size_t i = at + 2;
        int value = 0;
        while (i < size && i < at + 6 && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
        if (i < size && text[i] == ';' && i > at + 2 && value >= 0x20 && value < 0x7f) {
            c = static_cast<char>(value);
            return i + 1 - at;
        }
    }
    return 0;
}

} // namespace

std::vector<std::string> ExtractPageText(const char* html, std::size_t size)
{
    TLines out;
    if (!html) return {};
    std::size_t at = 0;
    while (at < size && out.mLines.size() < kMaxPageLines) {
        const char c = html[at];
        if (c == '<') {
            const void* close = std::memchr(html + at, '>', size - at);
            if (!close) break;
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(close) - html);
            std::string tag(html + at + 1, end - at - 1);
            // A leading slash is kept, so "/div" stays a closing tag, while "br/" and "p class=x"
            // are cut to "br" and "p".
            const std::size_t cut = tag.find_first_of(" \t\r\n/", tag[0] == '/' ? 1 : 0);
            if (cut != std::string::npos) tag.resize(cut);
            at = end + 1;
            if (strcasecmp(tag.c_str(), "script") == 0 || strcasecmp(tag.c_str(), "style") == 0) {
                // Their content is no text: skip to the closing tag.
                const std::string closing = "</" + tag;
                std::size_t found = std::string::npos;
                for (std::size_t i = at; i + closing.size() <= size; ++i)
                    if (strncasecmp(html + i, closing.c_str(), closing.size()) == 0) {
                        found = i;
                        break;
                    }
                if (found == std::string::npos) break;
                // The walk resumes on the closing tag itself, which is then passed over as an
                // ordinary tag.
                at = found;
                continue;
            }
            if (BreaksLine(tag)) out.Break();
            continue;
        }
        char decoded = 0;
        if (c == '&') {
            if (const std::size_t n = Reference(html, size, at, decoded)) {
                // A decoded character goes straight to the line, so &lt; never opens a tag; an
                // unknown reference falls through and is kept as written, starting with its
                // ampersand.
                out.Put(decoded);
                at += n;
                continue;
            }
        }
        out.Put(c);
        ++at;
    }
    out.Break();
    return std::move(out.mLines);
}

} // namespace qor::social
