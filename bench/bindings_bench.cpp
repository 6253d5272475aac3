// Inspection bindings, on a headless context: the property table of
//  - a scene object with 64 child objects (its frame and object entries and
//    one counted reference per child), and
//  - a scene object with four visuals (its entries and one counted
//    reference per visual),
//  - the render manager with 500 textures: its counts and five resource
//    lists, and every listed texture's own table, and
//  - a shader instance edited as an inspector does (its table read, one
//    real changed, the table set back),
// read through the bindings registry as an inspector reads them, against
// RTTR (Debian librttr-dev) enumerating the registered properties of classes
// with the same fields and reading each into a variant, a list's elements
// one variant each (and, for the edit, setting the one property). Before
// timing each pair reads once and must agree on the number of values and on
// the position and the names of the references.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BinDoc.h"
#include "BindingsPeer.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "geometry_res_fixture.h"
#include "gl_root.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The two objects in a graphics root's world, and their peers.
class CBindScene {
public:
    // Writes a mesh, a shader and four visuals as files, then parses a scene text that refers to
    // the visuals and creates a group from it. The peers are filled by hand with the same names
    // and positions. The first failed check returns false, which Scene() turns into a failed
    // requirement.
    bool Init()
    {
        if (!vyn::Init(nullptr) || !mRoot.Init(64, 64, "bindings-bench")) return false;
        const std::string mesh = mRoot.Write("quad.geo", geotest::UnitQuadDoc().Text());
        const std::string shader = mRoot.Write(
            "flat.shd",
            "{ .Programs { .Flat { .Programable { .Variations { .alphatest_none_fog_none { .FS \"precision mediump "
            "float; void main() { gl_FragColor = vec4(1.0); }\" .VS \"attribute vec3 g_vPosData; uniform mat4 "
            "g_mObj2World; uniform mat4 g_mWorld2View; void main() { gl_Position = g_mWorld2View * g_mObj2World * "
            "vec4(g_vPosData, 1.0); }\" } } } } } .PixelModes { .M { } } .Variations [ [ Flat M ] ] "
            ".Passes { .DiffuseOpaque (Return +0) } }");
        // Write returns the name that later files quote, and an empty one is treated as failure.
        // The order matters: the visuals need the names of the mesh and shader, and the scene text
        // needs those of the visuals.
        if (mesh.empty() || shader.empty()) return false;
        std::string visuals;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "v" + std::to_string(i) + ".vis";
            const std::string file =
                mRoot.Write(name, "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + shader + "\" } } }");
            visuals += ".v" + std::to_string(i) + " @\"" + file + "\" ";
        }
        // Each pass adds one child, for example c3 at position 3 0 0. The peer loop below uses the
        // same name and x, so a change here has to be made there too.
        std::string childs;
        for (int i = 0; i < 64; ++i)
            childs += ".c" + std::to_string(i) + " { .Type 'Object' .Properties { .Position [ " + std::to_string(i) +
                      " 0 0 ] } } ";
        // The parent has children but no visuals and the carrier has visuals but no children, so
        // each pair of benchmarks measures one kind of reference.
        const std::string text = "{ .Scene { .Childs { .parent { .Type 'Object' .Childs { " + childs +
                                 " } } .carrier { .Type 'Object' .Visuals { " + visuals + " } } } } }";
        // The document is a member because the group is created from it; End() lets go of the
        // group first and of the document after it.
        mDoc = std::make_unique<qortest::CBinDoc>();
        vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        if (!res::CTextParser::Load(&in, *mDoc)) return false;
        CWorld* world = mRoot.mApi.Get()->GetWorld();
        mGroup = gfxScnGrp(
            world->CreateGroup(HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())), nullptr, false));
        if (!mGroup.IsOk()) return false;
        CScnFrame* parent = mGroup.Get()->FindChild(HStr("parent"), true);
        CScnFrame* carrier = mGroup.Get()->FindChild(HStr("carrier"), true);
        if (!parent || !carrier) return false;
        mParent._init(dtl::TypeId<CScnFrame>(), parent, parent, parent);
        mCarrier._init(dtl::TypeId<CScnFrame>(), carrier, carrier, carrier);

        // Sized before the loop because the parent stores the address of each element; growing the
        // vector later would leave those pointers dangling. The visuals below follow the same
        // rule.
        mPeerChilds.resize(64);
        for (int i = 0; i < 64; ++i) {
            mPeerChilds[i].mName = "c" + std::to_string(i);
            mPeerChilds[i].mPosition.x = float(i);
            mPeerParent.mChilds.push_back(&mPeerChilds[i]);
        }
        mPeerParent.mName = "parent";
        mPeerVisuals.resize(4);
        for (int i = 0; i < 4; ++i) {
            mPeerVisuals[i].mId = "v" + std::to_string(i);
            mPeerCarrier.mVisuals.push_back(&mPeerVisuals[i]);
        }
        mPeerCarrier.mName = "carrier";
        // Confirms that all four visuals reached the object, so that the benchmark cannot quietly
        // measure a smaller table. The cast relies on the carrier being declared with type
        // 'Object' in the scene text.
        return static_cast<CScnObj*>(carrier)->GetNumVisuals() == 4;
    }

    void End()
    {
        // Releases in the reverse order of Init(): the bound references, the group they point
        // into, the document the group came from, and last the graphics root.
        mParent = vynBindedObj();
        mCarrier = vynBindedObj();
        mGroup = gfxScnGrp();
        mDoc.reset();
        mRoot.End();
    }

    qorbench::CGLRoot mRoot;
    std::unique_ptr<qortest::CBinDoc> mDoc;
    gfxScnGrp mGroup;
    vynBindedObj mParent, mCarrier;
    // These two hold plain pointers into the vectors below, so those vectors must live as long and
    // keep their size.
    qorbench::RObject mPeerParent, mPeerCarrier;
    std::vector<qorbench::RObject> mPeerChilds;
    std::vector<qorbench::RVisual> mPeerVisuals;
};

