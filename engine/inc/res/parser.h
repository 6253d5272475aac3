#pragma once
// Text resource documents: the parser that reads the notation into an
// editable resource, and the writer that turns an editable tree or a locked
// node back into that notation.
//
// A document holds one value, as a rule a dictionary:
//
//   {
//       .name 'any text'          // ids, plain or between single quotes
//       .count 42                 // unsigned; +42 and -42 are ints; 1.5 and 3. floats
//       .mask 0x2A
//       .title "a \"string\""     // backslash takes the next byte as it is
//       .file @"data/gui/main.list"
//       .list [ 1 2 3 ]           // values separated by white space only
//       .words < 1 2 3 >          // typed arrays: < +1 -2 > ints, < 1.0 2.5 > floats
//       .raw [!4 00010203 0a0b0c0d ]
//       .test (add 1 2)           // a function and its arguments
//       .back >[ list 2 ]         // a reference: path from the root
//       .none NULL
//   }
//
// Nothing is logged. Failures are the false results below; a caller that
// wants to say where a document went wrong passes a TTextError.

#include <cstdint>

#include "res/EditRes.h"
#include "res/ResImage.h"

namespace qor::vyn {
class IInputStream;
class IOutputStream;
} // namespace qor::vyn

namespace qor::res {

class CRes;
class CResLock;

// Where a parse failed: the line (from 1) and the byte column (from 1) of
// the place that could not be read, and a short static text saying why.
// A parse that succeeded leaves line 0 and a null reason.
struct TTextError {
    std::uint32_t mLine = 0;
    std::uint32_t mColumn = 0;
    const char* mReason = nullptr;
};

class CTextParser {
public:
    // Deepest nesting of containers, functions and reference paths that a
    // document may have; deeper text is an error rather than a risk to the
    // stack. The same bound as a binary document's: kMaxDepth containers
    // around a value make a path of kMaxResDepth nodes, so the text of any
    // binary document reads back.
    static constexpr unsigned int kMaxDepth = kMaxResDepth - 1;

    // Parses one value from `stream` (not owned) into the root of `res`
    // (made an empty dictionary first when `res` has none). Text after the
    // first value is not read. False for a null or empty stream and for text
    // that is not a value; `res` then holds whatever cells were made before
    // the failure, and the caller discards it. `error`, when given, receives
    // the place of the failure.
    [[nodiscard]] static bool Load(vyn::IInputStream* stream, EditRes& res, TTextError* error = nullptr);

    // As Load, with every key, value and element cell made and set through
    // the resource's general operations one step at a time, and numbers and
    // names met before read by the general readers rather than in one pass
    // over the buffered text: the same tree, cell for cell, and the same
    // answers, only slower. The reference that the parser's shortcuts are
    // checked against.
    [[nodiscard]] static bool LoadPlain(vyn::IInputStream* stream, EditRes& res, TTextError* error = nullptr);

    // As above into a temporary editable resource, which is then binarized
    // into `res`. True only when both succeed.
    [[nodiscard]] static bool Load(vyn::IInputStream* stream, CRes& res, TTextError* error = nullptr);

    // Writes the tree below `ref` to `stream` (not owned) in the notation
    // above, with "\r\n" line ends and four spaces of indent per level.
    // False when `ref` is empty, when a write comes short, or when a cell has
    // no text that reads back as the same cell: a float that is not finite,
    // a dictionary key that is neither an id nor an unsigned number, an id
    // holding a single quote, a string holding a zero byte, a binary array
    // whose element size is over 127, or a reference without a path or whose
    // target cannot be reached by keys and positions from `ref`. The stream
    // then holds the text written so far.
    [[nodiscard]] static bool Save(vyn::IOutputStream* stream, const EditResRef& ref);

    // Writes a locked node and everything below it, through a temporary
    // editable copy. False for a lock without resource or node.
    [[nodiscard]] static bool Save(vyn::IOutputStream* stream, const CResLock& lock);

    // "name:line:column: reason" (or "line:column: reason" without a name)
    // into `buffer`, always zero-terminated within `size`; answers the length
    // the whole text has, as a formatted print does.
    static int FormatError(char* buffer, unsigned int size, const char* name, const TTextError& error);
};

// A new detached cell holding the one value parsed from the zero-terminated
// `text` (null: the empty text); the cell is null when the text is not a
// value. Cells made before a failure stay in the resource, detached.
template <> EditResRef EditRes::Create<const char*>(const char* const& text);

} // namespace qor::res
