#pragma once
// The graphics root: owns the resource manager, the world and the 2D GUI
// root, registers the ten render passes of the pipeline and holds the table
// of named render presets with the name of the current one.
//
// Create builds the whole root or nothing. Its parts are released in the
// order GUI, world, manager; every scene and frame must be gone before the
// world (the engine releases its handles first).
//
// Create starts the animation module (with the codec layer) when none is
// running, and the root stops that module again when it goes, after its
// parts; a module that was running before the root is left alone.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/TRenderParams.h"
#include "gfx/gui/CGui.h"

namespace qor::gal {
class CRenderAPI;
}

namespace qor::anm {
class CAPI;
}

namespace qor::gfx {

class CDefaultRenderer;

class CAPI final : public dtl::CRefCount, public IGraphicsRoot {
public:
    CAPI();
    ~CAPI() override;

    // The complete root on an initialised render interface and resource
    // manager; empty, with a notice, when either is missing or a part fails.
    // files: the file-system stack the resource manager reads from (what
    // the manager asks for content digests and the filters for their
    // shaders); null leaves every file keyed by its path. Not owned.
    // animation: the keyframe animation module (made by whoever composes
    // the program, which keeps it past the root), whose property registry
    // takes the colour type of colour animations; null: none.
    static dtl::CRefPtr<CAPI> Create(gal::CRenderAPI* render, res::CResManager* resManager, vyn::io::CFileSystem* files,
                                     anm::CAPI* animation = nullptr);

    // Adds the preset under name, or replaces the one there in place.
    void AddPreset(const HStr& name, const CRenderPreset& preset);
    // The entry of name, or null.
    const TPresetEntry* FindPreset(const HStr& name) const override;
    std::uint32_t GetPresetCount() const { return mPresets.size(); }
    std::uint32_t GetSortedPresetCount() const { return mSorted; }
    const TPresetEntry& GetPreset(std::uint32_t i) const { return mPresets[i]; }
    const HStr& GetCurrentPreset() const override { return mCurrent; }
    void SetCurrentPreset(const HStr& name) { mCurrent = name; }

    gal::CRenderAPI* GetRenderAPI() const override { return mRender; }
    CManager* GetManager() const override { return mManager.get(); }
    CWorld* GetWorld() const { return mWorld.get(); }
    CGui* GetGui() const { return mGui.get(); }

    // Whether the default renderer Create built (the one every stock
    // preset draws with) draws its shadow focus volume with the registered
    // debug-draw object. Off when made.
    void SetDrawShadowFocus(bool on);
    bool GetDrawShadowFocus() const;

private:
    gal::CRenderAPI* mRender = nullptr;
    dtl::CRefPtr<CManager> mManager;
    dtl::CRefPtr<CWorld> mWorld;
    dtl::CRefPtr<CGui> mGui;
    // Kept typed here, so that its settings reach it without a cast.
    dtl::CRefPtr<CDefaultRenderer> mDefaultRenderer;
    HStr mCurrent;
    dtl::svector<TPresetEntry> mPresets;
    std::uint32_t mSorted = 0;
};

// Registers (true) or removes (false) every inspection binder of the
// graphics module: its own table (DefaultBindings_Graphics), then the
// spatial manager's, the render parameters' and the API's sets, stopping at
// the first set that fails. Removal goes in the same order. True when every
// set succeeded. The root calls it when it is made and first thing when it
// goes; the root also attaches itself to the expose registry as "gfxApi"
// (side "Top", exposer "Tree") while it lives.
bool DefaultBindings(bool add);

// Attaches the root to the expose registry as "gfxApi" (exposer "Tree",
// side "Top") without holding a count on it; the root detaches itself when
// it goes.
void ExposeRoot(CAPI& api);

} // namespace qor::gfx
