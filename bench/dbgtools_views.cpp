// The debug views' rows of dbgtools_bench.
//
// "PakListing": the package browser's listing (CPakNavigator::ResetTree) of
// a package of 5,000 files in 50 folders of 100 files each, into a fresh
// "Pak Navigator" tree on the debug desktop. Peer: PhysicsFS
// (Debian libphysfs-dev) over the same files in a zip archive: the root
// enumerated with PHYSFS_enumerate, each name told a folder by PHYSFS_stat,
// each folder enumerated, every folder's and file's path collected. Target
// ratio (ours / peer): at most 1.5; measured 0.43 to 0.69 (Release, clang,
// loaded machine).
//
// "FrameInfoSync": one update of the frame debug info's panel
// (CFrameDbgInfo::SyncTweaks) for each of 100 objects: the hierarchy
// animation's numbers when it plays (nothing plays here, so that part is
// finding the animation and that it plays nothing), position, rotation,
// scale, the animable mark, the four render flags and the layer refreshed
// in the tweak table. Peer: a hand loop copying the same fields of the same
// objects into plain structs. Target ratio: at most 2.0; measured 1.48 to
// 1.71 (medians of runs of bench/run.sh, 1.44 to 1.51 with the rows'
// repetitions interleaved; Release, clang, heavily loaded machine; 4.2 to
// 6.5 when each update checked each entry's type, 7.3 when it also looked
// each type up). The update finds its entries' places once per layout of
// the table and then reads only the table's version and the entries'
// modified marks besides the values it writes; the rest of the difference
// is those reads, which lie apart from the objects.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if QOR_HAVE_PHYSFS
#include <physfs.h>
#endif

#include "anm/api/CFadeQueue.h"
#include "anm/api/anmState.h"
#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/animation/CAnimLayerList.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/TransformMath.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "gut/app/modules/dbg/PakNavigator.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

namespace {

using qor::GVec3;

// The debug desktop draws into this object while a row runs.
class CViewsDesktop {
public:
    CViewsDesktop()
    {
        BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
        mDraw = qor::vyn::mem::New<qor::gfx::CGuiDebugObj>(nullptr, qor::gfx::CGuiDebugObj::HStr());
        mDraw->AddRef();
        qor::vyn::dbg::AddGuiDebug(mDraw);
    }
    ~CViewsDesktop()
    {
        qor::vynGetDebugDesktop().Destroy();
        qor::vyn::dbg::RemoveGuiDebug(mDraw);
        mDraw->Release();
    }
    CViewsDesktop(const CViewsDesktop&) = delete;
    CViewsDesktop& operator=(const CViewsDesktop&) = delete;

private:
    qor::gfx::CGuiDebugObj* mDraw = nullptr;
};

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kPakFiles = kFolders * kFilesPerFolder;

// The package and the zip of the same 5,000 one-byte files, in a temporary
// folder removed at the end.
struct TPakFiles {
    std::string mFolder; // with a trailing '/'
    std::vector<std::string> mNames;
    qor::vyn::io::IFileSystem* mPackage = nullptr;

