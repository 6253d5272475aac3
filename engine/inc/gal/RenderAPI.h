#pragma once
// The graphics device of the engine: one per engine service, built on the
// platform display and handed to everything that creates or draws GPU
// resources.
//
// It owns the render manager (registries of GPU resources, program caches,
// passes, global parameters, render-target pool) and the render target. It
// is also the point where the graphics context is given up (`EndContext`:
// every resource with a loader unloaded, render target destroyed, the
// display's GL released) and taken back (`InitContext`: GL set up again, a new
// render target, every resource rebuilt by its loader).
//
// Construction cannot report failure through its result: a render API whose
// construction failed has every member null (`IsValid()` false) and must not
// be used for drawing. A display that cannot give an OpenGL ES context is
// such a failure: it is reported through the failed-check notice and nothing
// after it touches GL. Main thread only (the thread that owns the context).

#include <cstdint>

#include "dtl/string.h"

namespace qor::sal {
class IDisplay;
} // namespace qor::sal

namespace qor::dtl {
class CRefCount;
} // namespace qor::dtl

namespace qor::gal {

class CRenderManager;
class CRenderTargetBase;

class CRenderAPI {
public:
    // Registers the statistics groups "gal", "gal_Hints", "gal_Debug_Hints"
    // (held) and writes every hint's default, opens OpenGL ES 2.0 on the
    // display, sets the video mode of the display's own size, makes the render
    // manager and the render target, registers the built-in shaders and the
    // inspection bindings. On any failure every member is null (the display
    // pointer too) and the bindings are registered all the same.
    explicit CRenderAPI(sal::IDisplay* display);
    // Unregisters the bindings, destroys the render target and the render
    // manager, releases the display's GL (the display itself is not
    // destroyed) and empties mError.
    ~CRenderAPI();
    CRenderAPI(const CRenderAPI&) = delete;
    CRenderAPI& operator=(const CRenderAPI&) = delete;

    // Takes the graphics context back: true at once while a render target
    // exists; otherwise GL is set up again on the display and, only when that
    // succeeded, a new render target is made and every resource is rebuilt by
    // its loader (true when all of it worked). When GL cannot be set up it
    // returns false without a render target, so a later call tries again.
    // False, doing nothing, on a render API whose construction failed.
    [[nodiscard]] bool InitContext();
    // Gives the graphics context up: unloads every GPU resource, destroys the
    // render target and releases the display's GL. False, keeping the render
    // target, when some resource cannot be unloaded (a shared geometry buffer
    // still held by a geometry without loader); false when there is no
    // render manager.
    [[nodiscard]] bool EndContext();

    bool IsValid() const { return mRenderManager != nullptr; }
    sal::IDisplay* GetDisplay() const { return mDisplay; }
    CRenderManager* GetRenderManager() const { return mRenderManager; }
    CRenderTargetBase* GetRenderTarget() const { return mRenderTarget; }

    // A number no earlier call on this render API gave (1, 2, ...): the
    // identity of a GPU object that draw sorting and state ids may use, so
    // that the order of draws follows the order objects were made in, never
    // where the allocator put them.
    std::uint32_t NextSerial() { return ++mSerials; }
    // The same for objects made without a render API: numbers from a range
    // of their own (high bit set), counted for the whole program.
    static std::uint32_t NextDetachedSerial();
    // The next serial of `api`, or a detached one when there is none: what a
    // GPU object takes when it is made.
    static std::uint32_t TakeSerial(CRenderAPI* api) { return api ? api->NextSerial() : NextDetachedSerial(); }

    sal::IDisplay* mDisplay = nullptr;          // not owned
    CRenderManager* mRenderManager = nullptr;   // owned
    CRenderTargetBase* mRenderTarget = nullptr; // owned; null while the context is given up
    std::uint32_t mSerials = 0;                 // the last number NextSerial gave
    // The counted object whose life covers this render API's (the graphics
    // root sets itself while it lives), or null. Inspection references to
    // the render manager and render target hold it, so a table an inspector
    // keeps never outlives them.
    dtl::CRefCount* mKeeper = nullptr;

    // Report of the last refused draw (a mesh lacking streams its program
    // needs); shared by all render APIs, emptied by every destruction.
    static dtl::string mError;

private:
    // Puts every member back to null after a failed construction, giving the
    // display's GL back when it had been set up.
    void _Fail(bool releaseGL);
};

// Hint and group names of the graphics back end, for readers of the hints.
extern const char* const kGalStatGroup;       // "gal"
extern const char* const kGalHintsGroup;      // "gal_Hints"
extern const char* const kGalDebugHintsGroup; // "gal_Debug_Hints"

// Registers (true) or removes (false) the inspection bindings of the graphics
// back end's types (gal/bindings/galBindings.h), in a fixed order; removal
// runs the same steps in the same order. Stops at the first step the
// registry refuses (false): only when the registry does not exist.
bool DefaultBindings(bool add);

} // namespace qor::gal
