// Geometry batcher: the cost of one Commit of N queued draws (sort, runs,
// merge of touching index runs, copy into the batch buffer) on a headless
// context. The program only counts what it is asked to draw, so the figures
// are the batcher's own; the counters compare the draws issued with the one
// draw per primitive an unbatched pass would make.
//
// The scene: 4 shader states x 16 transforms, drawing subsets of 30 indices
// of meshes in one shared buffer; a quarter of the subsets of each mesh are
// neighbours of another drawn with the same state, as with a model cut into
// material pieces.

#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using qor::GMat3x4;
using qor::GMat4x4;
using qor::gal::CGeometry;
using qor::gal::CGeometryBuffer;
using qor::gal::CRenderPrimitive;
using qor::gal::TBatchID;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// The counters are mutable because the overrides that raise them are const. A new program is built
// for each run of the benchmark function, so the tallies start from zero for every draw count.
class CCountingProgram : public qor::gal::CProgramBase {
public:
    CCountingProgram()
    {
        // The same value, 0x3, is given to the meshes' vertex format and to the shared buffer
        // further down. The AddRef is not matched by a release here, so balanced references taken
        // by others cannot bring the count of this stack object down to zero.
        mStreams = 0x3;
        AddRef();
    }
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase*) const override
    {
        ++mBinds;
        return true;
    }
    bool Draw(int first, int last, const GMat3x4<float>*, const GMat3x4<float>*, const GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        ++mDraws;
        // The range is half open: a call with first 0 and last 10 adds one draw and 10 primitives.
        // Merging lowers mDraws while mPrimitives still shows how much was asked for.
        mPrimitives += static_cast<std::uint64_t>(last - first);
        return true;
    }
    mutable std::uint64_t mBinds = 0;
    mutable std::uint64_t mDraws = 0;
    mutable std::uint64_t mPrimitives = 0;
};

// The mesh belongs to a unique_ptr, which ends its life; the reference taken here keeps the count
// above zero when smart pointers such as ref below let go.
struct TMesh : CGeometry {
    TMesh() : CGeometry(Name("Mesh"), nullptr) { AddRef(); }
};

// 64 subsets of 30 indices make 1,920 indices per mesh, and the 8 meshes put 15,360 into the
// shared buffer.
constexpr unsigned kMeshes = 8;
constexpr unsigned kSubsets = 64;
constexpr unsigned kSubsetIndices = 30;
constexpr unsigned kStates = 4;
constexpr unsigned kTransforms = 16;

void StartRuntimeOnce()
{
    // The initializer of a function-local static runs on the first call only, so running the
    // benchmark again for another draw count does not start the registries twice.
    static const bool sStarted = [] {
        BenchRequire(qor::vyn::CHStrMgr::mHolder.Init(), "names");
        BenchRequire(qor::CPropDef::mHolder || qor::CPropHolder::StartGlobal(), "property registry");
        if (!qor::vyn::sStatManager) qor::vyn::Stats_Init();
        const unsigned id =
            qor::vyn::Stats_FindOrCreate<int>(qor::vyn::TStatName("gal_Hints"), qor::vyn::TStatName("BatchMaxSize"));
        // This is set before the first render target exists, and the batcher is obtained from such
        // a target.
        qor::vyn::Stats_Set<int>(id, 1000);
        return true;
    }();
    (void)sStarted;
}

