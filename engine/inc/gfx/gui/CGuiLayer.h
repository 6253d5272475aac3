#pragma once
// One named layer of the GUI: an ordered list of GUI objects, index 0 drawn
// first. The layer holds one reference per entry; objects are compared by
// identity.
//
// An object sits on at most one layer: adding it here takes it off the layer
// it was on. Adding an object that is already on this layer reports false and
// adds no second entry, so no object is ever drawn twice by one layer.
// Emptying or destroying the layer clears the back-reference of every object
// it still held. Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/gui/CGuiObj.h"

namespace qor::gfx {

class CGui;

class CGuiLayer : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TObjRef = dtl::CRefPtr<CGuiObj>;

    CGuiLayer() = default;
    ~CGuiLayer() override;
    CGuiLayer(const CGuiLayer&) = delete;
    CGuiLayer& operator=(const CGuiLayer&) = delete;

    // Stores the GUI and the name; false when gui is null.
    [[nodiscard]] bool Init(CGui* gui, const HStr& name);
    // Empties the object list.
    void Done() { RemoveAllObjs(); }

    CGui* GetGui() const { return mGui; }
    const HStr& GetName() const { return mName; }

    std::uint32_t GetNumObject() const { return mObjects.size(); }
    // index must be below GetNumObject().
    const TObjRef& GetObjectByIdx(std::uint32_t index) const { return mObjects[index]; }
    // The first object named name, or null.
    CGuiObj* FindObject(const HStr& name) const;

    // Appends obj (taking it off any other layer first) and makes this its
    // layer. True when obj was on no layer before; false for null, for an
    // object that was on a layer (this one included) and when the list
    // cannot grow (the object is then on no layer).
    [[nodiscard]] bool AddObj(const TObjRef& obj);
    // Takes obj off this layer; false when obj is null or not on it.
    [[nodiscard]] bool RemoveObj(const TObjRef& obj);
    void RemoveAllObjs();

    // Reordering within this layer. Moving an entry that is already at the
    // requested end gives true without change; an object that is not on this
    // layer gives false and changes nothing.
    bool SendToBack(const TObjRef& obj);
    bool SendToTop(const TObjRef& obj);
    bool MoveDown(const TObjRef& obj);
    bool MoveUp(const TObjRef& obj);

    // Draws every enabled object in order into the current render target of
    // the graphics root's render interface. True when no enabled object
    // failed; every enabled object is drawn even after a failure.
    bool Render();
    // The same with what the frame hands its objects.
    bool Render(const TGuiDraw& draw);

private:
    // The GUI clears mGui when it dies before the layer.
    friend class CGui;

    // Index of obj's first entry, or the count when absent.
    std::uint32_t IndexOf(const CGuiObj* obj) const;
    // Removes every entry of obj; false when there was none.
    bool EraseAll(const CGuiObj* obj);
    // Puts obj at index (clamped to the count) and makes this its layer;
    // false when the list cannot grow.
    [[nodiscard]] bool InsertAt(std::uint32_t index, const TObjRef& obj);

    CGui* mGui = nullptr;
    HStr mName;
    dtl::svector<TObjRef> mObjects;
};

} // namespace qor::gfx