    TPakFiles()
    {
        BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
        char pattern[] = "/tmp/qorpaklist.XXXXXX";
        BenchRequire(::mkdtemp(pattern) != nullptr, "a temporary folder");
        mFolder = std::string(pattern) + "/";
        char name[64];
        for (int i = 0; i < kPakFiles; ++i) {
            std::snprintf(name, sizeof name, "folder%02d/file%04d.grp", i / kFilesPerFolder, i);
            mNames.emplace_back(name);
        }
        qor::vyn::io::CFileSystem* stack = qor::vyn::io::CFileSystem::GetInstance();
        BenchRequire(stack != nullptr, "the file-system stack");
        const qor::vyn::io::CFileId id((mFolder + "list").c_str());
        qor::vyn::io::IFileSystem* writing = qor::vyn::io::CreatePackagerFilesystemForWritting(*stack, id, 0);
        BenchRequire(writing != nullptr, "the package is written");
        for (const std::string& n : mNames) {
            qor::vyn::IOutputStream* out =
                writing->OpenOutputStream(qor::vyn::io::CFileId(n.c_str()), qor::vyn::io::OM_WRITE);
            BenchRequire(out != nullptr && out->Write("x", 1) == 1, "a file is written");
            BenchRequire(writing->CloseOutputStream(out), "a file is closed");
        }
        qor::vyn::io::DestroyPackagerFilesystem(writing);
        mPackage = qor::vyn::io::CreatePackagerFilesystemForReading(*stack, id, qor::vyn::io::CPath());
        BenchRequire(mPackage != nullptr, "the package is read");
        WriteStoredZip();
    }
    ~TPakFiles()
    {
        qor::vyn::io::DestroyPackagerFilesystem(mPackage);
        ::nftw(
            mFolder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TPakFiles(const TPakFiles&) = delete;
    TPakFiles& operator=(const TPakFiles&) = delete;

    // Every file stored (method 0) with its one byte; no folder entries, as
    // the package holds none.
    void WriteStoredZip() const
    {
        std::string zip, central;
        const auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xFFu), s += char(v >> 8 & 0xFFu); };
        const auto u32 = [&](std::string& s, unsigned v) { u16(s, v & 0xFFFFu), u16(s, v >> 16); };
        const unsigned crc = 0x8CDC1683u; // of the single byte 'x'
        for (const std::string& n : mNames) {
            const unsigned offset = unsigned(zip.size());
            u32(zip, 0x04034b50u), u16(zip, 10), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0x21);
            u32(zip, crc), u32(zip, 1), u32(zip, 1), u16(zip, unsigned(n.size())), u16(zip, 0);
            zip += n + "x";
            u32(central, 0x02014b50u), u16(central, 10), u16(central, 10), u16(central, 0), u16(central, 0);
            u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, 1), u32(central, 1);
            u16(central, unsigned(n.size())), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
            u32(central, 0), u32(central, offset);
            central += n;
        }
        const unsigned centralAt = unsigned(zip.size());
        zip += central;
        u32(zip, 0x06054b50u), u16(zip, 0), u16(zip, 0), u16(zip, kPakFiles), u16(zip, kPakFiles);
        u32(zip, unsigned(central.size())), u32(zip, centralAt), u16(zip, 0);
        std::FILE* f = std::fopen((mFolder + "list.zip").c_str(), "wb");
        BenchRequire(f != nullptr && std::fwrite(zip.data(), 1, zip.size(), f) == zip.size(), "the zip is written");
        std::fclose(f);
    }
};

void BM_PakListing_Engine(benchmark::State& state)
{
    const CViewsDesktop desktop;
    const TPakFiles files;
    auto browser = std::make_unique<qor::CPakNavigator>();
    browser->ResetTree(files.mPackage);
    BenchRequire(browser->GetFileCount() == unsigned(kPakFiles) && !browser->IsCut(), "the browser lists every file");
    for (auto _ : state) {
        browser->ResetTree(files.mPackage);
        benchmark::DoNotOptimize(browser->GetFileCount());
    }
    browser.reset();
    state.SetItemsProcessed(state.iterations() * kPakFiles);
}
BENCHMARK(BM_PakListing_Engine)->Unit(benchmark::kMillisecond);

#if QOR_HAVE_PHYSFS
struct TPeerListing {
    std::vector<std::string> mFolders;
    std::vector<std::string> mFiles;
};

PHYSFS_EnumerateCallbackResult PeerEntry(void* data, const char* folder, const char* name)
{
    auto& listing = *static_cast<TPeerListing*>(data);
    std::string path = *folder ? std::string(folder) + "/" + name : std::string(name);
    PHYSFS_Stat stat;
    if (!PHYSFS_stat(path.c_str(), &stat)) return PHYSFS_ENUM_ERROR;
    if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY) {
        listing.mFolders.push_back(path);
        if (!PHYSFS_enumerate(listing.mFolders.back().c_str(), &PeerEntry, data)) return PHYSFS_ENUM_ERROR;
    } else {
        listing.mFiles.push_back(std::move(path));
    }
    return PHYSFS_ENUM_OK;
}

