#pragma once
// The engine service: the one object through which game and engine code reach
// the graphics, animation and sound modules, and turn resource file ids into
// loaded resources.
//
// What is here: the resource access (binary and text documents through the
// application's resource manager, resources named by a file reference inside
// another resource, documents read straight from the operating system's
// files, keyframe animations), which needs only the resource and file
// systems. The set-up of the graphics device, scene, sound and render presets
// and the frame (update, render, callbacks, resolution, debug keys) belong to
// the graphics and sound subsystems, which are not built yet: Init keeps its
// arguments and starts nothing, End releases them, the input handlers take no
// event, and the resolution stack only records what is asked.
//
// Main thread only; no cache of its own: every load goes through the
// resource manager's factories, which share a loaded document.
#include "dtl/vector.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace qor::vyn::time {
class CScheduler;
}
namespace qor::vyn::input {
struct TKeyboardEvent;
struct TMouseEvent;
} // namespace qor::vyn::input
namespace qor::res {
class CResManager;
class CUnmanagedRes;
} // namespace qor::res
namespace qor::gal {
class CRenderAPI;
}

namespace qor {

class CEngine {
public:
    struct TResolution {
        int mWidth = 0;
        int mHeight = 0;
    };

    CEngine() = default;
    // Calls End.
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The engine of the running game application, or null.
    static CEngine* GetService();

    // Keeps the scheduler, the resource manager and the "Engine" section of
    // the configuration (an empty lock when absent). False, having ended the
    // engine, when the scheduler or the resource manager is null.
    bool Init(vyn::time::CScheduler* scheduler, res::CResManager* resManager, const res::CResLock& config);
    // Releases what Init kept; safe on an engine never started or ended.
    void End();

    // Engine input handlers; true when the engine took the event.
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event);
    bool OnMouseEvent(const vyn::input::TMouseEvent& event);

    // The resolution stack: Push saves the current resolution, Pop restores
    // the last saved one (nothing when none is saved).
    void SetResolution(int width, int height, bool setReference);
    void PushResolution();
    void PopResolution();
    TResolution GetResolution() const { return mResolution; }

    // ---- Resource access ----------------------------------------------------
    // The binary document of `id`, loaded once and shared: two ids the file
    // system places at the same bytes share one resource. Empty when the file
    // is missing or unreadable, or without the binary factory.
    res::CResRef GetRes(const resFileId& id);
    // The text document of `id`, parsed and converted once and shared. Empty
    // when missing, unparsable, or without the text factory.
    res::CResRef GetTextRes(const resFileId& id);
    // A file-reference node: a lock on the root of the binary document it
    // names (empty when that cannot be loaded). Any other node, or an empty
    // lock: a copy of `lock`.
    res::CResLock GetAsRes(const res::CResLock& lock);
    res::CResRef GetAsRes(const res::CResRef& ref);
    // The same through GetTextRes.
    res::CResLock GetAsTextRes(const res::CResLock& lock);
    res::CResRef GetAsTextRes(const res::CResRef& ref);
    // Reads the binary (text) document straight from the operating system's
    // files, past the mounted packages, into `res`, outside the resource
    // manager, and answers a reference to it. When the file cannot be opened
    // or read, `res` is left empty and so is the reference's content.
    res::CResRef GetResFromStdFS(const resFileId& id, res::CUnmanagedRes& res);
    res::CResRef GetTextResFromStdFS(const resFileId& id, res::CUnmanagedRes& res);
    // The keyframe animation of `id`; empty while the animation module does
    // not exist.
    res::CResRef GetAnim(const resFileId& id);

    res::CResManager* mResManager = nullptr;
    gal::CRenderAPI* mRenderAPI = nullptr;
    vyn::time::CScheduler* mScheduler = nullptr;
    res::CResLock mConfig;
    TResolution mResolution;
    dtl::svector<TResolution> mResolutions;
};

} // namespace qor
