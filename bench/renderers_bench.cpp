// Full frames of the "Default", "Scaled" (scale 0.75) and "Postprocess"
// presets, each next to the bare opaque pass of the same scene (the sorted
// phase alone), on a headless context at 480 x 320 and 960 x 640: the
// milliseconds each feature adds. The scene: 200 quads that cast and receive
// shadows over a ground, four directional lights (one shadow map for the
// strongest), one mirror in texture mode, and the authored bloom graph with
// its filter shaders built from data/ into a temporary working folder.
// Before timing, every preset must render a frame.
//
// The "Scaled" and "Postprocess" presets also run against a plain GL peer
// (BM_PlainFrame): the scene the preset's inner renderer drew, recorded
// once and replayed by plain GL calls into the benchmark's own render target
// of the same size and format (a linear RGBA8 texture with a 16-bit depth
// buffer), then the preset's work after it written by hand with the
// benchmark's own shaders, quad and targets: the bloom's bright pass into a
// quarter-size target, the blur's two axes through a second one, and the
// weighted add over the full picture, or the scaled copy. The peer's picture
// must match the preset's within 1 per channel (counter "max_diff").

#include "BenchGlFrame.h"
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BinDoc.h"
#include "dtl/refcount.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "geometry_res_fixture.h"
#include "gl_root.h"
#include "gfx/root/CAPI.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnReflector.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/math/mat3x4.h"
#include "gfx/renderservices/CScaledRenderer.h"
#include "gfx/api/TRenderData.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "phy/col/FixedDir.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/ResFormat.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

using namespace qor;
using namespace qor::gfx;

