#pragma once
// Output of a debug command kept as a list of typed lines, and its resource
// form, so that the output can travel in a network message and be rebuilt on
// the other side.
//
//   CTextWriter out;
//   out.Init();
//   out.WriteTitle("Commands");
//   out.WriteNormal("%s: %d", name, value);
//   res::CUnmanagedRes msg;
//   out.Save(&msg);                    // { .Lines [ { .Type "Tittle" .Text "Commands" } ... ] }
//
// Resource form: a dictionary whose key "Lines" holds an array with one
// dictionary per line, each with the strings "Type" (the kind's name,
// "Normal", "Tittle" or "Error") and "Text". The title kind is spelled
// "Tittle" in stored documents; the receiving side matches that spelling.
//
// Slots. Lines live in slots that are never given back while the writer
// lives: after Reset or Clear the next lines reuse the slots and their text
// buffers from the first one on, and a buffer is only replaced when a line
// needs more room. Buffers come from the runtime allocator (category 2); a
// line whose buffer cannot be had is dropped, never written through null.
//
// Main thread only.

#include <cstdarg>
#include <cstdint>

#include "dtl/vector.h"

namespace qor::res {
class CRes;
class CResLock;
class EditRes;
} // namespace qor::res

namespace qor::vyn {

class CTextWriter {
public:
    // Longest line a Write call keeps; longer formatted text is cut to it.
    static constexpr unsigned int kMaxLineLength = 2047;

    struct TLineInfo {
        enum ELineType : std::int32_t {
            eNone = 0,   // an empty slot
            eNormal = 1, // WriteNormal
            eTittle = 2, // WriteTitle
            eError = 3,  // WriteError
        };

        TLineInfo() = default;
        // Slots are copied only when the slot vector is copied: the copy gets
        // its own buffer (none when the allocator has no room for it).
        TLineInfo(const TLineInfo& other);
        TLineInfo& operator=(const TLineInfo&) = delete;
        ~TLineInfo();

        // The kind's name; "None" for a value outside the table.
        static const char* ELineTypeToStr(ELineType type);
        // The kind whose name equals `text` exactly (letter case counts);
        // eNone for any other text and for null.
        static ELineType StrToELineType(const char* text);

        static const char* const sLineStrs[4];

        ELineType mType = eNone;
        char* mText = nullptr;      // zero-terminated, owned; null until first used
        unsigned int mCapacity = 0; // bytes in mText, terminator included
    };

    CTextWriter() = default;
    ~CTextWriter() = default;
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // Ends the writer if it was initialised, then marks it initialised with
    // no lines (slots keep their contents). Always true.
    [[nodiscard]] bool Init();
    // Init(), then Load(lock). Always true.
    [[nodiscard]] bool Init(const res::CResLock& lock);
    // Clears the initialised flag.
    void End();
    bool IsInitialized() const { return mInitialized; }

    // No lines; the slots beyond keep their old kinds and texts but are no
    // longer part of the output.
    void Clear();
    // Every slot becomes empty (kind eNone, empty text); no lines.
    void Reset();

    // The slot for the next line, with room for `length` characters and a
    // terminator, and the line count one higher. Null, with nothing changed,
    // when the slot or its buffer cannot be had. The slot's kind and text are
    // the caller's to set.
    [[nodiscard]] TLineInfo* AddLine(int length);

    // Formats a line (printf conventions) and appends it with its kind. An
    // empty result adds nothing; a result longer than kMaxLineLength is cut.
    void WriteNormal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteTitle(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Adds the pair "Lines" -> the current lines (in order) to the root
    // dictionary of `res` (made an empty dictionary when it has no cells).
    // False for a null `res` or when a cell could not be made.
    [[nodiscard]] bool Save(res::EditRes* res) const;
    // The same tree in a fresh editable resource, binarized into `*res`.
    // False for a null `res`, or when either step fails (`*res` is then
    // left as the binarizer leaves it on failure).
    [[nodiscard]] bool Save(res::CRes* res) const;
    // Appends the lines stored under "Lines" of the locked dictionary node.
    // A missing or mistyped "Lines" adds nothing; a line whose "Text" is not a
    // string gets the empty text, one whose "Type" is not a known kind name
    // gets eNone (and is left out of the next Save). Always true; a line
    // whose buffer cannot be had is skipped.
    [[nodiscard]] bool Load(const res::CResLock& lock);

    // The current lines: slots [0, GetLineCount()).
    int GetLineCount() const { return mLineCount; }
    const TLineInfo& GetLine(int index) const { return mLines[static_cast<std::uint32_t>(index)]; }
    // Slots held, including those beyond the current lines.
    std::uint32_t GetSlotCount() const { return mLines.size(); }

private:
    void Write(TLineInfo::ELineType type, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    bool mInitialized = false;
    int mLineCount = 0;
    dtl::svector<TLineInfo> mLines;
};

} // namespace qor::vyn
