// The render API: statistics groups and hints, the start of OpenGL ES on the
// display, the render manager and render target, and the giving up and
// taking back of the graphics context.
#include "gal/RenderAPI.h"

#include <atomic>

#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/shaders/BuiltinShaders.h"
#include "sal/display/IDisplay.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/stats.h"

namespace qor::gal {

const char* const kGalStatGroup = "gal";
const char* const kGalHintsGroup = "gal_Hints";
const char* const kGalDebugHintsGroup = "gal_Debug_Hints";

dtl::string CRenderAPI::mError;

std::uint32_t CRenderAPI::NextDetachedSerial()
{
    static std::atomic<std::uint32_t> sDetached{0};
    return 0x80000000u | (sDetached.fetch_add(1, std::memory_order_relaxed) + 1);
}

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// OpenGL ES version asked of the display.
constexpr int kGLESVersion = 2;
// Pixel format that matches any format in a video-mode lookup.
constexpr int kAnyPixelFormat = 4;

void AddHeldGroup(const char* name)
{
    const unsigned int id = vyn::Stats_AddGroup(HStr(name));
    vyn::Stats_SetGroupHold(id, true);
}

// Writes a hint's default as its value (the entry is marked modified by the
// write). Nothing without a statistics manager.
template <class T> void WriteHint(const char* group, const char* name, const T& value)
{
    const unsigned int id = vyn::Stats_FindOrCreate<T>(HStr(group), HStr(name));
    if (id != vyn::kStatInvalid) vyn::Stats_Set<T>(id, value);
}

void RegisterStatistics()
{
    AddHeldGroup(kGalStatGroup);
    AddHeldGroup(kGalHintsGroup);
    AddHeldGroup(kGalDebugHintsGroup);

    WriteHint<int>(kGalHintsGroup, "DrawCall", -1);
    WriteHint<bool>(kGalHintsGroup, "ForceLines", false);
    WriteHint<bool>(kGalHintsGroup, "DelaySwap", false);
    WriteHint<int>(kGalHintsGroup, "BatchMaxSize", 1000);
    WriteHint<bool>(kGalDebugHintsGroup, "Force1x1Textures", false);
    WriteHint<bool>(kGalDebugHintsGroup, "Render2Texture", false);
    WriteHint<int>(kGalDebugHintsGroup, "Render2Texture_Scale", 1);
    WriteHint<bool>(kGalDebugHintsGroup, "ForceSimplePS", false);
}

} // namespace

CRenderAPI::CRenderAPI(sal::IDisplay* display) : mDisplay(display)
{
    RegisterStatistics();

    // Without a context every later step would issue GL calls into nothing:
    // a display that cannot give one fails the construction here.
    if (!QOR_CHECK(mDisplay != nullptr, "render API: no display")) {
        _Fail(false);
        return;
    }
    if (!QOR_CHECK(mDisplay->InitGL(kGLESVersion, 0), "render API: the display could not set up OpenGL ES %d",
                   kGLESVersion)) {
        _Fail(false);
        return;
    }

    const int mode = mDisplay->FindVideoMode(static_cast<unsigned int>(mDisplay->GetWidth()),
                                             static_cast<unsigned int>(mDisplay->GetHeight()),
                                             static_cast<sal::IDisplay::EPixelFormat>(kAnyPixelFormat));
    if (mode == -1 || !mDisplay->SetVideoMode(mode)) {
        _Fail(true);
        return;
    }

    mRenderManager = vyn::mem::New<CRenderManager>(this);
    if (mRenderManager) mRenderTarget = CRenderTargetBase::Create(this);
    if (!mRenderManager || mRenderManager->GetRenderAPI() != this || !mRenderTarget ||
        mRenderTarget->GetRenderAPI() != this || !mRenderTarget->SetVideoMode(static_cast<unsigned int>(mode))) {
        _Fail(true);
        return;
    }

    // A built-in shader that cannot be made leaves its name unregistered:
    // lookups fall back to another shader, so it is reported, not fatal.
    QOR_NOTIFY_IF_FAILED(mRenderManager->AddShader(HStr("Simple"), CreateShaderSimple(mRenderManager), true), 0,
                         "render API: the built-in shader \"Simple\" could not be made");
    QOR_NOTIFY_IF_FAILED(mRenderManager->AddShader(HStr("GuiShader"), CreateShaderGui(mRenderManager), true), 0,
                         "render API: the built-in shader \"GuiShader\" could not be made");
    QOR_NOTIFY_IF_FAILED(mRenderManager->AddShader(HStr("Flat"), CreateShaderFlat(mRenderManager), true), 0,
                         "render API: the built-in shader \"Flat\" could not be made");

    DefaultBindings(true);
}

void CRenderAPI::_Fail(bool releaseGL)
{
    if (mRenderTarget) vyn::mem::Delete(mRenderTarget);
    mRenderTarget = nullptr;
    if (mRenderManager) vyn::mem::Delete(mRenderManager);
    mRenderManager = nullptr;
    // A context that was set up before the failure is given back; the display
    // stays the engine's to destroy.
    if (releaseGL && mDisplay) mDisplay->ReleaseGL();
    mDisplay = nullptr;
    DefaultBindings(true);
}

CRenderAPI::~CRenderAPI()
{
    DefaultBindings(false);
    if (mRenderTarget) vyn::mem::Delete(mRenderTarget);
    mRenderTarget = nullptr;
    if (mRenderManager) vyn::mem::Delete(mRenderManager);
    mRenderManager = nullptr;
    if (mDisplay) mDisplay->ReleaseGL();
    mDisplay = nullptr;
    mError.clear();
}

bool CRenderAPI::InitContext()
{
    if (mRenderTarget) return true;
    if (!mDisplay || !mRenderManager) return false;
    // No render target is made on a display without a context: its state
    // manager would send GL calls into nothing. The next call tries again.
    if (!QOR_CHECK(mDisplay->InitGL(kGLESVersion, 0), "render API: the display could not set up OpenGL ES %d again",
                   kGLESVersion))
        return false;
    mRenderTarget = CRenderTargetBase::Create(this);
    if (!mRenderTarget) return false;
    return mRenderManager->ReloadResources();
}

bool CRenderAPI::EndContext()
{
    if (!mRenderManager) return false;
    if (!mRenderManager->UnloadResources()) return false;
    if (mRenderTarget) vyn::mem::Delete(mRenderTarget);
    mRenderTarget = nullptr;
    return mDisplay ? mDisplay->ReleaseGL() : true;
}

} // namespace qor::gal
