// Scratch documents for the community's writers (com/ScratchDocument.h).
#include "com/ScratchDocument.h"

#include "vyn/mem/memory.h"

namespace qor::com {

namespace {

thread_local bool tKeptBusy = false;

// A tree that grew unusually large gives its room back.
constexpr std::uint32_t kKeptCells = 4096;

} // namespace

TScratchDocument::TScratchDocument()
{
    thread_local res::EditRes tKept;
    if (!tKeptBusy) {
        tKeptBusy = true;
        mDoc = &tKept;
        return;
    }
    mDoc = vyn::mem::New<res::EditRes>();
    mOwn = true;
}

TScratchDocument::~TScratchDocument()
{
    if (mOwn) {
        vyn::mem::Delete(mDoc);
        return;
    }
    if (!mDoc) return;
    // Names held by the tree's id table are given back now.
    mDoc->Clear(mDoc->GetCellCount() > kKeptCells);
    tKeptBusy = false;
}

} // namespace qor::com