CBindScene& Scene()
{
    // Built on the first call and shared by all benchmarks, including those of the render manager.
    // The callers ask for it ahead of their timing loops, so the set-up is not timed. The object
    // is never deleted, so no destructor runs at program exit.
    static CBindScene* scene = [] {
        auto* s = new CBindScene;
        BenchRequire(s->Init(), "the benchmark's scene on a headless context");
        return s;
    }();
    return *scene;
}

// Ours has "Category" section entries the peer's classes have no field for:
// the references are compared at their places with those left out.
void Agree(const CPropTable& ours, const qorbench::CPeerTable& peer)
{
    std::vector<std::pair<std::uint32_t, std::string>> a;
    // Counts the entries other than "Category" and so gives each reference its place on the peer's
    // side. With Category, a name, Category, a reference, the reference is recorded at place 1 and
    // the total is 2.
    std::uint32_t plain = 0;
    for (std::uint32_t i = 0; i < ours.GetSize(); ++i) {
        if (ours.GetName(i) == HStr("Category")) continue;
        if (IsPropTypeOf<vynBindedObj>(ours.GetType(i))) {
            std::string key = ours.GetName(i).c_str();
            // Our names are lowered before comparing, so the peer's have to be in lower case. The
            // cast to unsigned char is needed because tolower is undefined for negative char
            // values.
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            a.emplace_back(plain, key);
        }
        ++plain;
    }
    BenchRequire(plain == qorbench::PeerSize(peer), "both sides read as many values");
    BenchRequire(a == qorbench::PeerRefs(peer), "both sides give the references at the same places, by the same names");
}

void Run(benchmark::State& state, const vynBindedObj& obj, std::size_t refs)
{
    // One table serves all iterations, as on the peer's side, so creating and destroying it is not
    // timed. The refs argument is only reported as a counter and does not affect the work.
    CPropTable table;
    for (auto _ : state) {
        BenchRequire(obj.GetProperties(table), "the registry reads the object");
        benchmark::DoNotOptimize(table.GetSize());
    }
    state.counters["refs"] = double(refs);
}

