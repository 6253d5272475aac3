// Reading 1,000 small files: out of a package mounted on the file-system
// stack (the game's path), out of a package of the same files stored
// uncompressed (the like-for-like peer of loose files: no inflating), as
// loose files through stdio, and (when PhysicsFS is installed) out of a zip
// archive through PhysicsFS. Every run reads every
// file whole; the files are in the page cache after the first run, so the
// figures compare the per-file work of each way.
#include "BenchRequire.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#if QOR_HAVE_PHYSFS
#include <physfs.h>
#endif

using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

// WriteZip stores this count in 16-bit fields of the archive's end record, so it must not go above
// 65535.
constexpr int kFiles = 1000;

// Builds one set of file contents in memory and writes it to disk four ways, so that each reader
// benchmark meets the same bytes under the same relative names. The constructor writes everything
// first and opens the two packages last; the destructor closes them and removes the folder.
struct TFixture {
    // Stays empty when the temporary folder could not be made, which the destructor tests before
    // deleting anything.
    std::string mFolder;             // with a trailing '/'
    // Entry i here names the file whose bytes are entry i of mContents; every writer relies on the
    // two lists keeping the same order.
    std::vector<std::string> mNames; // relative paths
    std::vector<std::string> mContents;
    // Shared by the benchmarks as their read target. At 65,536 bytes it is larger than the largest
    // file (3,999 bytes), so one read has room for a whole file.
    std::vector<char> mBuffer = std::vector<char>(1 << 16);
    IFileSystem* mPackage = nullptr;
    IFileSystem* mStoredPackage = nullptr;

