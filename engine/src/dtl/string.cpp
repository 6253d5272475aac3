#include "dtl/string.h"

#include <cstring>

namespace qor::dtl {

basic_string<char>::basic_string(const basic_string& other)
{
    const std::uint32_t n = other.length();
    if (n == 0) return;
    if (!mVector.reserve(n)) return;
    // A copy that cannot be completed stays empty rather than holding text
    // that c_str() would not show.
    if (!insert_chars(0, other.mVector.data(), n) || !AddNULL()) clear();
}

basic_string<char>& basic_string<char>::operator=(const basic_string& other)
{
    if (&other == this) return *this;
    basic_string copy(other);
    // Two growable vectors hand their storage over, which cannot fail.
    (void)mVector.move_from(copy.mVector);
    mTerminated = copy.mTerminated;
    return *this;
}

bool basic_string<char>::insert_chars(std::uint32_t position, const char* text, std::uint32_t n)
{
    return mVector.insert(mVector.begin() + position, text, n) != nullptr;
}

basic_string<char>& basic_string<char>::append(const char* text, std::uint32_t n)
{
    if (n == 0 || !text) return *this;
    // Before the terminator when there is one: it moves up by n. Without
    // room for a first terminator the text stays in, unterminated, and c_str()
    // answers "" until a later change terminates it.
    if (insert_chars(length(), text, n)) (void)AddNULL();
    return *this;
}

basic_string<char>& basic_string<char>::append(const char* text)
{
    if (!text || !*text) return *this;
    return append(text, static_cast<std::uint32_t>(std::strlen(text)));
}

bool basic_string<char>::insert(std::uint32_t position, const char* text)
{
    const std::uint32_t len = length();
    if (position > len) position = len;
    const std::uint32_t n = text ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
    // One block insert leaves the same bytes and capacity as adding the
    // characters one at a time with exact reservations.
    if (n && !insert_chars(position, text, n)) return false;
    return AddNULL();
}

bool basic_string<char>::AddNULL()
{
    if (mTerminated) return true;
    const char zero = 0;
    if (!mVector.push_back(zero)) return false;
    mTerminated = true;
    return true;
}

std::uint32_t basic_string<char>::replaceall(const char* from, const char* to)
{
    if (!from || !*from) return 0;
    if (!to) to = "";
    if (std::strcmp(from, to) == 0) return 0;
    // Patterns taken from our own text would shift under the edits below.
    basic_string fromCopy, toCopy;
    if (mVector.owns(from)) from = fromCopy.append(from).c_str();
    if (mVector.owns(to)) to = toCopy.append(to).c_str();
    const auto fromLen = static_cast<std::uint32_t>(std::strlen(from));
    const auto toLen = static_cast<std::uint32_t>(std::strlen(to));
    if (fromLen == 0) return 0;
    // A replacement that contains its pattern would be found again forever.
    const bool resumeAfter = std::strstr(to, from) != nullptr;

    std::uint32_t count = 0;
    std::uint32_t start = 0;
    for (;;) {
        const std::uint32_t len = length();
        const char* text = mVector.data();
        std::uint32_t at = len;
        for (std::uint32_t i = start; fromLen <= len && i <= len - fromLen; ++i) {
            if (std::memcmp(text + i, from, fromLen) == 0) {
                at = i;
                break;
            }
        }
        if (at == len) break;
        // Reserving up front (exactly what the insertion would) means the
        // match is never removed without its replacement going in.
        if (!mVector.reserve(mVector.size() - fromLen + toLen)) break;
        mVector.erase(mVector.begin() + at, mVector.begin() + at + fromLen);
        // The replacement fits in what was reserved above. The terminator
        // only needs room when an earlier append could not add it; the text
        // then stays unterminated as it was.
        if (toLen) (void)insert_chars(at, to, toLen);
        (void)AddNULL();
        ++count;
        start = resumeAfter ? at + toLen : 0;
    }
    return count;
}

void basic_string<char>::clear()
{
    mVector.clear();
    mTerminated = false;
}

bool operator<(const basic_string<char>& a, const basic_string<char>& b)
{
    const std::uint32_t la = a.length();
    const std::uint32_t lb = b.length();
    const std::uint32_t n = la < lb ? la : lb;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto ca = static_cast<signed char>(a.mVector[i]);
        const auto cb = static_cast<signed char>(b.mVector[i]);
        if (ca != cb) return ca < cb;
    }
    return la < lb;
}

bool operator==(const basic_string<char>& a, const basic_string<char>& b)
{
    const std::uint32_t n = a.length();
    return n == b.length() && (n == 0 || std::memcmp(a.mVector.data(), b.mVector.data(), n) == 0);
}

basic_string<char>& operator<<(basic_string<char>& s, const char* text) { return s.append(text); }

} // namespace qor::dtl
