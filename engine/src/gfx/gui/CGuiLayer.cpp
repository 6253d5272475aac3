/*
 * Keeps the GUI objects of one layer in a list whose order is the drawing order: entry 0 is drawn
 * first and the last entry ends up on top. The list holds references, and a listed object points
 * back to its layer through mLayer, so adding and removing must change both together. Reordering
 * takes an object out and puts it back through InsertAt, which sets the back pointer again.
 */
#include "gfx/gui/CGuiLayer.h"

#include "gal/RenderAPI.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/gui/CGui.h"

namespace qor::gfx {

CGuiLayer::~CGuiLayer()
{
    // Objects that others still hold outlive the layer, so their mLayer has to be cleared here.
    RemoveAllObjs();
    mName = HStr();
}

bool CGuiLayer::Init(CGui* gui, const HStr& name)
{
    // A null gui is stored too and gives false; Render() then draws with a null target.
    mGui = gui;
    mName = name;
    return gui != nullptr;
}

CGuiObj* CGuiLayer::FindObject(const HStr& name) const
{
    for (std::uint32_t i = 0; i < mObjects.size(); ++i)
        if (mObjects[i]->GetName() == name) return mObjects[i].get();
    return nullptr;
}

std::uint32_t CGuiLayer::IndexOf(const CGuiObj* obj) const
{
    // An object that is not listed gives mObjects.size(), which callers must test for before using
    // the index.
    std::uint32_t i = 0;
    while (i < mObjects.size() && mObjects[i].get() != obj) ++i;
    return i;
}

bool CGuiLayer::EraseAll(const CGuiObj* obj)
{
    bool found = false;
    // Counting down keeps the indices still to be visited valid after an erase.
    for (std::uint32_t i = mObjects.size(); i-- > 0;) {
        if (mObjects[i].get() == obj) {
            mObjects.erase(mObjects.begin() + i);
            found = true;
        }
    }
    return found;
}

bool CGuiLayer::InsertAt(std::uint32_t index, const TObjRef& obj)
{
    if (index > mObjects.size()) index = mObjects.size();
    if (!mObjects.insert(mObjects.begin() + index, obj)) {
        // Reordering has already taken the object out of the list, so after a failed insert it
        // must not go on naming this layer.
        obj->mLayer = nullptr;
        return false;
    }
    obj->mLayer = this;
    return true;
}

bool CGuiLayer::AddObj(const TObjRef& obj)
{
    if (!obj) return false;
    const TObjRef keep = obj; // obj may name an entry of a list changed below
    CGuiLayer* previous = keep->mLayer;
    if (previous == this) return false;
    if (previous) (void)previous->RemoveObj(keep);
    // True only for an object that had no layer before: one taken from another layer is inserted
    // here, yet the result is false.
    return InsertAt(mObjects.size(), keep) && previous == nullptr;
}

bool CGuiLayer::RemoveObj(const TObjRef& obj)
{
    if (!obj || obj->mLayer != this) return false;
    const TObjRef keep = obj;
    if (!EraseAll(keep.get())) return false;
    keep->mLayer = nullptr;
    return true;
}

void CGuiLayer::RemoveAllObjs()
{
    // Take the list out first so that an object's destructor finds it empty.
    dtl::svector<TObjRef> objects;
    (void)objects.move_from(mObjects);
    for (std::uint32_t i = 0; i < objects.size(); ++i)
        if (objects[i]->mLayer == this) objects[i]->mLayer = nullptr;
    objects.clear();
}

bool CGuiLayer::SendToBack(const TObjRef& obj)
{
    if (!obj) return false;
    if (!mObjects.empty() && mObjects.front() == obj) return true;
    const TObjRef keep = obj;
    return RemoveObj(keep) && InsertAt(0, keep);
}

bool CGuiLayer::SendToTop(const TObjRef& obj)
{
    if (!obj) return false;
    if (!mObjects.empty() && mObjects.back() == obj) return true;
    const TObjRef keep = obj;
    return RemoveObj(keep) && InsertAt(mObjects.size(), keep);
}

bool CGuiLayer::MoveDown(const TObjRef& obj)
{
    if (!obj || mObjects.empty()) return false;
    if (mObjects.front() == obj) return true;
    const TObjRef keep = obj;
    const std::uint32_t i = IndexOf(keep.get());
    if (i == mObjects.size() || keep->mLayer != this) return false;
    mObjects.erase(mObjects.begin() + i);
    // i is at least 1, as the front entry returned above. With A, B, C, moving B erases index 1
    // and inserts at 0: B, A, C.
    return InsertAt(i - 1, keep);
}

bool CGuiLayer::MoveUp(const TObjRef& obj)
{
    if (!obj || mObjects.empty()) return false;
    if (mObjects.back() == obj) return true;
    const TObjRef keep = obj;
    const std::uint32_t i = IndexOf(keep.get());
    if (i == mObjects.size() || keep->mLayer != this) return false;
    mObjects.erase(mObjects.begin() + i);
    // With A, B, C, moving B erases index 1, which shifts C to 1, and inserts at 2: A, C, B.
    return InsertAt(i + 1, keep);
}

bool CGuiLayer::Render()
{
    // Taken anew on every call: the frame's main target, which the render
    // interface may have replaced since the last frame (context loss).
    IGraphicsRoot* api = mGui ? mGui->GetAPI() : nullptr;
    gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    TGuiDraw draw;
    draw.mTarget = render ? render->GetRenderTarget() : nullptr;
    return Render(draw);
}

bool CGuiLayer::Render(const TGuiDraw& draw)
{
    bool ok = true;
    // The size is read afresh and each object held while it draws: drawing
    // may add or remove objects.
    for (std::uint32_t i = 0; i < mObjects.size(); ++i) {
        const TObjRef obj = mObjects[i];
        if (!obj->IsEnabled()) continue;
        // A failed draw does not stop the objects above it; it only turns the result false.
        if (!obj->Draw(draw)) ok = false;
    }
    return ok;
}

} // namespace qor::gfx
