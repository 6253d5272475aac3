// Full frames of the "Default", "Scaled" (scale 0.75) and "Postprocess"
// presets, each next to the bare opaque pass of the same scene (the sorted
// phase alone), on a headless context at 480 x 320 and 960 x 640: the
// milliseconds each feature adds. The scene: 200 quads that cast and receive
// shadows over a ground, four directional lights (one shadow map for the
// strongest), one mirror in texture mode, and the authored bloom graph with
// its filter shaders built from data/ into a temporary working folder.
// Before timing, every preset must render a frame.

#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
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

constexpr unsigned kObjects = 200;

struct TRand {
    unsigned s = 12345;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

std::string SourceText(const std::string& relative)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR "/") + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CFrameScene {
public:
    bool Init()
    {
        if (!vyn::Init(nullptr)) return false;
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) return false;
        }
        sal::TScreenInfo screen;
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
        mFolder = "/tmp/qor-renderers-bench-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        for (const char* rel : {"shaders/common/postprocess/add2.shd", "shaders/common/postprocess/blur.shd",
                                "shaders/common/postprocess/brightpass.shd", "shaders/common/postprocess/copy.shd",
                                "postprocess/common/bloom.ppf"})
            if (!Stage(rel, "data/pak/" + std::string(rel) + ".txt")) return false;
        BenchRequire(vyn::io::CFileSystem::GetInstance()->Init(vyn::io::CPath(mFolder.c_str())), "working folder");
        if (!mApi.Create(mRender, &mRes, qor::vyn::io::CFileSystem::GetInstance())) return false;

        geotest::TGeoDoc d;
        d.mFormat = "0x002";
        d.mSubSets = "[ " + geotest::SubSet("Body", 0, 6, 0, 4) + " ]";
        d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
        geotest::TBytes v;
        for (int i = 0; i < 4; ++i) v.F({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0});
        d.mVertices = v.Bin(12);
        d.mMin = geotest::Floats({-1, -1, 0});
        d.mMax = geotest::Floats({1, 1, 0});
        d.mSphere = geotest::Floats({0, 0, 0, 1.5f});
        const std::string mesh = Write("quad.geo", d.Text());
        const std::string shader = Write(
            "flat.shd",
            "{ .Constants { .Tint [ Color 1 [ 0.6 0.6 0.6 1.0 ] ] } .Programs { .Flat { .Programable { .Variations { "
            ".alphatest_none_fog_none { .FS \"precision mediump float; uniform vec4 g_vTint; void main() { "
            "gl_FragColor = g_vTint; }\" .VS \"attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 "
            "g_mWorld2View; void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }\" } "
            "} .Constants [ [ \"Tint\" color 1 ] ] } } } .PixelModes { .M { .CullFace None } } .Variations [ [ Flat M "
            "] ] .Passes { .DiffuseOpaque (Return +0) .Shadow (Return +0) .ReflectionOpaque (Return +0) } }");
        const std::string visual =
            Write("quad.vis", "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + shader + "\" } } }");
        std::string childs = ".ground { .Type 'Object' .Properties { .Position [ 0 0 0 ] .Scale [ 30 30 1 ] } "
                             ".Visuals { .v @\"" +
                             visual + "\" } } ";
        childs +=
            ".mirror { .Type 'Reflector' .Properties { .Position [ 0 12 3 ] .Normal [ 0 -1 0 ] .Tangent [ 1 0 0 ] "
            ".Bitangent [ 0 0 1 ] .Center [ 0 0 0 ] .Width 10 .Height 6 } } ";
        TRand r;
        for (unsigned i = 0; i < kObjects; ++i) {
            const V3 at{(2.f * r.Next() - 1.f) * 12.f, (2.f * r.Next() - 1.f) * 10.f, 1.f + 2.f * r.Next()};
            childs += ".o" + std::to_string(i) + " { .Type 'Object' .Properties { .Position [ " + std::to_string(at.x) +
                      " " + std::to_string(at.y) + " " + std::to_string(at.z) +
                      " ] .Scale [ 0.4 0.4 1 ] } .Visuals { .v @\"" + visual + "\" } } ";
        }
        const std::string doc = "{ .Scene { .Childs { " + childs + " } } }";
        mDoc = std::make_unique<CBinDoc>();
        vyn::CMemInputStream in(doc.data(), static_cast<unsigned>(doc.size()));
        if (!res::CTextParser::Load(&in, *mDoc)) return false;
        mScene = gfxWorld(mApi.Get()->GetWorld()).CreateScene(HStr("bench"));
        mGroup = gfxScnGrp(mApi.Get()->GetWorld()->CreateGroup(
            HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())), nullptr, false));
        if (!mScene.IsOk() || !mGroup.IsOk()) return false;
        mScene.AddGroup(mGroup);
        for (unsigned i = 0; i <= kObjects; ++i) {
            const std::string name = i == kObjects ? "ground" : "o" + std::to_string(i);
            CScnFrame* f = mGroup.Get()->FindChild(HStr(name.c_str()), true);
            if (!f) return false;
            f->SetFlags(f->GetFlags() | kFrameShadowCaster | kFrameShadowReceiver);
            mObjects.push_back(f);
        }
        const CScnFrame* mirror = mGroup.Get()->FindReflector(HStr("mirror"), true);
        if (!mirror) return false;
        mReflectors.push_back(mirror);
        mScene.Get()->UpdateForRender(16);
        (void)mScene.Get()->GetSpatialMgr()->Update();

        const V3 dirs[4] = {{0.3f, 0.2f, -1.f}, {-0.5f, 0.1f, -1.f}, {0.1f, -0.6f, -1.f}, {0.7f, 0.7f, -0.5f}};
        for (const V3& dir : dirs) {
            auto* l = vyn::mem::New<CScnLight>();
            l->SetLightType(eLightType_Directional);
            l->SetDirection(dir);
            l->SetEnabled(true);
            mLightFrames.emplace_back(l);
            mLightNodes.push_back(std::make_unique<CSpatialNode>(l));
            l->SetSpatialNode(mLightNodes.back().get());
            mLights.push_back(l);
        }
        mCamera =
            dtl::CRefPtr<CScnCam>(mApi.Get()->GetWorld()->CreateCamera(HStr("cam"), res::CResLock(), nullptr, false));
        if (!mCamera) return false;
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

    CRenderer* Renderer(const char* preset)
    {
        const CAPI::TPresetEntry* entry = mApi.Get()->FindPreset(HStr(preset));
        return entry ? entry->second.Renderer.get() : nullptr;
    }

    // One frame into a pooled w x h target: the preset's renderer, or with
    // a null preset the bare opaque pass.
    bool Frame(const char* preset, unsigned w, unsigned h)
    {
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        gal::CRenderManager* rm = mRender->GetRenderManager();
        const gal::CTextureBase* colour =
            rm->GetTarget(w, h, HStr("R8G8B8A8"), gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp);
        if (!colour || !target->PushViewport()) return false;
        target->SetColorTarget(colour);
        (void)target->Validate();
        target->SetViewport(0, 0, w, h, 0.0f, 1.0f);
        target->Clear(gal::TColor(0.1f, 0.1f, 0.2f, 1.0f), 1.0f, 0, 0xFFFFFFFFu);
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
            const CSimpleRenderPhase::TPassEntry passes[1] = {{data.Params.Passes.Opaque, eSorter_None}};
            mBare.Execute(eye, world2cam, mCamera->GetProj(), data.Objects, CSimpleRenderPhase::TPassList(passes, 1),
                          target, nullptr, nullptr, gal::TColor(0, 0, 0, 0), GVec4<float>{0, 0, -1, -1});
        }
        sal::gles::GL().Finish();
        // The level below binds again at the next validation if it refuses now.
        (void)target->PopViewport();
        rm->ReleaseTarget(colour);
        return ok;
    }

    gfxAPI mApi;

private:
    bool Stage(const std::string& rel, const std::string& source)
    {
        const std::string text = SourceText(source);
        if (text.empty()) return false;
        std::filesystem::create_directories(std::filesystem::path(mFolder + rel).parent_path());
        return !Write(rel, text).empty();
    }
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
    std::vector<const CScnFrame*> mObjects, mLights, mReflectors;
    std::vector<dtl::CRefPtr<CScnFrame>> mLightFrames;
    std::vector<std::unique_ptr<CSpatialNode>> mLightNodes;
    CSimpleRenderPhase mBare;
};

CFrameScene* gScene = nullptr;

CFrameScene* Scene()
{
    static bool sTried = false;
    if (!sTried) {
        sTried = true;
        auto* scene = new CFrameScene();
        if (scene->Init()) {
            if (auto* scaled = static_cast<CScaledRenderer*>(scene->Renderer("Scaled"))) scaled->SetScale(0.75f);
            bool all = true;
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

} // namespace

BENCHMARK_MAIN();