void RunPeer(benchmark::State& state, const qorbench::RObject& obj, std::size_t refs)
{
    // The peer's table is made and freed through a pair of functions, so the deleter is passed
    // explicitly instead of using delete.
    std::unique_ptr<qorbench::CPeerTable, void (*)(qorbench::CPeerTable*)> table(qorbench::NewPeerTable(),
                                                                                 &qorbench::DeletePeerTable);
    for (auto _ : state) {
        qorbench::PeerRead(obj, *table);
        benchmark::DoNotOptimize(table.get());
    }
    state.counters["refs"] = double(refs);
}

void Check(const vynBindedObj& obj, const qorbench::RObject& peer)
{
    CPropTable ours;
    std::unique_ptr<qorbench::CPeerTable, void (*)(qorbench::CPeerTable*)> theirs(qorbench::NewPeerTable(),
                                                                                  &qorbench::DeletePeerTable);
    BenchRequire(obj.GetProperties(ours), "the registry reads the object");
    qorbench::PeerRead(peer, *theirs);
    Agree(ours, *theirs);
}

void BM_FrameWith64Children_Bindings(benchmark::State& state)
{
    // Both benchmarks of a pair run Check, so the comparison also takes place when a filter
    // selects just one of them.
    CBindScene& s = Scene();
    Check(s.mParent, s.mPeerParent);
    Run(state, s.mParent, 64);
}

void BM_FrameWith64Children_Rttr(benchmark::State& state)
{
    CBindScene& s = Scene();
    Check(s.mParent, s.mPeerParent);
    RunPeer(state, s.mPeerParent, 64);
}

void BM_ObjectWith4Visuals_Bindings(benchmark::State& state)
{
    CBindScene& s = Scene();
    Check(s.mCarrier, s.mPeerCarrier);
    Run(state, s.mCarrier, 4);
}

void BM_ObjectWith4Visuals_Rttr(benchmark::State& state)
{
    CBindScene& s = Scene();
    Check(s.mCarrier, s.mPeerCarrier);
    RunPeer(state, s.mPeerCarrier, 4);
}

// The render manager of the scene's root with 500 textures, and a shader
// instance with a real, a counter and a colour; their peers.
class CBackEnd {
public:
    // Creates the textures and the shader instance, then reads the manager through the registry
    // and builds the peer's lists from what it found. The peer therefore matches the real
    // contents, including resources that the scene itself created. Because it uses Scene(), the
    // scene is built first if no other benchmark has done so.
    bool Init()
    {
        gal::CRenderManager* manager = Scene().mRoot.mRender->GetRenderManager();
        for (int i = 0; i < 500; ++i) {
            // The names bench0 to bench499 are distinct, so each pass asks the manager for a new
            // texture.
            dtl::CRefPtr<gal::CTextureBase> t(manager->CreateTexture(HStr(("bench" + std::to_string(i)).c_str()),
                                                                     gal::TResourceLoader(), dtl::any(), false));
            if (!t) return false;
            t->mWidth = t->mHeight = 64;
            mTextures.push_back(t);
        }
        mManager._init(dtl::TypeId<gal::CRenderManager>(), nullptr, manager, manager);
        mShader.assign(manager->CreateShader(HStr("BenchLit"), gal::TResourceLoader(), dtl::any(), false));
        if (!mShader || !mShader->Init()) return false;
        // The constants are added before the instance is taken, and the edit benchmark later looks
        // up Gloss in that instance's table by this name and as a float.
        mShader->AddConstant(true, HStr("Gloss"), 0.5f, false);
        mShader->AddConstant(true, HStr("Mode"), 1u, false);
        mShader->AddConstant(true, HStr("Tint"), GVec4<float>{1, 1, 1, 1}, false);
        mInstance = mShader->GetInstance(CPropTable());
        if (!mInstance) return false;
        // GetInstance hands out a const instance, but the edit benchmark writes to it through
        // SetProperties, so the binding needs a mutable pointer.
        auto* instance = const_cast<gal::CShaderInstance*>(mInstance.get());
        mBoundInstance._init(dtl::TypeId<gal::CShaderInstance>(), instance, instance, instance);

        // The peer lists as many resources under the same names.
        CPropTable table;
        BenchRequire(mManager.GetProperties(table), "the registry reads the render manager");
        // The two arrays run in parallel: entries of the list named lists[l] are copied to
        // peerLists[l], so both must keep the same order.
        const char* lists[] = {"Textures", "Shaders", "Geometries", "BakedTextures", "Targets"};
        std::vector<qorbench::RTexture*>* peerLists[] = {&mPeer.mTextures, &mPeer.mShaders, &mPeer.mGeometries,
                                                         &mPeer.mBakedTextures, &mPeer.mTargets};
        // The peer lists store addresses of these elements. The five lists together must stay
        // within 1,024 entries, because a reallocation would invalidate the pointers already
        // stored.
        mPeerTextures.reserve(1024);
        for (int l = 0; l < 5; ++l) {
            CPropTable list;
            const vynBindedObj* ref =
                table.GetValueAs<vynBindedObj>(table.Find(HStr(lists[l]), PropTypeOf<vynBindedObj>()));
            BenchRequire(ref && ref->GetProperties(list), "the registry reads a list");
            for (std::uint32_t i = 0; i < list.GetSize(); ++i) {
                mPeerTextures.emplace_back();
                mPeerTextures.back().mId = list.GetName(i).c_str();
                peerLists[l]->push_back(&mPeerTextures.back());
            }
        }
        // The test is for at least 500 because the manager may list textures besides the ones made
        // here.
        return mPeer.mTextures.size() >= 500;
    }