namespace {

using V3 = GVec3<float>;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using qortest::CBinDoc;

// The ground is an extra frame on top of these, so the shadow flags and the object list in Init
// cover kObjects + 1 = 201 frames.
constexpr unsigned kObjects = 200;
constexpr float kScale = 0.75f; // the "Scaled" preset's

// A linear congruential generator with a fixed seed, so the quads land in the same places on each
// run and timings of different runs can be compared. The multiplication is meant to wrap: unsigned
// overflow is well defined.
struct TRand {
    unsigned s = 12345;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, which a float holds exactly, and dividing by 2^24
        // gives a value from 0 up to but not including 1. The first call turns the seed into s =
        // 87628868, then 342300 / 16777216, about 0.0204.
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

// A file that cannot be opened gives an empty string and no error of its own; Stage takes the
// empty text as its failure.
std::string SourceText(const std::string& relative)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR "/") + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds the engine, the scene and the camera that the benchmarks share. Init must have succeeded
// before Frame, Data or Renderer is called, since they use the API, the camera and the scene
// without checking them.
class CFrameScene {
public:
    bool Init()
    {
        if (!vyn::Init(nullptr)) return false;
        {
            // A throwaway context finds out whether this machine can make a headless one at all.
            // Its scope ends before the display is created, so the two do not exist at the same
            // time.
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) return false;
        }
        sal::TScreenInfo screen;
        // 960 x 640 is the larger of the two frame sizes timed below.
        screen.mWidthPoints = 960;
        screen.mHeightPoints = 640;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid()) return false;
        BenchRequire(mRes.Init(), "resource manager");
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        (void)mRes.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                              ::new (p) res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance()));
        // The process id in the name keeps two runs at the same time out of each other's files.
        mFolder = "/tmp/qor-renderers-bench-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        // Each file keeps its relative name in the working folder and is read from the source tree
        // with .txt added: add2.shd comes from data/pak/shaders/common/postprocess/add2.shd.txt.
        for (const char* rel : {"shaders/common/postprocess/add2.shd", "shaders/common/postprocess/blur.shd",
                                "shaders/common/postprocess/brightpass.shd", "shaders/common/postprocess/copy.shd",
                                "postprocess/common/bloom.ppf"})
            if (!Stage(rel, "data/pak/" + std::string(rel) + ".txt")) return false;
        // The filter shaders and the bloom graph are already staged when the file system is
        // pointed at the folder, and this comes before the API is created on that same file
        // system.
        BenchRequire(vyn::io::CFileSystem::GetInstance()->Init(vyn::io::CPath(mFolder.c_str())), "working folder");
        if (!mApi.Create(mRender, &mRes, qor::vyn::io::CFileSystem::GetInstance())) return false;

        geotest::TGeoDoc d;
        d.mFormat = "0x002";
        d.mSubSets = "[ " + geotest::SubSet("Body", 0, 6, 0, 4) + " ]";
        // Two triangles, 0 1 2 and 2 1 3, that share the edge between vertices 1 and 2.
        d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
        geotest::TBytes v;
        // Bit 0 of i picks the side in x and bit 1 the side in y: vertex 0 is (-1, -1), 1 is (1,
        // -1), 2 is (-1, 1) and 3 is (1, 1). This order has to fit the indices above.
        for (int i = 0; i < 4; ++i) v.F({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0});
        // 12 is the size of one vertex in bytes: three floats of position and nothing else, which
        // is why the shader reads no other attribute.
        d.mVertices = v.Bin(12);
        d.mMin = geotest::Floats({-1, -1, 0});
        d.mMax = geotest::Floats({1, 1, 0});
        // The corners lie at a distance of sqrt(2), about 1.414, from the centre, so a radius of
        // 1.5 encloses the quad.
        d.mSphere = geotest::Floats({0, 0, 0, 1.5f});
        const std::string mesh = Write("quad.geo", d.Text());
        // One variation serves the opaque, shadow and reflection passes, so a quad costs the same
        // plain shader in each of them. Culling is off because the camera, the light and the
        // mirror may look at different sides of a quad.
        const std::string shader = Write(
            "flat.shd",
            "{ .Constants { .Tint [ Color 1 [ 0.6 0.6 0.6 1.0 ] ] } .Programs { .Flat { .Programable { .Variations { "
            ".alphatest_none_fog_none { .FS \"precision mediump float; uniform vec4 g_vTint; void main() { "
            "gl_FragColor = g_vTint; }\" .VS \"attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 "
            "g_mWorld2View; void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }\" } "
            "} .Constants [ [ \"Tint\" color 1 ] ] } } } .PixelModes { .M { .CullFace None } } .Variations [ [ Flat M "
            "] ] .Passes { .DiffuseOpaque (Return +0) .Shadow (Return +0) .ReflectionOpaque (Return +0) } }");
        // The visual names the mesh and the shader by the full paths that Write returned, so both
        // must be written before it.
        const std::string visual =
            Write("quad.vis", "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + shader + "\" } } }");
        // Scaled by 30, the ground reaches from -30 to 30 in x and y at z = 0, well past the
        // quads, which float above it.
        std::string childs = ".ground { .Type 'Object' .Properties { .Position [ 0 0 0 ] .Scale [ 30 30 1 ] } "
                             ".Visuals { .v @\"" +
                             visual + "\" } } ";
        // The mirror stands behind the quads, whose far edges end at y = 10.4, and faces back
        // along -y towards them and the camera. The normal is the tangent crossed with the
        // bitangent: (1, 0, 0) x (0, 0, 1) = (0, -1, 0). Keep the three consistent when turning
        // it.
        childs +=
            ".mirror { .Type 'Reflector' .Properties { .Position [ 0 12 3 ] .Normal [ 0 -1 0 ] .Tangent [ 1 0 0 ] "
            ".Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 10 .Height 6 } } ";
        TRand r;
        for (unsigned i = 0; i < kObjects; ++i) {
            // Braces evaluate their items from left to right, so x, y and z take three successive
            // random numbers in a fixed order. The ranges are -12 to 12, -10 to 10 and 1 to 3; the
            // first x is (2 * 0.0204 - 1) * 12, about -11.5.
            const V3 at{(2.f * r.Next() - 1.f) * 12.f, (2.f * r.Next() - 1.f) * 10.f, 1.f + 2.f * r.Next()};
            // The names o0 to o199 are looked up again below, so both places must build them
            // alike.
            childs += ".o" + std::to_string(i) + " { .Type 'Object' .Properties { .Position [ " + std::to_string(at.x) +
                      " " + std::to_string(at.y) + " " + std::to_string(at.z) +
                      " ] .Scale [ 0.4 0.4 1 ] } .Visuals { .v @\"" + visual + "\" } } ";
        }
        const std::string doc = "{ .Scene { .Childs { " + childs + " } } }";
        // The document lives in a member because the group is created from a plain pointer to it,
        // and so must not outlast it.
        mDoc = std::make_unique<CBinDoc>();
        vyn::CMemInputStream in(doc.data(), static_cast<unsigned>(doc.size()));
        if (!res::CTextParser::Load(&in, *mDoc)) return false;
        mScene = gfxWorld(mApi.Get()->GetWorld()).CreateScene(HStr("bench"));
        mGroup = gfxScnGrp(mApi.Get()->GetWorld()->CreateGroup(
            HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())), nullptr, false));
        if (!mScene.IsOk() || !mGroup.IsOk()) return false;
        mScene.AddGroup(mGroup);
        // The bound is inclusive on purpose: the last round, i == kObjects, fetches the ground. A
        // name that is not found fails the whole setup, so a scene with fewer objects is never
        // timed.
        for (unsigned i = 0; i <= kObjects; ++i) {
            const std::string name = i == kObjects ? "ground" : "o" + std::to_string(i);
            CScnFrame* f = mGroup.Get()->FindChild(HStr(name.c_str()), true);
            if (!f) return false;
            // The shadow bits are added to the flags the frame already has; setting them alone
            // would drop the others.
            f->SetFlags(f->GetFlags() | kFrameShadowCaster | kFrameShadowReceiver);
            mObjects.push_back(f);
        }
        const CScnFrame* mirror = mGroup.Get()->FindReflector(HStr("mirror"), true);
        if (!mirror) return false;
        mReflectors.push_back(mirror);
        // Brought up to date once here and not in Frame: nothing in the scene moves afterwards, so
        // the timed frames leave this work out.
        mScene.Get()->UpdateForRender(16);
        (void)mScene.Get()->GetSpatialMgr()->Update();

        // Each direction has a negative z, so the lights shine down on the ground.
        const V3 dirs[4] = {{0.3f, 0.2f, -1.f}, {-0.5f, 0.1f, -1.f}, {0.1f, -0.6f, -1.f}, {0.7f, 0.7f, -0.5f}};
        for (const V3& dir : dirs) {
            // The lights are made by hand and not by the group, so they need spatial nodes of
            // their own. mLightFrames holds the reference that keeps a light alive, mLightNodes
            // owns its node, and mLights is the plain pointer list handed to the renderer.
            auto* l = vyn::mem::New<CScnLight>();
            l->SetLightType(eLightType_Directional);
            l->SetDirection(dir);
            l->SetEnabled(true);
            mLightFrames.emplace_back(l);
            // The light stores a raw pointer to its node. Holding the nodes through unique_ptr
            // keeps their addresses fixed when the vector grows.
            mLightNodes.push_back(std::make_unique<CSpatialNode>(l));
            l->SetSpatialNode(mLightNodes.back().get());
            mLights.push_back(l);
        }
        mCamera =
            dtl::CRefPtr<CScnCam>(mApi.Get()->GetWorld()->CreateCamera(HStr("cam"), res::CResLock(), nullptr, false));
        if (!mCamera) return false;
        // The eye is at (0, -22, 18), looking at the origin with z up, so it sees the ground from
        // above and the mirror beyond the quads.
        mCamera->SetView(V3{0, -22, 18}, V3{0, 0, 0}, V3{0, 0, 1});
        return true;
    }

    void End()
    {
        for (auto& f : mLightFrames) f->SetSpatialNode(nullptr);
        mLightFrames.clear();
        mLightNodes.clear();
        mCamera.reset();
        mObjects.clear();
        mReflectors.clear();
        mGroup.Reset();
        mScene.Reset();
        mApi.Reset();
        mDoc.reset();
        while (mRes.IsInitialized() && mRes.Garbage(-1) != 0) {}
        if (mRes.IsInitialized()) mRes.Done();
        vyn::mem::Delete(mRender);
        vyn::mem::Delete(mDisplay);
        BenchRequire(vyn::io::CFileSystem::GetInstance()->Init(vyn::io::CPath()), "working folder");
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    // Starts from the preset's own parameters; an unknown name leaves the defaults. It also
    // changes the shared camera's projection to the aspect of w x h, which the bare path in Frame
    // relies on. The iterators point into the member vectors, so these must not change while the
    // result is in use.
    TRenderData Data(const char* preset, unsigned w, unsigned h)
    {
        TRenderData data;
        const CAPI::TPresetEntry* entry = mApi.Get()->FindPreset(HStr(preset));
        if (entry) data.Params = entry->second.Params;
        data.Params.Reflection.Scale = 0.5f;
        mCamera->SetProjectionFOV(0.9f, static_cast<float>(w) / static_cast<float>(h), 0.5f, 200.0f, true);
        data.Camera = mCamera.get();
        data.SpatialMgr = mScene.Get()->GetSpatialMgr();
        data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(mObjects.data(), mObjects.size());
        data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(mLights.data(), mLights.size());
        data.Reflectors = dtl::TStrideConstIterator<const CScnFrame*>(mReflectors.data(), mReflectors.size());
        return data;
    }

    // The pointer is borrowed from the preset's entry in the API and must not be deleted; it is
    // null for an unknown preset.
    CRenderer* Renderer(const char* preset)
    {
        const CAPI::TPresetEntry* entry = mApi.Get()->FindPreset(HStr(preset));
        return entry ? entry->second.Renderer.get() : nullptr;
    }

    // One frame into a pooled w x h target: the preset's renderer, or with
    // a null preset the bare opaque pass.
    bool Frame(const char* preset, unsigned w, unsigned h)
    {
        // The flag is cleared with the resync, so only the first engine frame after a peer pays
        // for it and the following ones go straight on.
        if (mTouched) {
            qorbench::ResyncDevice(mRender);
            mTouched = false;
        }
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CRenderManager* rm = mRender->GetRenderManager();
        // The target comes from the pool and is given back at the end, so repeated frames of one
        // size do not need a new texture each time.
        const gal::CTextureBase* colour =
            rm->GetTarget(w, h, HStr("R8G8B8A8"), gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp);
        if (!colour || !target->PushViewport()) return false;
        target->SetColorTarget(colour);
        (void)target->Validate();
        target->SetViewport(0, 0, w, h, 0.0f, 1.0f);
        // This clear must stay the first thing a frame draws. CPlainPost::Build requires the first
        // recorded call to be a clear and takes the output framebuffer and the clear colour from
        // it.
        target->Clear(gal::TColor(0.1f, 0.1f, 0.2f, 1.0f), 1.0f, 0, 0xFFFFFFFFu);
        // The bare pass still needs an opaque pass name, a camera projection and the object list,
        // and borrows them from the "Default" preset.
        const TRenderData data = Data(preset ? preset : "Default", w, h);
        bool ok = true;
        if (preset) {
            CRenderer* renderer = Renderer(preset);
            ok = renderer && renderer->Render(data);
        } else {
            GMat3x4<float> world2cam{};
            mCamera->GetWorld2Cam(world2cam);
            V3 eye{0, 0, 0};
            mCamera->GetEye(eye);
            // A single pass over the objects without sorting. The lights and reflectors in data
            // are not handed on, so no shadow map, mirror or filter is part of this time.
            const CSimpleRenderPhase::TPassEntry passes[1] = {{data.Params.Passes.Opaque, eSorter_None}};
            mBare.Execute(eye, world2cam, mCamera->GetProj(), data.Objects, CSimpleRenderPhase::TPassList(passes, 1),
                          target, nullptr, nullptr, gal::TColor(0, 0, 0, 0), GVec4<float>{0, 0, -1, -1});
        }
        // GL may queue the calls and return early. Waiting here puts the drawing itself inside the
        // measured time, and not just the issuing of calls.
        sal::gles::GL().Finish();
        // The level below binds again at the next validation if it refuses now.
        (void)target->PopViewport();
        rm->ReleaseTarget(colour);
        return ok;
    }

    // A peer drew with raw GL calls: the engine's state cache is handed
    // the device back before its next frame.
    void Touched() { mTouched = true; }

    gfxAPI mApi;

private:
    // Fails on a missing or empty source, on text that does not parse and on a file that cannot be
    // saved, so a broken shader file stops the setup here.
    bool Stage(const std::string& rel, const std::string& source)
    {
        const std::string text = SourceText(source);
        if (text.empty()) return false;
        std::filesystem::create_directories(std::filesystem::path(mFolder + rel).parent_path());
        return !Write(rel, text).empty();
    }
    // Parses the text and saves the parsed document, not the text itself. Returns the full path
    // for use in other documents, or an empty string on failure.
    std::string Write(const std::string& name, const std::string& text)
    {
        CBinDoc doc;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        if (!res::CTextParser::Load(&in, doc)) return {};
        const std::string path = mFolder + name;
        if (!res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), doc,
                          res::eCompressionNone, true))
            return {};
        return path;
    }

    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager mRes;
    std::string mFolder;
    std::unique_ptr<CBinDoc> mDoc;
    gfxScene mScene;
    gfxScnGrp mGroup;
    dtl::CRefPtr<CScnCam> mCamera;
    // Non-owning lists, kept as contiguous pointer arrays because the stride iterators made in
    // Data walk over them directly.
    std::vector<const CScnFrame*> mObjects, mLights, mReflectors;
    std::vector<dtl::CRefPtr<CScnFrame>> mLightFrames;
    std::vector<std::unique_ptr<CSpatialNode>> mLightNodes;
    CSimpleRenderPhase mBare;
    bool mTouched = false;
};

