#pragma once
// The animation manager: turns a resource file id into a loaded resource
// through the resource manager's binary document factory, so that one file
// yields one resource that every caller shares.
//
// GetAnim gives the file as an engine animation (anm/CAnimRes.h); GetDesc
// gives the same kind of file as a plain binary document, which is how head
// files are read. The two are distinct resources even for the same file.
//
// Main thread only.

#include "dtl/refcount.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace qor::res {
class CResManager;
}

namespace qor::anm {

class IAnimParts;

class CManager : public dtl::CRefCount {
public:
    // `resManager` is not owned; its binary document factory must be added
    // before the first request. The animations it loads are handed `parts`,
    // the parts of the module that makes the manager.
    CManager(res::CResManager* resManager, IAnimParts& parts) : mResManager(resManager), mParts(parts) {}
    ~CManager() override;

    // A reference (one reference count, the caller's to drop) to the root of
    // the animation loaded from `file`. The same resource is answered while
    // it stays loaded; an animation found without valid data is loaded and
    // parsed again. Null for an id whose folder, name and extension are all
    // empty, without a resource manager or binary document factory, or when
    // the file cannot be read (the resource then stays registered and is
    // retried by the next request). A file that reads but does not parse is
    // answered as an invalid (empty) animation.
    res::CResRef GetAnim(const resFileId& file);
    // The same for the file as a plain binary document; a document found
    // without data is loaded again.
    res::CResRef GetDesc(const resFileId& file);

    res::CResManager* GetResManager() const { return mResManager; }

    res::CResManager* mResManager;

private:
    IAnimParts& mParts;
};

} // namespace qor::anm
