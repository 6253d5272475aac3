/*
 * Keeps the GUI's layers in one ordered list of references and draws them from first to last, so
 * the front entry is the bottom of the stack and the back entry the top. Layers are made and found
 * by name, while removal and reordering go by identity. A reordering method takes the layer out
 * and puts it back at another index, holding its own reference in between.
 */
#include "gfx/gui/CGui.h"

#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CGui::~CGui()
{
    // A layer that outlives the GUI (held by a handle) must not reach it.
    for (std::uint32_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i]->mGui == this) mLayers[i]->mGui = nullptr;
    RemoveAllLayers();
}

bool CGui::Init(IGraphicsRoot* aAPI)
{
    if (!QOR_CHECK(aAPI, "CGui::Init - the graphics root can't be null here")) return false;
    mAPI = aAPI;
    (void)mLayers.reserve(8); // only a hint: the list grows on demand
    return true;
}

std::uint32_t CGui::IndexOf(const CGuiLayer* layer) const
{
    std::uint32_t i = 0;
    while (i < mLayers.size() && mLayers[i].get() != layer) ++i;
    // A layer that is not in the list gives mLayers.size(), so callers must test for it before
    // using the index.
    return i;
}

bool CGui::InsertAt(std::uint32_t index, const TLayerRef& layer)
{
    if (index > mLayers.size()) index = mLayers.size();
    return mLayers.insert(mLayers.begin() + index, layer) != nullptr;
}

CGui::TLayerRef CGui::CreateLayer(const HStr& name, bool reuse)
{
    // A taken name gives the existing layer when reuse is set and an empty reference when it is
    // not, so no second layer of that name is made here.
    if (TLayerRef found = FindLayer(name)) return reuse ? found : TLayerRef();
    TLayerRef layer(vyn::mem::New<CGuiLayer>());
    if (!layer || !layer->Init(this, name) || !mLayers.push_back(layer)) return {};
    return layer;
}

CGui::TLayerRef CGui::FindLayer(const HStr& name) const
{
    for (std::uint32_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i]->GetName() == name) return mLayers[i];
    return {};
}

bool CGui::RemoveLayer(const TLayerRef& layer)
{
    if (!layer) return false;
    const TLayerRef keep = layer; // layer may name an entry of the list
    bool found = false;
    for (std::uint32_t i = mLayers.size(); i-- > 0;) {
        if (mLayers[i] == keep) {
            mLayers.erase(mLayers.begin() + i);
            found = true;
        }
    }
    return found;
}

bool CGui::RemoveAllLayers()
{
    // The entries move to a local list before their references are released, so code run by a
    // dying layer finds no half-cleared list.
    dtl::svector<TLayerRef> layers;
    (void)layers.move_from(mLayers);
    layers.clear();
    return true;
}

bool CGui::SendToTop(const TLayerRef& layer)
{
    const TLayerRef keep = layer;
    if (!keep) return false;
    if (!mLayers.empty() && mLayers.back() == keep) return true;
    return RemoveLayer(keep) && InsertAt(mLayers.size(), keep);
}

bool CGui::SendToBack(const TLayerRef& layer)
{
    const TLayerRef keep = layer;
    if (!keep) return false;
    if (!mLayers.empty() && mLayers.front() == keep) return true;
    return RemoveLayer(keep) && InsertAt(0, keep);
}

bool CGui::MoveUp(const TLayerRef& layer)
{
    const TLayerRef keep = layer;
    if (!keep || mLayers.empty()) return false;
    if (mLayers.back() == keep) return true;
    const std::uint32_t i = IndexOf(keep.get());
    if (i == mLayers.size()) return false;
    mLayers.erase(mLayers.begin() + i);
    // With A, B, C and B at 1, the erase leaves A, C and the insert at 2 gives A, C, B.
    return InsertAt(i + 1, keep);
}

bool CGui::MoveDown(const TLayerRef& layer)
{
    const TLayerRef keep = layer;
    if (!keep || mLayers.empty()) return false;
    if (mLayers.front() == keep) return true;
    const std::uint32_t i = IndexOf(keep.get());
    if (i == mLayers.size()) return false;
    mLayers.erase(mLayers.begin() + i);
    // The front case has returned above, so i is at least 1 and i - 1 can't wrap.
    return InsertAt(i - 1, keep);
}

bool CGui::Render()
{
    bool ok = true;
    // Each layer is held while it draws: drawing may reorder or remove layers.
    for (std::uint32_t i = 0; i < mLayers.size(); ++i) {
        const TLayerRef layer = mLayers[i];
        // A failed layer only marks the result; the layers after it still draw.
        if (!layer->Render()) ok = false;
    }
    return ok;
}

bool CGui::Render(const TGuiDraw& draw)
{
    bool ok = true;
    // Each layer is held while it draws: drawing may reorder or remove layers.
    for (std::uint32_t i = 0; i < mLayers.size(); ++i) {
        const TLayerRef layer = mLayers[i];
        if (!layer->Render(draw)) ok = false;
    }
    return ok;
}

bool CGui::RenderLayerByIdx(std::uint32_t index)
{
    // An index past the end counts as nothing to draw, not as a failure.
    if (index >= mLayers.size()) return true;
    const TLayerRef layer = mLayers[index];
    return layer->Render();
}

} // namespace qor::gfx