CFrameScene* gScene = nullptr;

// Builds the shared scene on first use. sTried is set before the attempt, so after a failure the
// later benchmarks get null at once instead of repeating the setup.
CFrameScene* Scene()
{
    static bool sTried = false;
    if (!sTried) {
        sTried = true;
        auto* scene = new CFrameScene();
        if (scene->Init()) {
            // The cast is unchecked: it relies on the "Scaled" preset being drawn by a
            // CScaledRenderer. The scale is set before the trial frames, and BM_PlainFrame passes
            // the same constant to its peer.
            if (auto* scaled = static_cast<CScaledRenderer*>(scene->Renderer("Scaled"))) scaled->SetScale(kScale);
            bool all = true;
            // The loop goes on after a failure so that each preset that does not render is named,
            // but one failure is enough to withhold the scene. These frames also take first-use
            // work out of the timings.
            for (const char* preset : {"Default", "Scaled", "Postprocess"})
                if (!scene->Frame(preset, 480, 320)) {
                    std::fprintf(stderr, "renderers_bench: the preset %s did not render\n", preset);
                    all = false;
                }
            if (all) gScene = scene;
        } else {
            std::fprintf(stderr, "renderers_bench: no headless context or scene\n");
        }
    }
    return gScene;
}

// A null preset times the bare opaque pass. The two arguments of each Args entry arrive as
// range(0), the width, and range(1), the height.
void BM_Frame(benchmark::State& state, const char* preset)
{
    CFrameScene* scene = Scene();
    if (!scene) {
        state.SkipWithError("no scene");
        return;
    }
    const auto w = static_cast<unsigned>(state.range(0)), h = static_cast<unsigned>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(scene->Frame(preset, w, h));
}

