/*
 * Rewrites path text into one normal form and answers questions about paths held in that form.
 * NormalizeInto does the rewriting in a CTextScratch buffer, and the result is then interned as an
 * HStr or copied to the caller's buffer. The normal form ends each component with '/', the last
 * one included, so the parent, name, relative and child methods find component borders by looking
 * for '/' alone. Text set without normalization is worked on as it stands. When no scratch buffer
 * can be had, the calls that fill an HStr leave it empty, while RelativeTo keeps the path
 * unchanged.
 */
#include "vyn/io/Path.h"

#include "sal/libc.h"
#include "vyn/io/TextScratch.h"

namespace qor::vyn::io {

namespace {

using HStr = CPath::HStr;

inline bool IsSep(char c) { return c == '/' || c == '\\'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }
inline unsigned int Length(const char* text) { return text ? sal::StrLength(text) : 0; }

// Writes the normal form of `text` into `out`, which holds Length(text) + 2
// bytes: the form is never longer than its input plus one separator.
// Returns the length written.
unsigned int NormalizeInto(const char* text, char* out)
{
    unsigned int w = 0;     // write position
    unsigned int fixed = 0; // end of the prefix that '..' cannot remove
    const char* p = text;
    // A leading pair of backslashes is kept as written and lies inside the fixed prefix, so a
    // later '..' cannot eat into it.
    if (p[0] == '\\' && p[1] == '\\') {
        out[w++] = '\\';
        out[w++] = '\\';
        fixed = w;
        p += 2;
    }
    auto skipSeps = [&p] {
        while (IsSep(*p)) ++p;
    };
    // Each branch also consumes the separators after its component, so a separator seen at the top
    // of the loop can only be a leading one. For example, a//b/./c becomes a/b/c/.
    while (*p) {
        if (IsSep(*p)) {
            out[w++] = '/';
            skipSeps();
        } else if (p[0] == '.' && IsSep(p[1])) {
            ++p;
            skipSeps();
        } else if (p[0] == '.' && p[1] == 0) {
            break;
        } else if (p[0] == '.' && p[1] == '.' && (IsSep(p[2]) || p[2] == 0)) {
            // Nothing removable is left, so the '..' itself is kept and becomes part of the fixed
            // prefix. That is why ../../a keeps both steps up instead of the second cancelling the
            // first.
            if (w == fixed) {
                out[w++] = '.';
                out[w++] = '.';
                out[w++] = '/';
                fixed = w;
            } else {
                // Step over the trailing '/' first, or the scan below would stop at once. For
                // a/b/.. the write position goes from 4 to 3 and then back to 2, leaving a/.
                if (out[w - 1] == '/') --w;
                while (w > fixed && out[w - 1] != '/') --w;
                // Removing the only component of an absolute path removes the
                // root as well: /a/.. is the empty path, not /.
                if (w - fixed == 1 && out[fixed] == '/') --w;
            }
            p += 2;
            skipSeps();
        } else {
            while (*p && !IsSep(*p)) out[w++] = *p++;
            out[w++] = '/';
            skipSeps();
        }
    }
    out[w] = 0;
    return w;
}

// Interns the normal form of a terminated text of `length` characters.
void NormalizeText(const char* text, unsigned int length, HStr& out)
{
    // The two extra bytes are for the added separator and the terminator: a single letter a needs
    // three bytes as a/ plus zero.
    CTextScratch form(static_cast<unsigned long long>(length) + 2);
    if (!form.Ok()) {
        out = HStr();
        return;
    }
    NormalizeInto(text, form.Data());
    out = HStr(form.Data());
}

// Interns the normal form of the first `length` characters of `text`.
void NormalizeRange(const char* text, unsigned int length, HStr& out)
{
    // NormalizeInto stops only at a zero byte, so a range cut out of a longer text must first be
    // copied and terminated.
    CTextScratch source(static_cast<unsigned long long>(length) + 1);
    CTextScratch form(static_cast<unsigned long long>(length) + 2);
    if (!source.Ok() || !form.Ok()) {
        out = HStr();
        return;
    }
    sal::MemoryCopy(source.Data(), text, length);
    source.Data()[length] = 0;
    NormalizeInto(source.Data(), form.Data());
    out = HStr(form.Data());
}

// Expects the normal form, with a forward slash: C:/ matches, while C: alone does not.
bool IsDriveRoot(const char* text, unsigned int length)
{
    return length == 3 && IsLetter(text[0]) && text[1] == ':' && text[2] == '/';
}

} // namespace

void CPath::Set(const char* text, bool normalize)
{
    if (!text || !*text) {
        mText = HStr();
        return;
    }
    if (normalize)
        NormalizePath(text, mText);
    else
        mText = HStr(text);
}

// The form is built in scratch before anything is written, so `out` may be the same buffer as
// `text`. Null text counts as empty. The result is false for a null `out`, a failed scratch buffer
// or a null return from the copy.
bool CPath::NormalizePath(const char* text, char* out, unsigned int outSize)
{
    if (!out) return false;
    const unsigned int length = Length(text);
    CTextScratch form(static_cast<unsigned long long>(length) + 2);
    if (!form.Ok()) return false;
    if (text)
        NormalizeInto(text, form.Data());
    else
        form.Data()[0] = 0;
    return sal::StrCopy(out, outSize, form.Data(), -1) != nullptr;
}

void CPath::NormalizePath(const char* text, HStr& out) { NormalizeText(text ? text : "", Length(text), out); }

void CPath::NormalizePath(const char* text, HStr& out, unsigned int) { NormalizePath(text, out); }

// Joins the two texts with no separator between them, so this path must already end in '/', as the
// normal form does; a head of ab and a tail of c/ would give abc/. Both texts are copied before
// mText changes, so a path can be composed with itself.
CPath& CPath::Compose(const CPath& tail)
{
    const unsigned int headLength = GetLength();
    const unsigned int tailLength = tail.GetLength();
    CTextScratch joined(static_cast<unsigned long long>(headLength) + tailLength + 1);
    if (!joined.Ok()) {
        mText = HStr();
        return *this;
    }
    sal::MemoryCopy(joined.Data(), c_str(), headLength);
    sal::MemoryCopy(joined.Data() + headLength, tail.c_str(), tailLength + 1);
    NormalizeText(joined.Data(), headLength + tailLength, mText);
    return *this;
}

void CPath::Compose(const char* head, const char* tail, HStr& out, unsigned int headSize)
{
    const unsigned int headLength = Length(head);
    // The head with its terminator must fit in headSize, or the result is empty. The tail has no
    // such limit.
    if (headLength + 1 > headSize) {
        out = HStr();
        return;
    }
    const unsigned int tailLength = Length(tail);
    CTextScratch joined(static_cast<unsigned long long>(headLength) + tailLength + 2);
    if (!joined.Ok()) {
        out = HStr();
        return;
    }
    char* p = joined.Data();
    unsigned int n = 0;
    if (headLength) {
        sal::MemoryCopy(p, head, headLength);
        n = headLength;
        // A doubled separator does no harm here, since normalizing folds runs into one: a and /b
        // join as a//b and end as a/b/. With an empty head nothing is added, so a relative tail
        // stays relative.
        if (p[n - 1] != '/') p[n++] = '/';
    }
    if (tailLength) sal::MemoryCopy(p + n, tail, tailLength);
    n += tailLength;
    p[n] = 0;
    NormalizeText(p, n, out);
}

// Rewrites this path as the steps that lead from `base` to it: a/b/c/ relative to a/x/ becomes
// ../b/c/. Letter case is ignored while matching, but the part that is kept retains its own case.
CPath& CPath::RelativeTo(const CPath& base)
{
    if (mText.GetNS() == base.mText.GetNS()) {
        mText = HStr();
        return *this;
    }
    if (IsEmpty() || base.IsEmpty()) return *this;

    const char* path = c_str();
    const char* other = base.c_str();
    unsigned int stop = 0;
    bool onlySeparators = true;
    while (path[stop] && other[stop] && FoldUpper(path[stop]) == FoldUpper(other[stop])) {
        if (path[stop] != '/') onlySeparators = false;
        ++stop;
    }
    // Paths that share no more than a leading '/' have no useful common part, and paths equal
    // except for case end together here. Both are left unchanged.
    if (onlySeparators || FoldUpper(path[stop]) == FoldUpper(other[stop])) return *this;

    // Each '/' left in the base closes one component that has to be climbed out of, so each costs
    // one '../'.
    unsigned int ups = 0;
    for (const char* q = other + stop; *q; ++q)
        if (*q == '/') ++ups;
    // The match may end inside a component, so go back to where it starts. For ab/cd/ against
    // ab/ce/ the match ends at 4 and `from` becomes 3, giving ../cd/.
    unsigned int from = stop;
    while (from > 0 && path[from - 1] != '/') --from;
    const unsigned int restLength = GetLength() - from;

    CTextScratch result(3ull * ups + restLength + 1);
    if (!result.Ok()) return *this;
    char* out = result.Data();
    unsigned int n = 0;
    for (unsigned int i = 0; i < ups; ++i) {
        out[n++] = '.';
        out[n++] = '.';
        out[n++] = '/';
    }
    sal::MemoryCopy(out + n, path + from, restLength);
    out[n + restLength] = 0;
    mText = HStr(out);
    return *this;
}

// A plain prefix test. It respects component borders only when the parent ends in '/': a/b/ does
// not match a/bc/, but a/b would. A path is not its own child, because the parent must be shorter.
bool CPath::IsChildOf(const CPath& parent) const
{
    // Interning the prefix case-sensitively and comparing items is the same
    // as comparing the texts exactly; the texts are compared directly.
    if (IsRelative() != parent.IsRelative() || parent.GetLength() >= GetLength()) return false;
    return sal::MemoryCmp(c_str(), parent.c_str(), parent.GetLength()) == 0;
}

bool CPath::NoCaseIsChildOf(const CPath& parent) const
{
    // Two texts have the same case-insensitive item exactly when they are
    // equal with ASCII letters folded.
    if (IsRelative() != parent.IsRelative() || parent.GetLength() >= GetLength()) return false;
    const char* a = c_str();
    const char* b = parent.c_str();
    for (unsigned int i = 0; i < parent.GetLength(); ++i)
        if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
    return true;
}

// Cuts off the last component: a/b/ gives a/, and a/ gives the empty path. A root or an empty path
// is its own parent.
CPath CPath::GetParent() const
{
    const unsigned int length = GetLength();
    if (length == 0 || IsRoot()) return *this;
    CPath parent;
    if (length < 2) return parent;
    const char* text = c_str();
    // Starts before the last character, so the closing '/' is not taken for the border.
    unsigned int point = length - 1;
    while (point > 0 && text[point - 1] != '/') --point;
    if (point == 0) return parent;
    NormalizeRange(text, point, parent.mText);
    return parent;
}

// Returns the component between the last two separators, without its '/': a/b/ gives b. Text after
// the final '/' is not looked at, and text with no '/' is returned whole.
CPath::HStr CPath::GetName() const
{
    const unsigned int length = GetLength();
    if (length == 0) return HStr();
    const char* text = c_str();
    const char* end = sal::StrRChr(text, '/');
    if (!end) return mText;
    const char* begin = end;
    while (begin > text && begin[-1] != '/') --begin;
    return HStr(begin, end);
}

// Like GetName, but points into the caller's text, so the closing '/' stays: a/b/ gives b/. The
// result lives only as long as that text.
const char* CPath::Last(const char* text)
{
    if (!text || !*text) return text;
    const char* last = sal::StrRChr(text, '/');
    if (!last) return text;
    const char* begin = last;
    while (begin > text && begin[-1] != '/') --begin;
    return begin;
}

bool CPath::IsRoot() const
{
    const char* text = c_str();
    const unsigned int length = GetLength();
    return (length == 1 && text[0] == '/') || IsDriveRoot(text, length);
}

// A drive counts only with a forward slash after the colon, so C:\a is reported as relative until
// it is normalized. Null and empty text are relative.
bool CPath::IsRelative(const char* text)
{
    if (!text || !*text) return true;
    if (text[0] == '/' || (text[0] == '\\' && text[1] == '\\')) return false;
    if (IsLetter(text[0]) && text[1] == ':' && text[2] == '/') return false;
    return true;
}

bool CPath::HasDrive() const
{
    const char* text = c_str();
    return GetLength() > 2 && IsLetter(text[0]) && text[1] == ':' && text[2] == '/';
}

char CPath::GetDrive() const { return HasDrive() ? c_str()[0] : 0; }

} // namespace qor::vyn::io