void BM_PakListing_PhysFS(benchmark::State& state)
{
    const TPakFiles files;
    BenchRequire(PHYSFS_isInit() || PHYSFS_init(nullptr), "PhysicsFS starts");
    const std::string zip = files.mFolder + "list.zip";
    BenchRequire(PHYSFS_mount(zip.c_str(), nullptr, 1), "PhysicsFS mounts the zip");
    TPeerListing listing;
    for (auto _ : state) {
        listing = TPeerListing();
        BenchRequire(PHYSFS_enumerate("", &PeerEntry, &listing), "PhysicsFS lists the zip");
        benchmark::DoNotOptimize(listing.mFiles.size());
    }
    BenchRequire(listing.mFiles.size() == std::size_t(kPakFiles) && listing.mFolders.size() == std::size_t(kFolders),
                 "PhysicsFS lists every file");
    PHYSFS_unmount(zip.c_str());
    state.SetItemsProcessed(state.iterations() * kPakFiles);
}
BENCHMARK(BM_PakListing_PhysFS)->Unit(benchmark::kMillisecond);
#endif

constexpr int kInfoObjects = 100;

// Objects with a root and two bones each, placed, turned and flagged
// differently, each with its default animation controller.
struct TInfoObjects {
    std::vector<qor::gfx::CScnObj*> mObjects;
    TInfoObjects()
    {
        BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
        for (int i = 0; i < kInfoObjects; ++i) {
            const std::string name = "obj" + std::to_string(i);
            auto* obj = qor::vyn::mem::New<qor::gfx::CScnObj>();
            obj->AddRef();
            auto* root = qor::vyn::mem::New<qor::gfx::CHierarchyRoot>(obj, qor::gfx::THStr(name.c_str()));
            BenchRequire(static_cast<qor::gfx::CScnFrame*>(obj)->Init(qor::gfx::THStr(name.c_str()), root),
                         "an object starts");
            const float a = 0.05f * float(i);
            const qor::gfx::TQuatf q{0.0f, std::sin(a), 0.0f, std::cos(a)};
            const qor::gfx::TAffinef t{qor::gfx::QuatToMatrix(q), GVec3<float>(float(i), 0.5f, -float(i))};
            BenchRequire(qor::gfx::CScnFrame::AddChild(qor::gfx::THStr("hips"), t, GVec3<float>(1, 1, 1), root),
                         "a bone is made");
            // The default controller, which the panel's export would give
            // it: both rows read the same objects.
            BenchRequire(obj->CreateDefaultAnimController(true) != nullptr, "every object has its layer list");
            obj->SetFlags(obj->GetFlags() | (i % 2 ? qor::gfx::kFrameVisible : 0u) |
                          (i % 3 ? qor::gfx::kFrameShadowCaster : 0u) |
                          (unsigned(i % 16) << qor::gfx::kFrameLayerShift));
            mObjects.push_back(obj);
        }
    }
    ~TInfoObjects()
    {
        for (qor::gfx::CScnObj* obj : mObjects) {
            obj->DestroyDbgInfo();
            obj->End();
            obj->Release();
        }
    }
    TInfoObjects(const TInfoObjects&) = delete;
    TInfoObjects& operator=(const TInfoObjects&) = delete;
};

// The fields one update of the panel refreshes.
struct TFrameFields {
    std::int32_t mDuration = 0;
    std::uint32_t mSample = 0;
    std::uint32_t mNumSamples = 0;
    float mSpeed = 0.0f;
    bool mLoop = false;
    bool mSmooth = false;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    qor::numeric::TQuaternion<float> mRotation;
    GVec3<float> mScale{1.0f, 1.0f, 1.0f};
    bool mAnimable = false;
    bool mFlags[4] = {};
    unsigned mLayer = 0;
};

constexpr unsigned kFlagBits[] = {qor::gfx::kFrameVisible, qor::gfx::kFrameShadowCaster, qor::gfx::kFrameShadowReceiver,
                                  qor::gfx::kFrameCullable};

