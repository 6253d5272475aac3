#pragma once
// Resource dumps: a resource tree as a compact text for people, for
// debugging and for handing a tree to a text channel. Not the text resource
// notation (res/parser): this form is never read back.
//
//   Dump(lock, &stream);        // the pieces of text, one Write each
//   Dump(editRes.GetRoot(), &stream);
//
// The text comes as pieces (one Write per piece) with nothing between them:
// no line terminators, no terminating zero. Callers that want one text
// append their own zero byte to the stream.
//
// Form (loaded data / editable cells):
//   dictionary   "[" pieces ".'key' value " ... "]"; a dictionary with one
//                plain pair stays on one piece: "[ .'key' value ]"
//   array        "[" elements "]"; an editable array of plain values is
//                inline: "[ 1 2 ]"
//   function     "( name args )"
//   binary array "[ bin(count,size) -> 0xfirstword]"
//   reference    ">[ path ]" (its target is not written again)
//   values       numbers: loaded unsigned "%+d", loaded int "%d", editable
//                unsigned "%d", editable int "%+d"; floats "%f"; strings
//                "\"text\""; ids "'text'"; file ids "@\"folder name.ext\"";
//                null "NULL"; each followed by one space.
// Unsigned values are written as signed 32-bit numbers.
//
// A line holds at most 511 characters (1023 for editable cells): a value
// that does not fit starts a new piece, and text that still does not fit is
// cut. Nothing is ever written past a buffer.
//
// The numbered-channel dumps walk and format but emit nothing: the channel
// number (at most 5) is kept for a sink that a derived writer may provide.
// One dump runs at a time per thread; the writers take no locks.

#include <cstdint>

#include "res/CRes.h"
#include "res/CResData.h"
#include "res/EditResRef.h"
#include "vyn/streams/Stream.h"

namespace qor::res {

class CResLock;
class CResRef;
class EditRes;

// The line buffer both writers share: text is gathered into one line and
// handed to WriteText as a finished piece.
template <unsigned LineSize> class TDumpLine {
public:
    static constexpr unsigned kLineSize = LineSize;

    TDumpLine() { mLine[0] = 0; }
    virtual ~TDumpLine() = default;
    // Receives one finished, zero-terminated piece. Discarded here.
    virtual void WriteText(const char* text);

protected:
    // Passes a non-empty line to WriteText and empties it.
    void Flush();
    // Appends formatted text to the line (cut at the end of the buffer).
    void Dump(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, then passes the formatted text to WriteText as a piece of its own.
    void Out(const char* format, ...) __attribute__((format(printf, 2, 3)));

    char mLine[LineSize];
    std::int32_t mLength = 0;
};

// Writer over loaded nodes.
class TEnum : public CRes::IEnumerate, public TDumpLine<512> {
public:
    static constexpr unsigned kMaxChannel = 5;

    // `res` resolves ids, texts, file ids, functions and array contents of
    // the walked nodes; the channel is cut to kMaxChannel.
    TEnum(const CRes* res, unsigned channel);
    ~TEnum() override;

    int OnOpen(const CResData& node) override;
    int OnDictOpen(const CResData& node) override;
    int OnDictClose(const CResData& node) override;
    int OnArrayOpen(const CResData& node) override;
    int OnArrayClose(const CResData& node) override;
    // Writes the path to the target and answers 0: the target is not walked.
    int OnRefOpen(const CResData& node) override;
    int OnRefClose(const CResData& node) override;
    int OnFnOpen(const CResData& node) override;
    int OnFnClose(const CResData& node) override;
    int OnKey(const CResData& node) override;
    int OnVal(const CResData& node) override;
    int OnClose() override;

    unsigned GetChannel() const { return mChannel; }

protected:
    using TDumpLine::Dump;
    // Appends the value text of `node`, flushing first when it would not fit.
    void Dump(const CResData& node);
    // Writes the value text of `node` into `out` (size `size`, cut to fit).
    void FormatValue(const CResData& node, char* out, unsigned size) const;
    // Appends the steps from the dump root (or the first node) down to `target`.
    void DumpPath(const CResData* target);

    const CRes* mRes;
    unsigned mChannel;
    bool mKeyBreak = true;
    const CResData* mDumpRoot = nullptr;
};

// Writer over loaded nodes into an output stream.
class TEnumText : public TEnum {
public:
    TEnumText(const CRes* res, vyn::IOutputStream* stream) : TEnum(res, kMaxChannel), mStream(stream) {}
    ~TEnumText() override;
    // Writes the characters of `text` (no zero, no line end) to the stream.
    void WriteText(const char* text) override;

private:
    vyn::IOutputStream* mStream;
};

// Writer over editable cells.
class TEditEnum : public EditResRef::IEnumerate, public TDumpLine<1024> {
public:
    static constexpr unsigned kMaxChannel = 5;

    explicit TEditEnum(unsigned channel);
    ~TEditEnum() override;

    bool OnOpen(const EditResRef& cell) override;
    bool OnDictOpen(const EditResRef& cell) override;
    bool OnDictClose(const EditResRef& cell) override;
    bool OnArrayOpen(const EditResRef& cell) override;
    bool OnArrayClose(const EditResRef& cell) override;
    // Answers false: the reference's path cells are not walked.
    bool OnRefOpen(const EditResRef& cell) override;
    // Writes the path to the target; false (ending the dump) when the path
    // does not lead back to the resource's root or the dump root.
    bool OnRefClose(const EditResRef& cell) override;
    bool OnKey(const EditResRef& cell) override;
    bool OnVal(const EditResRef& cell) override;
    bool OnFnOpen(const EditResRef& cell) override;
    bool OnFnClose(const EditResRef& cell) override;
    bool OnClose() override;
    // Indentation hooks around the contents of multi-piece containers; no
    // indentation here.
    virtual void AddIndent();
    virtual void RemoveIndent();

    unsigned GetChannel() const { return mChannel; }

protected:
    using TDumpLine::Dump;
    void Dump(const EditResRef& cell);
    void FormatValue(const EditRes& res, const TEditCell& cell, char* out, unsigned size) const;

    unsigned mChannel;
    bool mKeyBreak = true;
    EditResRef mDumpRoot;
};

// Writer over editable cells into an output stream.
class TEditEnumText : public TEditEnum {
public:
    explicit TEditEnumText(vyn::IOutputStream* stream) : TEditEnum(kMaxChannel), mStream(stream) {}
    ~TEditEnumText() override;
    void WriteText(const char* text) override;

private:
    vyn::IOutputStream* mStream;
};

// The dump entry points (overloads, so that a derived resource or an
// editable resource passed by handle finds its writer). Nothing happens (no
// callback, no text) for a reference without a resource or data, a resource
// without context or nodes, an empty lock, a handle on no editable resource,
// an editable resource without cells, or a null stream.
void Dump(const CResRef& ref, unsigned channel);
void Dump(const CRes& res, unsigned channel);
void Dump(const CResLock& lock, unsigned channel);
void Dump(const CResLock& lock, vyn::IOutputStream* stream);
void Dump(const EditResRef& ref, vyn::IOutputStream* stream);
void Dump(const EditResRef& ref, unsigned channel);
void Dump(const EditRes& res, unsigned channel);

} // namespace qor::res