void BM_BatcherCommit(benchmark::State& state)
{
    StartRuntimeOnce();
    qor::sal::egl::CEGLContext context;
    if (!context.InitHeadless(16, 16)) {
        state.SkipWithError("no headless OpenGL ES 2.0 context");
        return;
    }
    {
        // The inner block makes the program, variation, buffer and meshes go out of scope before
        // context.End() runs, while the context they were made under is still up.
        CCountingProgram program;
        const qor::gal::CVariation variation(qor::gal::TPixelMode(), &program);
        auto* target = qor::vyn::mem::New<qor::gal::GLES::CRenderTarget>(nullptr);
        qor::gal::CGeometryBatcher* batcher = target->GetBatcher();

        const qor::dtl::CRefPtr<CGeometryBuffer> buffer =
            CGeometryBuffer::Create(nullptr, 0x3, qor::gal::Buffer::Dynamic, 32);
        std::vector<std::unique_ptr<TMesh>> meshes;
        std::vector<std::unique_ptr<qor::ptable>> params;
        bool built = true;
        for (unsigned m = 0; m < kMeshes; ++m) {
            meshes.push_back(std::make_unique<TMesh>());
            TMesh& mesh = *meshes.back();
            mesh.mVertexFormat = 0x3;
            mesh.mBuffer = buffer;
            mesh.mRange = buffer->AddRange(64, kSubsets * kSubsetIndices);
            for (unsigned s = 0; s < kSubsets; ++s) {
                qor::gal::CSubSet subset;
                // Subset s covers indices 30s up to but not including 30s + 30. Subset 0 ends at
                // 30, where subset 1 begins, which is what lets two neighbours be joined into one
                // index run.
                subset.mFirstIndex = s * kSubsetIndices;
                subset.mEndIndex = (s + 1) * kSubsetIndices;
                built = built && mesh.mSubSets.push_back(subset) != nullptr;
            }
            params.push_back(std::make_unique<qor::ptable>());
            const qor::dtl::CRefPtrConst<CGeometry> ref(&mesh);
            params.back()->push_back(
                qor::CPropDef(Name("Geometry"), qor::PropTypeOf<qor::dtl::CRefPtrConst<CGeometry>>()), &ref);
        }

        // The primitives keep addresses of these elements, so the vector is sized once and must
        // not grow afterwards.
        std::vector<GMat3x4<float>> objects(kTransforms);
        GMat3x4<float> world2cam{};
        GMat4x4<float> cam2view{};
        const auto count = static_cast<unsigned>(state.range(0));
        // The fixed seed gives the same scene on every run; adding, removing or reordering rng
        // calls below changes the scene and so the counters.
        std::mt19937 rng(77);
        std::vector<CRenderPrimitive> primitives;
        std::vector<TBatchID> ids;
        primitives.reserve(count);
        unsigned mesh = 0;
        unsigned subset = 0;
        unsigned transform = 0;
        TBatchID id;
        for (unsigned i = 0; i < count; ++i) {
            // Draws 1, 5, 9 and so on keep the mesh, transform and id of the draw before them and
            // take the next subset. Draw 0 goes to the other branch, so the initial zeros are
            // never used. After subset 63 comes 0, which does not touch it.
            if (i % 4 == 1) {
                // The next subset of the previous draw, drawn alike.
                subset = (subset + 1) % kSubsets;
            } else {
                mesh = rng() % kMeshes;
                subset = rng() % kSubsets;
                transform = rng() % kTransforms;
                id.mWord[0] = rng() % kStates;
            }
            primitives.emplace_back(*params[mesh], qor::dtl::typed_buffer::const_iterator(), variation,
                                    &objects[transform], &world2cam, &cam2view, qor::dtl::TBaseStrideIterator(), subset,
                                    nullptr);
            ids.push_back(id);
        }

        // A skipped benchmark does not enter the loop.
        if (!built) state.SkipWithError("out of memory for the subsets");
        for (auto _ : state) {
            for (unsigned i = 0; i < count; ++i) batcher->Add(primitives[i], ids[i], 0);
            batcher->Commit();
        }
        const double commits = static_cast<double>(state.iterations());
        // The program's tallies run over all iterations, so they are divided by the number of
        // commits to give figures for one.
        state.counters["draws"] = static_cast<double>(program.mDraws) / commits;
        state.counters["unbatched_draws"] = static_cast<double>(count);
        state.counters["binds"] = static_cast<double>(program.mBinds) / commits;
        state.counters["primitives"] = static_cast<double>(program.mPrimitives) / commits;
        state.SetItemsProcessed(state.iterations() * count);

        // The target goes first, while the program, meshes and tables its batcher was fed are
        // still alive. The primitives are then dropped before the property tables they were built
        // from.
        qor::vyn::mem::Delete(target);
        primitives.clear();
        params.clear();
    }
    context.End();
}
BENCHMARK(BM_BatcherCommit)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