    TFixture()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qorpakbench.XXXXXX";
        if (!::mkdtemp(pattern)) return;
        mFolder = std::string(pattern) + "/";
        // The seed is fixed, and mt19937 gives the same sequence for the same seed, so names,
        // sizes and bytes repeat from run to run.
        std::mt19937 rng(7);
        for (int i = 0; i < kFiles; ++i) {
            // Spreads the files evenly over ten folders: i = 123 gives dir3/file123.dat, and each
            // folder gets 100 files.
            mNames.push_back("dir" + std::to_string(i % 10) + "/file" + std::to_string(i) + ".dat");
            // Small files of text-like, compressible bytes, 200 to 4,000 bytes.
            std::string content(200 + rng() % 3800, '\0');
            // About one byte in five can take any value; the rest are drawn from the twelve
            // letters 'a' to 'l', which leaves deflate something to shorten without making the
            // data trivial.
            for (char& c : content)
                c = (rng() % 5 == 0) ? static_cast<char>(rng()) : static_cast<char>('a' + rng() % 12);
            mContents.push_back(content);
        }
        // All four copies are written before the stack is set up and before either package is
        // opened for reading.
        WriteLoose();
        WritePackage("bench", false);
        WritePackage("stored/bench", true);
        WriteZip();
        CFileSystem* stack = CFileSystem::GetInstance();
        BenchRequire(stack->Init(CPath(mFolder.c_str(), true)), "working folder");
        mPackage = CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(),
                                                      CFileId((mFolder + "bench").c_str()), CPath());
        // From here on a relative name such as dir3/file123.dat can be opened through the stack,
        // which is what BM_PackageThroughStack does.
        stack->AddFileSystem(mPackage);
        // Read through its own handle: the stack answers from the first package.
        mStoredPackage = CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(),
                                                            CFileId((mFolder + "stored/bench").c_str()), CPath());
    }
    ~TFixture()
    {
        // The packages are closed before the folder holding their files is deleted.
        DestroyPackagerFilesystem(mPackage);
        DestroyPackagerFilesystem(mStoredPackage);
        // FTW_DEPTH visits what a folder holds before the folder itself, which is needed because
        // remove only deletes an empty folder. FTW_PHYS keeps the walk from following symbolic
        // links out of the tree, and 16 limits how many folders it holds open at once.
        if (!mFolder.empty())
            ::nftw(
                mFolder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }

    void WriteLoose()
    {
        // Creating the parent fails with "already exists" from the second round on; the result is
        // ignored, so repeating it does no harm. The folders must be there before the loop below,
        // as fopen does not create them.
        for (int d = 0; d < 10; ++d)
            ::mkdir((mFolder + "loose/").c_str(), 0777),
                ::mkdir((mFolder + "loose/dir" + std::to_string(d)).c_str(), 0777);
        for (int i = 0; i < kFiles; ++i) {
            std::FILE* f = std::fopen((mFolder + "loose/" + mNames[i]).c_str(), "wb");
            std::fwrite(mContents[i].data(), 1, mContents[i].size(), f);
            std::fclose(f);
        }
    }

    // Writes all the contents into one package at the given path under the working folder; stored
    // chooses between plain and compressed contents.
    void WritePackage(const char* name, bool stored)
    {
        IFileSystem* fs = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(),
                                                              CFileId((mFolder + name).c_str()), 0);
        if (!fs) return;
        // Set before the first stream is opened, so that it applies to every file in the package.
        // The cast is needed because the factory returns only the interface.
        static_cast<CPackagerFileSystem*>(fs)->SetStoreUncompressed(stored);
        for (int i = 0; i < kFiles; ++i) {
            // Files are written one at a time: each stream is closed, and the result of closing
            // checked, before the next is opened.
            IOutputStream* out = fs->OpenOutputStream(CFileId(mNames[i].c_str()), OM_WRITE);
            out->Write(mContents[i].data(), static_cast<unsigned int>(mContents[i].size()));
            BenchRequire(fs->CloseOutputStream(out), "package content written");
        }
        // The writer is destroyed before the function returns, so the constructor opens the
        // package for reading only after writing has ended.
        DestroyPackagerFilesystem(fs);
    }

    // A zip archive with every file deflated at the fastest level, as the
    // package stores its contents.
    void WriteZip()
    {
        // Both strings grow together: zip takes each entry's header and data, while central
        // gathers the directory records, which the format places after the last entry.
        std::string zip, central;
        // Low byte first, as zip needs on any host. The signature 0x04034b50 therefore comes out
        // as the bytes 50 4b 03 04.
        auto u16 = [](std::string& s, unsigned int v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
        auto u32 = [&](std::string& s, unsigned int v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
        for (int i = 0; i < kFiles; ++i) {
            const std::string& data = mContents[i];
            // Room for the worst case plus a margin, so that a single deflate call can finish even
            // when the data does not shrink.
            std::string packed(compressBound(uLong(data.size())) + 64, '\0');
            z_stream z = {};
            // The negative window size asks for raw deflate data without zlib's own header and
            // checksum, which is the form a zip entry holds. Level 1 is the fastest one that
            // compresses.
            deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            // Cut to the bytes really produced, since packed.size() is used below as the
            // compressed size in both headers.
            packed.resize(z.total_out);
            deflateEnd(&z);
            // Taken over the original bytes, not the packed ones, because a zip reader checks the
            // CRC after inflating.
            const unsigned int crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
            // Must be read before the entry is appended: the directory record points to the start
            // of the local header.
            const unsigned int offset = unsigned(zip.size());
            // The flags stay 0 because the CRC and both sizes are known already, so they can stand
            // in the header and need not follow the data. Method 8 is deflate.
            u32(zip, 0x04034b50), u16(zip, 20), u16(zip, 0), u16(zip, 8), u16(zip, 0), u16(zip, 0x21);
            u32(zip, crc), u32(zip, unsigned(packed.size())), u32(zip, unsigned(data.size()));
            u16(zip, unsigned(mNames[i].size())), u16(zip, 0);
            // The name and data follow the header directly, as the extra-field length just written
            // is 0.
            zip += mNames[i] + packed;
            // The directory record repeats the method, CRC, sizes and name length of the local
            // header; a change to one must be made to the other.
            u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 8);
            u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, unsigned(packed.size()));
            u32(central, unsigned(data.size())), u16(central, unsigned(mNames[i].size()));
            u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
            central += mNames[i];
        }
        // Noted before central is appended, for the end record needs the position where the
        // directory starts.
        const unsigned int centralAt = unsigned(zip.size());
        zip += central;
        // The count goes in twice, once for this disk and once for the whole archive; they are
        // equal because the archive is a single file.
        u32(zip, 0x06054b50), u16(zip, 0), u16(zip, 0), u16(zip, kFiles), u16(zip, kFiles);
        u32(zip, unsigned(central.size())), u32(zip, centralAt), u16(zip, 0);
        std::FILE* f = std::fopen((mFolder + "bench.zip").c_str(), "wb");
        std::fwrite(zip.data(), 1, zip.size(), f);
        std::fclose(f);
    }
};

// Built on the first call, which each benchmark makes before its timed loop, and shared by all of
// them until the program ends.
TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

