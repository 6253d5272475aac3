#pragma once
// A direct copy of a plain subtree of a loaded resource: the block that the
// editable round trip (EditRes from the lock, then Binarize) would build,
// made straight from the loaded nodes without an editable tree between.
//
// Plain means: the locked node is a dictionary or plain array, and every
// node below it is a dictionary, a plain array, a single number, a text, an
// id or a null, with id keys and no key twice in one dictionary. Anything
// else (references, functions, file ids, typed or binary arrays, dictionaries
// the round trip would change) is left to the round trip, which knows its
// rules; CopyPlainSubtree then answers false and `out` is unchanged.

namespace qor::res {

class CRes;
class CResLock;

// On true `out` holds the copy (nodes in the binarizer's order, texts in
// node order, the used ids in the order the round trip meets them), byte for
// byte what the round trip gives.
[[nodiscard]] bool CopyPlainSubtree(const CResLock& lock, CRes& out);

} // namespace qor::res
