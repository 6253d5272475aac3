#pragma once
// An editable document for writing one community request or answer, taken
// from a tree kept per thread and emptied again when the scratch goes: the
// writers of the community layer and its back ends build one document after
// another, and a kept tree keeps its pages and tables instead of taking them
// from the allocator for every document. A scratch made while another one is
// alive on the same thread gets a tree of its own.
//
//   qor::com::TScratchDocument doc;
//   qor::res::EditResRef root = doc->GetRoot();
//   ... write, then doc->Binarize(out);

#include "res/EditRes.h"

namespace qor::com {

class TScratchDocument {
public:
    TScratchDocument();
    ~TScratchDocument();
    TScratchDocument(const TScratchDocument&) = delete;
    TScratchDocument& operator=(const TScratchDocument&) = delete;

    // False only when a tree of its own could not be had.
    bool IsOk() const { return mDoc != nullptr; }
    res::EditRes* operator->() const { return mDoc; }
    res::EditRes& operator*() const { return *mDoc; }

private:
    res::EditRes* mDoc = nullptr;
    bool mOwn = false;
};

} // namespace qor::com
