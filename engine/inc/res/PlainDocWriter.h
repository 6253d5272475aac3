#pragma once
// A direct writer of small plain documents: the binary resource that an
// editable tree built with the same calls and then binarized would give,
// byte for byte, made without the tree. For the messages and parameter
// documents written many times a second, where the editable tree's cells,
// tables and planning pass cost several times the document itself.
//
// The root is an open dictionary. In a dictionary every value follows its
// Key; in an array values follow one another. OpenDict and OpenArray start a
// container as the next value, Close ends the innermost one. Names are given
// context indices in the order the calls first meet them (a key before its
// value, a subtree's names in its depth-first order), texts end at their
// first zero byte, and nodes, texts and names are laid out as the binarizer
// lays out the same tree (res/CBinarizeCollector.h).
//
// Subtree copies a loaded plain subtree as the next value: the node below
// the lock must be a dictionary or plain array, and every node below it a
// dictionary (id keys, none twice), a plain array, a single number, a text,
// an id or a null. Anything else is left to the editable tree.
//
// The writer keeps pointers to texts, not copies: every text handed to it
// (and the resource below a Subtree's lock) must stay alive until Finish.
// Names are copied.
//
// A call out of place (a value where a key is due, a Close with nothing
// open), a key met twice in one dictionary (the editable tree would leave
// that pair out), a subtree that is not plain, a document past the bounds
// below or memory running out make the writer failed: Finish then answers
// false and leaves `out` unchanged, and the caller writes the document the
// editable way.
//
//   qor::res::CPlainDocWriter w;
//   w.Key(HStrNS("Id")); w.Int(7);
//   w.Key(HStrNS("Params")); w.Subtree(qor::res::CResLock(&params));
//   if (!w.Finish(out)) ... // write it through an EditRes instead

#include <cstdint>
#include <new>

#include "dtl/vector.h"
#include "res/CRes.h"
#include "res/CResLock.h"

namespace qor::vyn {
class CDynamicMemOutputStream;
}

namespace qor::res {

struct TPlainImage;

class CPlainDocWriter {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // Bounds of the direct path; a larger document takes the editable one.
    static constexpr std::uint32_t kMaxItems = 4096;
    static constexpr std::uint32_t kMaxNames = 128;
    static constexpr std::uint32_t kMaxDepth = 64;

    CPlainDocWriter();
    ~CPlainDocWriter();
    CPlainDocWriter(const CPlainDocWriter&) = delete;
    CPlainDocWriter& operator=(const CPlainDocWriter&) = delete;

    void Key(const HStrNS& key);
    void Int(int value);
    void Unsigned(unsigned value);
    void Float(float value);
    void Id(const HStrNS& id);
    void Text(const char* text, std::uint32_t length);
    void Null();
    void OpenDict();
    void OpenArray();
    void Close();
    void Subtree(const CResLock& lock);

    bool IsFailed() const { return mFailed; }
    // Builds the document into `out` (replacing what it held). False, with
    // `out` unchanged, when the writer failed, a container is still open
    // besides the root, or `out` refuses the data (live locks).
    [[nodiscard]] bool Finish(CRes& out);
    // Appends to `out` the saved form of the document Finish would build:
    // the bytes SaveResToMemory appends for that resource, without the
    // resource (its block, context and names) being made and dropped again.
    // False when the writer failed or a container besides the root is still
    // open, with `out` unchanged; false too when memory runs out, and `out`
    // may then hold part of the document past its old size.
    [[nodiscard]] bool Save(vyn::CDynamicMemOutputStream& out);

private:
    struct TItem {
        std::uint32_t mType;  // EType
        std::uint32_t mCount; // children of a container, length of a text
        std::uint32_t mValue; // number bits, name index
        std::uint32_t mFirst; // first child of a container
        std::uint32_t mLast;  // last child of a container
        std::uint32_t mNext;  // next sibling
        std::uint32_t mLink;  // node of a container's first child, once laid out
        const char* mText;    // a text's characters (the caller's)
    };
    // The lists of one document, kept per thread between documents so that
    // a writer seldom allocates (see the constructor).
    struct TLists {
        dtl::vector<TItem> mItems;
        dtl::vector<std::uint32_t> mOpen; // the open containers, innermost last
        // The names met so far, made in place: none outlives its writer.
        alignas(HStrNS) unsigned char mNameRoom[kMaxNames * sizeof(HStrNS)];
        std::uint32_t mNameCount = 0;
        dtl::vector<std::uint32_t> mOrder; // items in node order
        dtl::vector<std::uint32_t> mPending;
        std::uint32_t mTexts = 0;     // text items
        std::uint64_t mTextBytes = 0; // their characters and zeros
        bool mNested = false;         // a container below the root
    };

    std::uint32_t Add(std::uint32_t type, std::uint32_t count, std::uint32_t value, const char* text = nullptr);
    bool Layout(TResCounts& counts);
    void Fill(TPlainImage& image) const;
    bool ValueDue();
    std::uint32_t Name(const HStrNS& id);
    HStrNS* Names() const { return std::launder(reinterpret_cast<HStrNS*>(mLists->mNameRoom)); }
    void ReleaseNames();
    bool CopyNode(const CRes& res, const CResData& node, std::uint32_t depth);

    TLists* mLists = nullptr;
    bool mOwnLists = false;
    bool mValueDue = false; // the innermost open dictionary has a key waiting for its value
    bool mFailed = false;
};

} // namespace qor::res
