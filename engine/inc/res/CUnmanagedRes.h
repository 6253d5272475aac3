#pragma once
// A loaded resource held by value, outside the resource manager: it owns its
// data block and its context, is copied deep, compared byte for byte and
// read through locks and references like every other resource.
//
//   CUnmanagedRes params(lock);          // a compact copy of the locked subtree
//   CUnmanagedRes copy = params;         // deep copy
//   if (copy == params) ...              // same context, same bytes
//   LoadRes(stream, payload);            // res/util_io.h fills an empty one
//
// The owner keeps the resource alive while locks or references on it exist.
// Operations that would replace or free the data block (assignment, Swap,
// FreeMem, Clear, Parse) are refused while locks on it are live, because
// those locks point into the block. A context shared with another resource
// (after Parse) is never emptied under that resource: this resource takes a
// context of its own first.
//
// Manager operations (Collect, Register, Save) have no meaning here: each
// raises the failed check "This method can't be called" and answers false.

#include "res/CRes.h"

namespace qor::res {

class CResLock;

class CUnmanagedRes : public CRes {
public:
    // The empty resource that loading and binarizing fill.
    CUnmanagedRes();
    // A compact, self-contained copy of the locked node and everything below
    // it, with a context holding only the names that subtree uses. An empty
    // lock gives the binarizer's result for an empty editable resource.
    explicit CUnmanagedRes(const CResLock& lock);
    // Deep copies; a source without context or nodes gives an empty resource,
    // and so does a copy that fails (CopyFrom says when it does).
    CUnmanagedRes(const CUnmanagedRes& other);
    explicit CUnmanagedRes(const CRes& other);
    // Takes `other`'s data without copying, leaving `other` empty; a source
    // with live locks keeps its data (they point into it) and is copied.
    CUnmanagedRes(CUnmanagedRes&& other) noexcept;
    // Frees the block and gives back the context count (the last holder
    // deletes the context).
    ~CUnmanagedRes() override;

    // Deep copy of any resource's data (see CopyFrom); a copy that fails
    // leaves this resource as it was, which only CopyFrom reports.
    CUnmanagedRes& operator=(const CUnmanagedRes& other);
    CUnmanagedRes& operator=(const CRes& other);
    // Takes `other`'s data as the move constructor does and frees what this
    // resource held; while locks on either are live it is a copy.
    CUnmanagedRes& operator=(CUnmanagedRes&& other) noexcept;

    // Makes this resource an independent copy of `src`: its own block (the
    // five parts copied from where `src` holds them) and a context with
    // `src`'s entries in the same order, so the copied nodes keep their
    // meaning. An unmanaged source's context is shared by count (contexts
    // that resources hold never change); from any other source a context
    // only this resource holds is reused (emptied and refilled) and a shared
    // one is left to its other holders. A source without
    // context or nodes empties this resource. False, with this resource
    // unchanged, while locks on it are live, when the copy does not pass the
    // block check (a source whose binary data was released, with nodes that
    // still name array contents or texts), or when memory runs out.
    // Copying a resource onto itself does nothing and answers true.
    [[nodiscard]] bool CopyFrom(const CRes& src);

    // Same data: both without context, or equal contexts (a context without
    // entries counts as none), equal counts, and byte-identical nodes, data
    // area and string area. Any resource may be the other side; a different
    // node order or context order makes two equal trees unequal.
    bool operator==(const CRes& other) const;
    bool operator!=(const CRes& other) const { return !(*this == other); }
    // The same between two unmanaged resources (one exact match, so the
    // base's comparison is never a candidate).
    bool operator==(const CUnmanagedRes& other) const { return *this == static_cast<const CRes&>(other); }
    bool operator!=(const CUnmanagedRes& other) const { return !(*this == other); }

    // Makes this resource the subtree at node `index` of `whole` without
    // copying it, when that subtree fills the end of `whole`'s node table:
    // the nodes from `index` on are exactly the node and everything below
    // it, each of their links stays among them, and none is a reference.
    // `whole`'s block and context then become this resource's, read from
    // `index` on (the nodes before it are left unread in the block), and
    // `whole` is left empty; the old data of this resource is freed. Such a
    // subtree is an image that passes ValidateResImage, as `whole`'s did.
    // Values read through locks are the ones a copy (the constructor from a
    // lock) would give; the names, texts and array contents of the rest of
    // `whole` stay in the context and areas. False, with both unchanged,
    // for any other subtree, an index past the table, a `whole` without
    // data, or live locks on either: the caller then copies.
    [[nodiscard]] bool TakeSubtree(CUnmanagedRes& whole, std::uint32_t index);

    // Exchanges the data (context, block, counts, owner, type id) of two
    // unmanaged resources; their reference and lock counts stay. Refused
    // (false, nothing changed) while either has live locks.
    [[nodiscard]] static bool Swap(CUnmanagedRes& a, CUnmanagedRes& b);

    // Frees the block and gives back the context; the resource is empty.
    // False, with nothing changed, while locks are live.
    [[nodiscard]] bool FreeMem();
    // Frees the block and empties the context but keeps a context object
    // (a fresh one when the old one is shared). False while locks are live.
    [[nodiscard]] bool Clear();

    // Manager operations: refused with the failed check, false.
    bool Collect() override;
    bool Register() override;
    [[nodiscard]] bool Save() override;
    // Takes over a factory's raw resource's data without copying (the block
    // becomes this resource's to free; the raw resource never frees it).
    // Any other source may free its own block, so its data is copied
    // (CopyFrom). Keeps the reference and lock counts and the owner. `arg`
    // is not used. False while locks on this resource are live.
    [[nodiscard]] bool Parse(const CRes& src, const dtl::any_ptr& arg) override;
    bool Update() override { return true; }

private:
    // Empties the context in place when only this resource holds it, else
    // swaps it for a fresh empty one (null when none can be had).
    void OwnEmptyContext();
};

} // namespace qor::res