    // Everything an inspector opens: the manager, its lists and every
    // texture of the texture list. The number of values read.
    std::size_t Read(CPropTable& table, CPropTable& list, CPropTable& each) const
    {
        // The three tables must be distinct objects: table is still being walked while list is
        // refilled, and list while each is refilled.
        BenchRequire(mManager.GetProperties(table), "the registry reads the render manager");
        // The first five entries are plain values and count as they are; from index 5 on, each
        // entry is a reference to a list and adds the length of that list. The entry for the list
        // itself is not counted.
        std::size_t values = 5;
        for (std::uint32_t l = 5; l < table.GetSize(); ++l) {
            BenchRequire(table.GetValueAs<vynBindedObj>(l)->GetProperties(list), "the registry reads a list");
            values += list.GetSize();
            // Index 5 is the texture list, the one whose elements are opened too. With 500
            // textures of k values each, it adds 500 + 500k, while each of the other lists adds
            // just its length.
            if (l != 5) continue;
            for (std::uint32_t i = 0; i < list.GetSize(); ++i) {
                BenchRequire(list.GetValueAs<vynBindedObj>(i)->GetProperties(each), "the registry reads a texture");
                values += each.GetSize();
            }
        }
        return values;
    }

    // These references keep the 500 textures alive for as long as the back end exists, which is to
    // the end of the program.
    std::vector<dtl::CRefPtr<gal::CTextureBase>> mTextures;
    dtl::CRefPtr<gal::CShader> mShader;
    dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
    vynBindedObj mManager, mBoundInstance;
    qorbench::RRenderManager mPeer;
    std::vector<qorbench::RTexture> mPeerTextures;
    qorbench::RInstance mPeerInstance;
};

CBackEnd& BackEnd()
{
    static CBackEnd* backEnd = [] {
        auto* b = new CBackEnd;
        BenchRequire(b->Init(), "the render manager's textures and the shader instance");
        return b;
    }();
    return *backEnd;
}

using TPeerTablePtr = std::unique_ptr<qorbench::CPeerTable, void (*)(qorbench::CPeerTable*)>;

