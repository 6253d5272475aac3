#pragma once
// The 2D GUI through which each frame reaches the screen: an ordered list of
// named layers (index 0 drawn first, the last on top), each an ordered list
// of GUI objects. The graphics root creates exactly one and holds it.
//
// Layer names are unique within a GUI (CreateLayer keeps them so); layers are
// compared by identity. Removing a layer does not tell it: it keeps its
// objects and its GUI pointer. Layers still in the list when the GUI dies
// lose their GUI pointer; a removed layer must not be used through its GUI
// after the GUI is gone. Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/gui/CGuiLayer.h"

namespace qor::gal {
class CRenderTargetBase;
}

namespace qor::sal {
class CReferenceResolution;
}

namespace qor::gfx {

class IGraphicsRoot;

class CGui : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TLayerRef = dtl::CRefPtr<CGuiLayer>;

    CGui() = default;
    ~CGui() override;
    CGui(const CGui&) = delete;
    CGui& operator=(const CGui&) = delete;

    // Keeps the graphics root and reserves room for 8 layers; false, with a
    // failed-check notice, when aAPI is null.
    [[nodiscard]] bool Init(IGraphicsRoot* aAPI);
    // Empties the layer list; the root stays.
    void Done() { RemoveAllLayers(); }

    IGraphicsRoot* GetAPI() const { return mAPI; }

    // The reference resolution sprite batches place their sprites in (not
    // owned; it outlives the GUI or is replaced first). Null: sprites are
    // placed in the pixels of the display they are drawn on.
    void SetReferenceResolution(const sal::CReferenceResolution* reference) { mReference = reference; }
    const sal::CReferenceResolution* GetReferenceResolution() const { return mReference; }

    std::uint32_t GetNumLayers() const { return mLayers.size(); }
    // index must be below GetNumLayers().
    const TLayerRef& GetLayerByIdx(std::uint32_t index) const { return mLayers[index]; }

    // The layer named name. An existing one is returned when reuse is set and
    // refused (null) otherwise; a missing one is created on top. Null when
    // memory runs out.
    TLayerRef CreateLayer(const HStr& name, bool reuse);
    // The first layer named name, or null.
    TLayerRef FindLayer(const HStr& name) const;
    // Takes every entry of layer out of the list; false when there was none.
    [[nodiscard]] bool RemoveLayer(const TLayerRef& layer);
    // Always true.
    bool RemoveAllLayers();

    // Reordering. Moving a layer that is already at the requested end gives
    // true without change; a layer that is not in the list gives false.
    bool SendToTop(const TLayerRef& layer);
    bool SendToBack(const TLayerRef& layer);
    bool MoveUp(const TLayerRef& layer);
    bool MoveDown(const TLayerRef& layer);

    // Draws every layer in order, each even after another failed; true when
    // all succeeded (so true with no layers).
    bool Render();
    // The same with what the frame hands its objects.
    bool Render(const TGuiDraw& draw);
    // Draws the layer at index; true when index is out of range.
    bool RenderLayerByIdx(std::uint32_t index);

private:
    std::uint32_t IndexOf(const CGuiLayer* layer) const;
    [[nodiscard]] bool InsertAt(std::uint32_t index, const TLayerRef& layer);

    IGraphicsRoot* mAPI = nullptr;
    const sal::CReferenceResolution* mReference = nullptr;
    dtl::svector<TLayerRef> mLayers;
};

} // namespace qor::gfx
