#pragma once
// The base of the renderable parts of scene objects. A visual is reference
// counted; its last release hands it back to the factory that built it,
// through the manager that created it.

#include "dtl/refcount.h"
#include "vyn/strings/HashString.h"

namespace qor::gfx {

class CManager;

class CVisual : public dtl::CRefCount {
public:
    explicit CVisual(CManager* manager) : mManager(manager) {}
    ~CVisual() override = default;

    // Back to the factory of its type; freed directly without a manager.
    void DeleteMe() override;
    // The factory type name it was built as ("visStd", ...).
    virtual const vyn::HashString<vyn::CHStrMgrNS>& GetType() const = 0;
    CManager* GetManager() const { return mManager; }
    // Told when a material's values changed, so it refreshes before drawing.
    virtual void SetDirty() { mDirty = true; }
    bool IsDirty() const { return mDirty; }

protected:
    CManager* mManager;
    bool mDirty = false;
};

} // namespace qor::gfx