void BM_RenderManagerListsWith500Textures_Bindings(benchmark::State& state)
{
    const CBackEnd& b = BackEnd();
    CPropTable table, list, each;
    TPeerTablePtr peer(qorbench::NewPeerTable(), &qorbench::DeletePeerTable);
    TPeerTablePtr peerEach(qorbench::NewPeerTable(), &qorbench::DeletePeerTable);
    // The two totals are compared once before timing. That first pass also fills the tables, so
    // the timed passes start with tables that have been used.
    BenchRequire(b.Read(table, list, each) == qorbench::PeerReadManager(b.mPeer, *peer, *peerEach),
                 "both sides read as many values");
    for (auto _ : state) benchmark::DoNotOptimize(b.Read(table, list, each));
    // Taken from the peer's list, which was copied from the manager's, so it can be above 500.
    state.counters["textures"] = double(b.mPeer.mTextures.size());
}

void BM_RenderManagerListsWith500Textures_Rttr(benchmark::State& state)
{
    const CBackEnd& b = BackEnd();
    TPeerTablePtr peer(qorbench::NewPeerTable(), &qorbench::DeletePeerTable);
    TPeerTablePtr peerEach(qorbench::NewPeerTable(), &qorbench::DeletePeerTable);
    for (auto _ : state) benchmark::DoNotOptimize(qorbench::PeerReadManager(b.mPeer, *peer, *peerEach));
    state.counters["textures"] = double(b.mPeer.mTextures.size());
}

void BM_ShaderInstanceEdit_Bindings(benchmark::State& state)
{
    CBackEnd& b = BackEnd();
    CPropTable table;
    BenchRequire(b.mBoundInstance.GetProperties(table), "the registry reads the instance");
    // The index is looked up once and reused in every iteration, so the instance has to list its
    // properties in the same order on each read.
    const std::uint32_t gloss = table.Find(HStr("Gloss"), PropTypeOf<float>());
    BenchRequire(gloss != CPropTable::INVALID_PROPERTY, "the instance lists its real");
    float value = 0.0f;
    for (auto _ : state) {
        BenchRequire(b.mBoundInstance.GetProperties(table), "the registry reads the instance");
        *table.GetValueAs<float>(gloss) = value;
        BenchRequire(b.mBoundInstance.SetProperties(table), "the registry sets the instance");
        // A new value for each pass. Three iterations write 0, 1 and 2 and leave value at 3, so
        // the last one written is value - 1, which is what the check after the loop expects.
        value += 1.0f;
    }
    // Reads the instance's own parameters and not the registry, so the check does not depend on
    // the code being measured. The bound table has two entries ahead of the parameters, hence the
    // 2: table index 2 is parameter 0.
    const float* written = static_cast<const float*>(b.mInstance->GetParams().mRaw.value(gloss - 2u));
    BenchRequire(written && *written == value - 1.0f, "the edit reached the instance");
}

void BM_ShaderInstanceEdit_Rttr(benchmark::State& state)
{
    CBackEnd& b = BackEnd();
    TPeerTablePtr peer(qorbench::NewPeerTable(), &qorbench::DeletePeerTable);
    float value = 0.0f;
    for (auto _ : state) {
        // This one call stands for the read, change and set that the other benchmark does in three
        // statements.
        qorbench::PeerEditInstance(b.mPeerInstance, *peer, value);
        value += 1.0f;
    }
    BenchRequire(b.mPeerInstance.mGloss == value - 1.0f, "the edit reached the peer");
}

// The two sides of each comparison are registered next to each other, so their results appear on
// adjacent rows.
BENCHMARK(BM_FrameWith64Children_Bindings);
BENCHMARK(BM_FrameWith64Children_Rttr);
BENCHMARK(BM_ObjectWith4Visuals_Bindings);
BENCHMARK(BM_ObjectWith4Visuals_Rttr);
BENCHMARK(BM_RenderManagerListsWith500Textures_Bindings);
BENCHMARK(BM_RenderManagerListsWith500Textures_Rttr);
BENCHMARK(BM_ShaderInstanceEdit_Bindings);
BENCHMARK(BM_ShaderInstanceEdit_Rttr);

} // namespace

BENCHMARK_MAIN();
