#pragma once
// Folder paths of file ids, kept as interned case-sensitive texts in one
// normal form so that two spellings of the same folder are the same item.
//
// Normal form: components separated by '/' ('\' counts as a separator too),
// every component followed by exactly one '/', a leading separator kept as
// one '/' (absolute), a leading pair of backslashes kept as "\\" (network
// prefix, nothing can be removed from before it), '.' steps dropped, '..'
// steps removing the preceding component or, with nothing before them to
// remove, kept as "../" at the front. A drive ("c:") is an ordinary first
// component. The empty path is the null string.
//
// Paths of any length are handled: work buffers grow past 2048 bytes when a
// text needs it.

#include "vyn/strings/HashString.h"

namespace qor::vyn::io {

class CPath {
public:
    using HStr = HashString<CHStrMgrCS>;

    CPath() = default;
    // Set(text, normalize).
    explicit CPath(const char* text, bool normalize = true) { Set(text, normalize); }

    // With `normalize` the path becomes the normal form of `text`; without it
    // `text` is interned unchanged. A null or empty text gives the empty path.
    void Set(const char* text, bool normalize);

    // Writes the normal form of `text` into `out` when it fits in `outSize`
    // bytes with its terminator (true); otherwise writes nothing (false).
    [[nodiscard]] static bool NormalizePath(const char* text, char* out, unsigned int outSize);
    // `out` becomes the interned normal form of `text` (`size` is not used).
    static void NormalizePath(const char* text, HStr& out);
    static void NormalizePath(const char* text, HStr& out, unsigned int size);

    // The path becomes the normal form of its own text followed directly by
    // the text of `tail` (no separator inserted; a normal path ends with
    // one). Whether `tail` is absolute is not looked at.
    CPath& Compose(const CPath& tail);

    // `out` becomes the normal form of `head`, a '/' when `head` is not empty
    // and does not end with one, and `tail`. A `head` that does not fit in
    // `headSize` bytes with its terminator is refused: `out` becomes the
    // empty path.
    static void Compose(const char* head, const char* tail, HStr& out, unsigned int headSize);

    // Rewrites the path relative to `base`, comparing without letter case:
    // one "../" for every component of `base` past the common part, then the
    // rest of this path from the start of the component where they differ.
    // Equal paths (ignoring case) give the empty path. A path that shares no
    // component with `base` (for absolute paths: only the root), or an empty
    // one on either side, is left unchanged. The result is not normalised again.
    CPath& RelativeTo(const CPath& base);

    // Both relative or both absolute, `parent` strictly shorter, and this
    // path begins with `parent` exactly (IsChildOf) or ignoring ASCII letter
    // case (NoCaseIsChildOf). Since normal paths end with '/', a/bc/ is not a
    // child of a/b/.
    bool IsChildOf(const CPath& parent) const;
    bool NoCaseIsChildOf(const CPath& parent) const;

    // The folder above: the empty path for the empty path and for a single
    // relative component; a root stays itself; /a/ gives /.
    CPath GetParent() const;
    // The last component without its separator (/ gives the empty name,
    // c:/ gives c:).
    HStr GetName() const;

    // A pointer into `text` at its last component with its separator (a/b/
    // gives b/, / gives /). Null gives null; a text without '/' gives itself.
    static const char* Last(const char* text);

    // / or a letter, ':' and '/' alone. The empty path and \\ are no roots.
    bool IsRoot() const;
    // False when the text begins with '/', with "\\", or (longer than 2
    // characters) with a letter, ':' and '/'; true otherwise (also for the
    // empty path; c:x and c:\x are relative).
    bool IsRelative() const { return IsRelative(mText.c_str()); }
    static bool IsRelative(const char* text);
    bool HasDrive() const;
    // The drive letter as written, or 0.
    char GetDrive() const;

    const HStr& GetText() const { return mText; }
    const char* c_str() const { return mText.c_str(); }
    unsigned int GetLength() const { return mText.GetLength(); }
    bool IsEmpty() const { return mText.GetLength() == 0; }

    friend bool operator==(const CPath& a, const CPath& b) { return a.mText == b.mText; }
    friend bool operator!=(const CPath& a, const CPath& b) { return a.mText != b.mText; }

private:
    HStr mText;
};

} // namespace qor::vyn::io