// The byte count is that of one pass over all files, so it is multiplied by the iterations here.
// With 10 iterations the item count is 10,000.
void Report(benchmark::State& state, size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PackageThroughStack(benchmark::State& state)
{
    TFixture& f = Fixture();
    CFileSystem* stack = CFileSystem::GetInstance();
    // The ids are made before the loop, so turning names into CFileId is not part of the figure.
    std::vector<CFileId> ids;
    for (const std::string& name : f.mNames) ids.emplace_back(name.c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        // Reset in every pass so that it ends up holding one pass, as Report expects.
        bytes = 0;
        for (const CFileId& id : ids) {
            IInputStream* in = stack->OpenInputStream(id);
            if (!in) {
                state.SkipWithError("package file missing");
                return;
            }
            while (unsigned int got = in->Read(f.mBuffer.data(), unsigned(f.mBuffer.size()))) bytes += got;
            // The stream is closed through the stack because the stack opened it; BM_StoredPackage
            // closes its streams on the package itself.
            static_cast<void>(stack->Close(in));
        }
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, bytes);
}
BENCHMARK(BM_PackageThroughStack)->Unit(benchmark::kMillisecond);

// The same files out of the uncompressed package, straight from the package
// (no stack in front), against loose files through stdio.
void BM_StoredPackage(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.mStoredPackage) {
        state.SkipWithError("no uncompressed package");
        return;
    }
    std::vector<CFileId> ids;
    for (const std::string& name : f.mNames) ids.emplace_back(name.c_str());
    // Every file must read back as written (what stdio reads) before any
    // figure is worth reading.
    for (size_t i = 0; i < ids.size(); ++i) {
        IInputStream* in = f.mStoredPackage->OpenInputStream(ids[i]);
        // Stays empty if the stream does not open. As every file has at least 200 bytes, the
        // comparison below then fails and reports it.
        std::string got;
        while (in) {
            const unsigned int n = in->Read(f.mBuffer.data(), unsigned(f.mBuffer.size()));
            if (!n) break;
            got.append(f.mBuffer.data(), n);
        }
        // Closed before the comparison, so the early return leaves no stream open.
        if (in) static_cast<void>(f.mStoredPackage->CloseInputStream(in));
        if (got != f.mContents[i]) {
            state.SkipWithError("the uncompressed package reads back other bytes");
            return;
        }
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const CFileId& id : ids) {
            IInputStream* in = f.mStoredPackage->OpenInputStream(id);
            if (!in) {
                state.SkipWithError("package file missing");
                return;
            }
            while (unsigned int got = in->Read(f.mBuffer.data(), unsigned(f.mBuffer.size()))) bytes += got;
            static_cast<void>(f.mStoredPackage->CloseInputStream(in));
        }
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, bytes);
}
BENCHMARK(BM_StoredPackage)->Unit(benchmark::kMillisecond);

void BM_LooseFilesStdio(benchmark::State& state)
{
    TFixture& f = Fixture();
    std::vector<std::string> paths;
    // The full paths are joined ahead of time, so the loop times only opening, reading and
    // closing.
    for (const std::string& name : f.mNames) paths.push_back(f.mFolder + "loose/" + name);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& path : paths) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file) {
                state.SkipWithError("loose file missing");
                return;
            }
            while (size_t got = std::fread(f.mBuffer.data(), 1, f.mBuffer.size(), file)) bytes += got;
            std::fclose(file);
        }
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, bytes);
}
BENCHMARK(BM_LooseFilesStdio)->Unit(benchmark::kMillisecond);

#if QOR_HAVE_PHYSFS
void BM_PhysFSZip(benchmark::State& state)
{
    TFixture& f = Fixture();
    // The benchmark library may call this function several times while it settles on an iteration
    // count, so an earlier call may already have started PhysicsFS.
    if (!PHYSFS_isInit() && !PHYSFS_init(nullptr)) {
        state.SkipWithError("PhysicsFS did not start");
        return;
    }
    // A null mount point puts the archive at the root, so the relative names used by the packages
    // work here unchanged.
    if (!PHYSFS_mount((f.mFolder + "bench.zip").c_str(), nullptr, 1)) {
        state.SkipWithError("PhysicsFS cannot mount the zip");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& name : f.mNames) {
            PHYSFS_File* file = PHYSFS_openRead(name.c_str());
            if (!file) {
                state.SkipWithError("zip entry missing");
                return;
            }
            // Signed, because a failed read returns a negative number; the test for more than 0
            // ends the loop on failure as well as at the end of the file.
            PHYSFS_sint64 got;
            while ((got = PHYSFS_readBytes(file, f.mBuffer.data(), f.mBuffer.size())) > 0) bytes += size_t(got);
            PHYSFS_close(file);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Undoes the mount made above, so a repeated call starts from the same search path.
    PHYSFS_unmount((f.mFolder + "bench.zip").c_str());
    Report(state, bytes);
}
BENCHMARK(BM_PhysFSZip)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
