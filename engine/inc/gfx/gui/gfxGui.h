#pragma once
// The public handles on the GUI and its layers. They forward to CGui and
// CGuiLayer; on an empty handle every operation answers false, 0, an empty
// handle or the empty name and changes nothing. An empty object or layer
// argument gives false.

#include <cstdint>

#include "gfx/api/gfxHandle.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "gfx/gui/CGuiSceneDrawObj.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGuiObj.h"

namespace qor {

class gfxAPI;
class gfxGui;

class gfxGuiLayer : public gfxHandle<gfx::CGuiLayer> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxGuiLayer() = default;
    explicit gfxGuiLayer(gfx::CGuiLayer* layer) : gfxHandle(layer) {}

    gfxGui GetGui() const;
    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    std::uint32_t GetNumObject() const { return mObject ? mObject->GetNumObject() : 0u; }
    // Empty when index is not below the count.
    gfxGuiObj GetObjectByIdx(std::uint32_t index) const;
    gfxGuiObj FindObject(const HashString& name) const
    {
        return gfxGuiObj(mObject ? mObject->FindObject(name) : nullptr);
    }

    [[nodiscard]] bool AddObj(const gfxGuiObj& obj) const { return mObject && mObject->AddObj(obj.Get()); }
    [[nodiscard]] bool RemoveObj(const gfxGuiObj& obj) const { return mObject && mObject->RemoveObj(obj.Get()); }
    void RemoveAllObjs() const
    {
        if (mObject) mObject->RemoveAllObjs();
    }
    bool SendToBack(const gfxGuiObj& obj) const { return mObject && mObject->SendToBack(obj.Get()); }
    bool SendToTop(const gfxGuiObj& obj) const { return mObject && mObject->SendToTop(obj.Get()); }
    bool MoveDown(const gfxGuiObj& obj) const { return mObject && mObject->MoveDown(obj.Get()); }
    bool MoveUp(const gfxGuiObj& obj) const { return mObject && mObject->MoveUp(obj.Get()); }

    // The owning GUI's reordering applied to this layer.
    bool SendThisToTop() const;
    bool SendThisToBack() const;
    bool MoveThisUp() const;
    bool MoveThisDown() const;
};

class gfxGui : public gfxHandle<gfx::CGui> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxGui() = default;
    explicit gfxGui(gfx::CGui* gui) : gfxHandle(gui) {}

    gfxAPI GetAPI() const;
    std::uint32_t GetNumLayers() const { return mObject ? mObject->GetNumLayers() : 0u; }
    // An existing layer of that name is returned when reuse is set and
    // refused (empty) otherwise; a missing one is created on top.
    gfxGuiLayer CreateLayer(const HashString& name, bool reuse) const
    {
        return gfxGuiLayer(mObject ? mObject->CreateLayer(name, reuse).get() : nullptr);
    }
    gfxGuiLayer FindLayer(const HashString& name) const
    {
        return gfxGuiLayer(mObject ? mObject->FindLayer(name).get() : nullptr);
    }
    // Empty when index is not below the count.
    gfxGuiLayer GetLayerByIdx(std::uint32_t index) const
    {
        return gfxGuiLayer(mObject && index < mObject->GetNumLayers() ? mObject->GetLayerByIdx(index).get() : nullptr);
    }
    [[nodiscard]] bool RemoveLayer(gfxGuiLayer& layer) const { return mObject && mObject->RemoveLayer(layer.Get()); }
    [[nodiscard]] bool RemoveAllLayers() const { return mObject && mObject->RemoveAllLayers(); }
    bool SendToTop(gfxGuiLayer& layer) const { return mObject && mObject->SendToTop(layer.Get()); }
    bool SendToBack(gfxGuiLayer& layer) const { return mObject && mObject->SendToBack(layer.Get()); }
    bool MoveUp(gfxGuiLayer& layer) const { return mObject && mObject->MoveUp(layer.Get()); }
    bool MoveDown(gfxGuiLayer& layer) const { return mObject && mObject->MoveDown(layer.Get()); }

    // Draws every layer; true when every layer succeeded, false when empty.
    bool Render() const { return mObject && mObject->Render(); }
    // The same with what the frame hands its objects.
    bool Render(const gfx::TGuiDraw& draw) const { return mObject && mObject->Render(draw); }
    // Draws one layer; true when index is out of range, false when empty.
    bool RenderLayerByIdx(std::uint32_t index) const { return mObject && mObject->RenderLayerByIdx(index); }

    // New objects of this GUI, on no layer; empty for an empty handle or
    // when memory runs out.
    gfxGuiSpriteBatchObj CreateSpriteBatchObj(const HashString& name) const;
    gfxGuiDebugObj CreateDebugObj(const HashString& name) const;
    // A scene-drawing object that draws through the render service of type
    // ("Default", "NorrupRender"); empty for any other type.
    gfxGuiSceneDrawObj CreateSceneDrawObj(const HashString& name, const HashString& type) const;
};

} // namespace qor