void HandCopy(qor::gfx::CScnObj* obj, TFrameFields& f)
{
    // The hierarchy animation's numbers, when its base animation plays.
    qor::gfx::IAnimController* controller = obj->GetAnimController();
    if (controller && controller->GetType() == qor::gfx::CAnimLayerList::GetClassType()) {
        qor::gfx::CScnAnim* base = static_cast<qor::gfx::CAnimLayerList*>(controller)->GetBase();
        qor::anm::CFadeQueue* queue = base ? base->GetQueue() : nullptr;
        if (queue && queue->GetState()) {
            const qor::anmState state(queue);
            f.mDuration = state.GetDuration();
            f.mNumSamples = unsigned(std::max(state.GetNumSamples(), 0));
            f.mSample = unsigned(state.GetAnimAverage() * float(f.mNumSamples));
            f.mSpeed = state.GetSpeed();
            f.mLoop = state.GetLoop();
            f.mSmooth = state.GetSmooth();
        }
    }
    const qor::gfxScnFrame frame(obj);
    frame.GetPos(f.mPosition);
    frame.GetRot(f.mRotation);
    if (const qor::gfx::CHierarchyNode* node = obj->GetNode()) f.mScale = node->GetScale();
    f.mAnimable = obj->GetAnimable();
    const unsigned flags = obj->GetFlags();
    for (unsigned b = 0; b < 4; ++b) f.mFlags[b] = (flags & kFlagBits[b]) != 0;
    f.mLayer = flags >> qor::gfx::kFrameLayerShift;
}

template <class T> const T& Entry(qor::gfx::CFrameDbgInfo& info, unsigned slot)
{
    const T* value = info.GetTweaks().GetValueAs<T>(static_cast<std::uint32_t>(info.GetSlot(slot)));
    BenchRequire(value != nullptr, "every refreshed entry is in the table");
    return *value;
}

// What the panel shows is what the hand loop copied.
void RequireSameFields(qor::gfx::CFrameDbgInfo& info, const TFrameFields& f)
{
    using Info = qor::gfx::CFrameDbgInfo;
    const auto& pos = Entry<GVec3<float>>(info, Info::ePosition);
    const auto& rot = Entry<qor::numeric::TQuaternion<float>>(info, Info::eRotation);
    const auto& scale = Entry<GVec3<float>>(info, Info::eScale);
    BenchRequire(pos.x == f.mPosition.x && pos.y == f.mPosition.y && pos.z == f.mPosition.z, "the same position");
    BenchRequire(rot.x == f.mRotation.x && rot.y == f.mRotation.y && rot.z == f.mRotation.z && rot.w == f.mRotation.w,
                 "the same rotation");
    BenchRequire(scale.x == f.mScale.x && scale.y == f.mScale.y && scale.z == f.mScale.z, "the same scale");
    BenchRequire(Entry<bool>(info, Info::eAnimable) == f.mAnimable, "the same animable mark");
    for (unsigned b = 0; b < 4; ++b)
        BenchRequire(Entry<bool>(info, Info::eVisible + b) == f.mFlags[b], "the same flags");
    BenchRequire(Entry<unsigned>(info, Info::eLayer) == f.mLayer, "the same layer");
}

void BM_FrameInfoSync_Engine(benchmark::State& state)
{
    const CViewsDesktop desktop;
    {
        const TInfoObjects objects;
        std::vector<qor::gfx::CFrameDbgInfo*> infos;
        for (qor::gfx::CScnObj* obj : objects.mObjects) {
            qor::gfx::CFrameDbgInfo* info = obj->CreateDbgInfo();
            BenchRequire(info != nullptr && info->GetSlot(qor::gfx::CFrameDbgInfo::eLayer) >= 0,
                         "every object shows its debug info");
            infos.push_back(info);
        }
        for (std::size_t i = 0; i < infos.size(); ++i) {
            BenchRequire(infos[i]->SyncTweaks(infos[i]->GetTweaks()), "an update");
            TFrameFields fields;
            HandCopy(objects.mObjects[i], fields);
            RequireSameFields(*infos[i], fields);
        }
        for (auto _ : state) {
            for (qor::gfx::CFrameDbgInfo* info : infos) benchmark::DoNotOptimize(info->SyncTweaks(info->GetTweaks()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kInfoObjects);
}
BENCHMARK(BM_FrameInfoSync_Engine);

void BM_FrameInfoSync_HandLoop(benchmark::State& state)
{
    const TInfoObjects objects;
    std::vector<TFrameFields> fields(objects.mObjects.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < objects.mObjects.size(); ++i) HandCopy(objects.mObjects[i], fields[i]);
        benchmark::DoNotOptimize(fields.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInfoObjects);
}
BENCHMARK(BM_FrameInfoSync_HandLoop);

} // namespace