// Wall clock: the software rasteriser draws in threads of its own, which CPU
// time of this thread would leave out.
BENCHMARK_CAPTURE(BM_Frame, BareOpaque, nullptr)
    ->Args({480, 320})
    ->Args({960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, Default, "Default")
    ->Args({480, 320})
    ->Args({960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, Scaled, "Scaled")
    ->Args({480, 320})
    ->Args({960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, Postprocess, "Postprocess")
    ->Args({480, 320})
    ->Args({960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- The plain GL peer -------------------------------------------------------

const char kQuadVS[] = "attribute vec2 a_vPos;\n"
                       "attribute vec2 a_vUV;\n"
                       "varying vec2 vp_vUV;\n"
                       "void main() { vp_vUV = a_vUV; gl_Position = vec4(a_vPos, 0.0, 1.0); }\n";

// step gives 1 where the luminance reaches the threshold and 0 below it, so a pixel keeps its full
// colour or turns black, with its alpha untouched. With the threshold of 0.7 set in Draw, the
// quads' grey of 0.6 has luminance 0.6 and goes black.
const char kBrightFS[] = "precision mediump float;\n"
                         "uniform sampler2D u_sInput;\n"
                         "uniform float u_fThreshold;\n"
                         "varying vec2 vp_vUV;\n"
                         "void main() {\n"
                         "  vec4 c = texture2D(u_sInput, vp_vUV);\n"
                         "  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
                         "  gl_FragColor = vec4(c.rgb * step(u_fThreshold, l), c.a);\n"
                         "}\n";

// Five samples along one line: the centre and two pairs at the offsets xy and zw. The weights add
// up to 0.2 + 2 * 0.25 + 2 * 0.15 = 1, so an evenly coloured area keeps its brightness. The
// direction comes from the uniform alone, so one program does both axes.
const char kBlurFS[] = "precision mediump float;\n"
                       "uniform sampler2D u_sInput;\n"
                       "uniform vec4 u_vOffset;\n"
                       "varying vec2 vp_vUV;\n"
                       "void main() {\n"
                       "  vec4 sum = texture2D(u_sInput, vp_vUV) * 0.2;\n"
                       "  sum += (texture2D(u_sInput, vp_vUV + u_vOffset.xy) + texture2D(u_sInput, vp_vUV - "
                       "u_vOffset.xy)) * 0.25;\n"
                       "  sum += (texture2D(u_sInput, vp_vUV + u_vOffset.zw) + texture2D(u_sInput, vp_vUV - "
                       "u_vOffset.zw)) * 0.15;\n"
                       "  gl_FragColor = sum;\n"
                       "}\n";

// The weights x and y scale the colours of the picture and the glow, z and w their alphas. A sum
// above 1 is clamped when it is written to the 8-bit target.
const char kAddFS[] = "precision mediump float;\n"
                      "uniform sampler2D u_sPicture;\n"
                      "uniform sampler2D u_sGlow;\n"
                      "uniform vec4 u_vWeights;\n"
                      "varying vec2 vp_vUV;\n"
                      "void main() {\n"
                      "  vec4 a = texture2D(u_sPicture, vp_vUV);\n"
                      "  vec4 b = texture2D(u_sGlow, vp_vUV);\n"
                      "  gl_FragColor = vec4(a.rgb * u_vWeights.x + b.rgb * u_vWeights.y, a.a * u_vWeights.z + b.a * "
                      "u_vWeights.w);\n"
                      "}\n";

// The shader does no scaling itself: the linear filter of the picture's texture blends
// neighbouring texels when the output has another size.
const char kCopyFS[] = "precision lowp float;\n"
                       "uniform sampler2D u_sInput;\n"
                       "varying vec2 vp_vUV;\n"
                       "void main() { gl_FragColor = texture2D(u_sInput, vp_vUV); }\n";

GLuint Compile(GLenum kind, const char* text)
{
    const auto& gl = sal::gles::GL();
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    BenchRequire(ok != 0, "a peer shader compiles");
    return shader;
}

// -1 is GL's own value for a uniform that does not exist; Pass tests mSecond against it to tell
// whether the program reads a second texture.
struct TProgram {
    GLuint mId = 0;
    GLint mInput = -1, mSecond = -1, mParam = -1;
};

// second and param may be null for programs without them, which leaves their locations at -1.
TProgram Link(const char* fs, const char* input, const char* second, const char* param)
{
    const auto& gl = sal::gles::GL();
    TProgram p;
    p.mId = gl.CreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, kQuadVS), ps = Compile(GL_FRAGMENT_SHADER, fs);
    gl.AttachShader(p.mId, vs);
    gl.AttachShader(p.mId, ps);
    // Attribute bindings take effect at link time, so they must come before LinkProgram. Fixed
    // slots 0 and 1 in every peer program let Draw set up the quad's arrays once for all passes.
    gl.BindAttribLocation(p.mId, 0, "a_vPos");
    gl.BindAttribLocation(p.mId, 1, "a_vUV");
    gl.LinkProgram(p.mId);
    GLint ok = 0;
    gl.GetProgramiv(p.mId, GL_LINK_STATUS, &ok);
    BenchRequire(ok != 0, "a peer program links");
    // An attached shader is only marked for deletion here; GL frees it together with the program.
    gl.DeleteShader(vs);
    gl.DeleteShader(ps);
    p.mInput = gl.GetUniformLocation(p.mId, input);
    if (second) p.mSecond = gl.GetUniformLocation(p.mId, second);
    if (param) p.mParam = gl.GetUniformLocation(p.mId, param);
    return p;
}

// A texture of w x h RGBA8 drawn into through its own framebuffer, with a
// 16-bit depth buffer where the scene draws into it.
struct TTarget {
    // Zero means not created. Free depends on that, so it can be called on targets that were never
    // made, such as the bloom's in a scaled peer.
    GLuint mTexture = 0, mFramebuffer = 0, mDepth = 0;
    int mW = 0, mH = 0;

    void Make(int w, int h, GLint filter, bool depth)
    {
        const auto& gl = sal::gles::GL();
        mW = w;
        mH = h;
        gl.GenTextures(1, &mTexture);
        gl.BindTexture(GL_TEXTURE_2D, mTexture);
        // No pixels are uploaded, so the contents are undefined until something draws. The bloom
        // targets get no clear, as a pass covers them completely.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // OpenGL ES 2 needs clamped edges, and filters without mipmaps, to sample sizes such as
        // 480 x 320 that are not powers of two. Clamping also makes blur samples past the border
        // repeat the edge texel.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.GenFramebuffers(1, &mFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
        if (depth) {
            gl.GenRenderbuffers(1, &mDepth);
            gl.BindRenderbuffer(GL_RENDERBUFFER, mDepth);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
            gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        BenchRequire(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, "a peer target is complete");
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void Free()
    {
        const auto& gl = sal::gles::GL();
        if (mFramebuffer) gl.DeleteFramebuffers(1, &mFramebuffer);
        if (mDepth) gl.DeleteRenderbuffers(1, &mDepth);
        if (mTexture) gl.DeleteTextures(1, &mTexture);
        *this = TTarget();
    }
};

// The preset's frame by plain GL: the scene's recorded calls into the
// peer's picture target, then the passes after it by hand.
class CPlainPost {
public:
    // Only stores the settings and makes no GL objects; Build must run before Draw.
    CPlainPost(bool bloom, unsigned w, unsigned h) : mBloom(bloom), mW(static_cast<int>(w)), mH(static_cast<int>(h)) {}
    // A copy would hold the same GL names and delete them a second time.
    CPlainPost(const CPlainPost&) = delete;
    CPlainPost& operator=(const CPlainPost&) = delete;
    // Needs the GL context still current. Names that are zero are skipped, so a peer that was
    // never built, or has only the scaled copy's program, is released the same way.
    ~CPlainPost()
    {
        const auto& gl = sal::gles::GL();
        for (TTarget* t : {&mOutput, &mPicture, &mBright, &mAcross, &mSoft}) t->Free();
        for (TProgram* p : {&mBrightPass, &mBlur, &mAdd, &mCopy})
            if (p->mId) gl.DeleteProgram(p->mId);
        if (mQuad) gl.DeleteBuffers(1, &mQuad);
    }

    // Records one frame of the preset and makes the peer from it; the
    // preset's picture is kept to compare with.
    void Build(CFrameScene& scene, const char* preset, float scale)
    {
        std::vector<benchgl::TOp> ops;
        benchgl::StartRecording(ops);
        const bool drawn = scene.Frame(preset, static_cast<unsigned>(mW), static_cast<unsigned>(mH));
        benchgl::StopRecording();
        BenchRequire(drawn && !benchgl::gUnreadable, "the preset's frame recorded");
        // The frame's first call clears the output; the preset's own passes
        // are its last draws (four for the bloom, one for the scaled copy).
        const std::size_t own = mBloom ? 4 : 1;
        std::size_t draws = 0, first = ops.size();
        // Walks back from the end until the preset's own draws are counted, stepping over clears,
        // and leaves first at the earliest of them. With a clear at 0, scene draws at 1 to 5 and
        // bloom passes at 6 to 9, first ends at 6 and ops[5] is the last scene call.
        while (first > 0 && draws < own) {
            --first;
            if (!ops[first].mClear) ++draws;
        }
        // first > 1 guarantees at least one scene call between the output's clear and the passes,
        // so ops[first - 1] below is not that clear.
        BenchRequire(!ops.empty() && ops[0].mClear && draws == own && first > 1, "the preset's passes found");
        const GLint output = ops[0].mFixed.mFramebuffer;
        const GLint picture = ops[first - 1].mFixed.mFramebuffer;
        // The last call before the passes is taken to draw the picture, so its framebuffer must
        // differ from the output, and the final pass must return to the output.
        BenchRequire(ops.back().mFixed.mFramebuffer == output && picture != output, "the passes end on the output");
        // Frame has already given this target back to the pool, so it must be read now, before
        // another frame can draw over it.
        mOurs = qorbench::ReadFramebuffer(static_cast<GLuint>(output), mW, mH);
        std::memcpy(mClearColour, ops[0].mClearColour, sizeof(mClearColour));

        // The size comes from the renderer's own Layout and not from a multiplication here, so its
        // rounding is shared. The recorded calls are replayed for that size and would not fit a
        // target of another.
        const int pw = mBloom ? mW : static_cast<int>(CScaledRenderer::Layout(mW, mH, scale).mPicW);
        const int ph = mBloom ? mH : static_cast<int>(CScaledRenderer::Layout(mW, mH, scale).mPicH);
        mOutput.Make(mW, mH, GL_NEAREST, true);
        mPicture.Make(pw, ph, GL_LINEAR, true);
        if (mBloom) {
            // A quarter of each side, rounded down to an even number. 480 x 320 gives 120 x 80; a
            // width of 500 would give 125 and then 124.
            const int bw = (mW / 4) & ~1, bh = (mH / 4) & ~1;
            mBright.Make(bw, bh, GL_LINEAR, false);
            mAcross.Make(bw, bh, GL_LINEAR, false);
            mSoft.Make(bw, bh, GL_LINEAR, false);
            mBrightPass = Link(kBrightFS, "u_sInput", nullptr, "u_fThreshold");
            mBlur = Link(kBlurFS, "u_sInput", nullptr, "u_vOffset");
            mAdd = Link(kAddFS, "u_sPicture", "u_sGlow", "u_vWeights");
        } else {
            mCopy = Link(kCopyFS, "u_sInput", nullptr, nullptr);
        }
        const auto& gl = sal::gles::GL();
        // Each corner is x, y, u, v in triangle strip order. Position (-1, -1) has texture
        // coordinate (0, 0), so the passes do not flip the picture.
        const GLfloat quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        gl.GenBuffers(1, &mQuad);
        gl.BindBuffer(GL_ARRAY_BUFFER, mQuad);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);

        // The scene's calls between the output's clear and the passes, the
        // picture's target swapped for the peer's.
        std::vector<benchgl::TOp> sceneOps(std::make_move_iterator(ops.begin() + 1),
                                           std::make_move_iterator(ops.begin() + static_cast<std::ptrdiff_t>(first)));
        // Only calls into the picture are redirected. Calls with other framebuffers keep the
        // engine's own, which therefore must still exist while the peer draws.
        for (benchgl::TOp& op : sceneOps)
            if (op.mFixed.mFramebuffer == picture) op.mFixed.mFramebuffer = static_cast<GLint>(mPicture.mFramebuffer);
        mScene = std::make_unique<benchgl::CPlainFrame>(std::move(sceneOps));
        // The flag stays set until the scene's next Frame, so it also covers the Draw calls and
        // the deletions that follow.
        scene.Touched();

        Draw();
        const std::vector<std::uint8_t> plain = qorbench::ReadFramebuffer(mOutput.mFramebuffer, mW, mH);
        BenchRequire(std::any_of(mOurs.begin(), mOurs.end(), [this](std::uint8_t c) { return c != mOurs[0]; }),
                     "the preset's frame shows more than one colour");
        // The largest difference of any one byte. Both pictures are read at mW x mH, so the index
        // fits both. Values of 128 and 130 give 2, which is over the limit BM_PlainFrame sets.
        mWorst = 0;
        for (std::size_t i = 0; i < plain.size(); ++i)
            mWorst = std::max(mWorst, std::abs(int(plain[i]) - int(mOurs[i])));
    }

    // One whole peer frame: clear, replayed scene, then the passes. It sets the state it needs
    // itself, because each call starts from whatever the previous one left behind.
    void Draw()
    {
        const auto& gl = sal::gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, mOutput.mFramebuffer);
        gl.Viewport(0, 0, mW, mH);
        // Colour mask, depth mask and scissor all limit what Clear touches, so they are reset
        // first. The passes below end with depth writes off; without this the depth clear of the
        // next frame would do nothing.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(mClearColour[0], mClearColour[1], mClearColour[2], mClearColour[3]);
        gl.ClearDepthf(1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Called before every replay because the clear above and the passes of the previous frame
        // set GL state by hand, outside the replay.
        mScene->Forget();
        mScene->Draw(false); // the frame ends after the passes below
        // The replayed scene leaves its own state on. Each pass must overwrite its whole target,
        // which blending, a depth or stencil test, scissoring or culling could prevent.
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_STENCIL_TEST);
        gl.DepthMask(GL_FALSE);
        // The scene may leave higher attribute arrays enabled on its own buffers; the quad uses 0
        // and 1 alone.
        for (GLuint a = 2; a < static_cast<GLuint>(benchgl::kAttribs); ++a) gl.DisableVertexAttribArray(a);
        gl.BindBuffer(GL_ARRAY_BUFFER, mQuad);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        // The pointers refer to the buffer bound just above, so the order matters. One vertex is
        // 16 bytes, with the texture coordinates starting at byte 8.
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                               reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
        if (mBloom) {
            // Uniforms go to the program in use, so each parameter is set after Pass and before
            // Quad. The threshold, offsets and weights are written out here, so a change to those
            // of the bloom graph has to be repeated for both to do the same work.
            Pass(mBright, mBrightPass, mPicture.mTexture, 0);
            gl.Uniform1f(mBrightPass.mParam, 0.7f);
            Quad();
            const float bw = static_cast<float>(mBright.mW), bh = static_cast<float>(mBright.mH);
            Pass(mAcross, mBlur, mBright.mTexture, 0);
            // Offsets are in texels divided by the width: at 120 texels, 1.5 / 120 = 0.0125 and
            // 3.5 / 120, about 0.029. Half-texel steps make the linear filter average two
            // neighbours, so each sample covers two texels.
            gl.Uniform4f(mBlur.mParam, 1.5f / bw, 0.0f, 3.5f / bw, 0.0f);
            Quad();
            // The second axis reads the result of the first and needs another target, since a
            // texture must not be read while it is being drawn into.
            Pass(mSoft, mBlur, mAcross.mTexture, 0);
            gl.Uniform4f(mBlur.mParam, 0.0f, 1.5f / bh, 0.0f, 3.5f / bh);
            Quad();
            Pass(mOutput, mAdd, mPicture.mTexture, mSoft.mTexture);
            // The picture and the glow are added at full strength, and the alpha is the picture's
            // alone.
            gl.Uniform4f(mAdd.mParam, 1.0f, 1.0f, 1.0f, 0.0f);
            Quad();
        } else {
            Pass(mOutput, mCopy, mPicture.mTexture, 0);
            Quad();
        }
        // The same wait as in Frame, so both sides are timed up to finished pixels.
        gl.Finish();
    }

    int Worst() const { return mWorst; }

private:
    // Prepares target, program and textures, and leaves the parameter uniform and the draw to the
    // caller. With second at 0, unit 1 is emptied, so the soft target bound there by the last add
    // is not still bound when it is drawn into again.
    void Pass(const TTarget& into, const TProgram& program, GLuint input, GLuint second)
    {
        const auto& gl = sal::gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, into.mFramebuffer);
        gl.Viewport(0, 0, into.mW, into.mH);
        gl.UseProgram(program.mId);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, second);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, input);
        gl.Uniform1i(program.mInput, 0);
        // Samplers start out on unit 0, so without this the add would read the picture twice and
        // never the glow.
        if (program.mSecond >= 0) gl.Uniform1i(program.mSecond, 1);
    }
    static void Quad() { sal::gles::GL().DrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

    bool mBloom;
    int mW, mH;
    // The scaled copy makes only the first two; the other three belong to the bloom.
    TTarget mOutput, mPicture, mBright, mAcross, mSoft;
    TProgram mBrightPass, mBlur, mAdd, mCopy;
    GLuint mQuad = 0;
    GLfloat mClearColour[4] = {};
    std::unique_ptr<benchgl::CPlainFrame> mScene;
    std::vector<std::uint8_t> mOurs;
    // Stays at -1 until Build has compared the pictures.
    int mWorst = -1;
};

// Recording, building and comparing happen before the timed loop, which holds nothing but Draw.
// The match is required first, so a peer that draws something else is not timed.
void BM_PlainFrame(benchmark::State& state, bool bloom)
{
    CFrameScene* scene = Scene();
    if (!scene) {
        state.SkipWithError("no scene");
        return;
    }
    const auto w = static_cast<unsigned>(state.range(0)), h = static_cast<unsigned>(state.range(1));
    CPlainPost peer(bloom, w, h);
    peer.Build(*scene, bloom ? "Postprocess" : "Scaled", kScale);
    BenchRequire(peer.Worst() <= 1, "the peer's picture matches the preset's within 1 per channel");
    for (auto _ : state) peer.Draw();
    state.counters["max_diff"] = peer.Worst();
}

// The sizes, unit and wall clock are those of BM_Frame, so each row can be read against the
// preset's row of the same size.
BENCHMARK_CAPTURE(BM_PlainFrame, Scaled, false)
    ->Args({480, 320})
    ->Args({960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainFrame, Postprocess, true)
    ->Args({480, 320})
    ->Args({960, 640})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
