// libFuzzer target: package contents, with the header and its data files
// both taken from the input.
//
// Input: a u32 (little-endian) header length H, the H header bytes, then up
// to three data files, each a u32 length and its bytes (a length past the
// end takes what is left). The header's last four bytes are replaced by its
// right checksum, so that mutations reach the catalogue and the contents
// instead of stopping at the checksum. The files are written to a folder of
// this process ("fuzz.pakh", "fuzz.pakd000", ...).
//
// A package opened for reading has every file opened, read to its end (or a
// cap) and closed; a file read to its end gives no more bytes than
// GetFileSize says. Then a package opened for writing, when the files allow
// one, adds a file and removes another: opened for writing again afterwards,
// the added file reads back exactly, and every other file that read back
// whole before reads back the same, so no write lands on a content that a
// record still names. (An added content equal by its key to a stored one
// shares that entry, damaged or not, and is not compared.) (Writers show every folder as stored; a reader could
// take a lone top-level folder as its root, which the added file changes.)
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "vyn/io/CPakDFilesManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/crc32.h"

using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

constexpr std::size_t kMaxInput = 1u << 20;
constexpr unsigned int kMaxDataFiles = 3;
// Contents are read up to this many bytes: a small stored form may claim to
// expand to gigabytes.
constexpr std::size_t kReadCap = 1u << 22;

void Check(bool condition)
{
    if (!condition) std::abort();
}

std::string& Folder()
{
    static std::string folder;
    return folder;
}

void RemoveFolder()
{
    for (const char* name : {"fuzz.pakh", "fuzz.pakd000", "fuzz.pakd001", "fuzz.pakd002", "fuzz.pakd003"})
        ::unlink((Folder() + name).c_str());
    ::rmdir(Folder().c_str());
}

bool Start()
{
    if (!CHStrMgr::mHolder.Init()) return false;
    char pattern[] = "/tmp/qorpakfiles.XXXXXX";
    if (!::mkdtemp(pattern)) return false;
    Folder() = std::string(pattern) + "/";
    std::atexit(RemoveFolder);
    return CFileSystem::GetInstance() != nullptr;
}

bool WriteFile(const std::string& name, const unsigned char* data, std::size_t size)
{
    const int fd = ::open((Folder() + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

std::uint32_t TakeU32(const std::uint8_t*& p, const std::uint8_t* end)
{
    if (end - p < 4) {
        p = end;
        return 0;
    }
    const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    p += 4;
    return v;
}

std::vector<CFileId> Files(const CPackagerFileSystem& package)
{
    std::vector<CFileId> ids;
    for (const auto& folder : package.GetFolders())
        for (const auto& record : folder.second->mFiles)
            ids.emplace_back(CPath(record.first.mPath.c_str(), true),
                             CFileName(record.first.mName.c_str(), record.first.mExt.c_str()));
    return ids;
}

// Reads the file whole into `out`; false when it cannot be opened, ends
// early against its size, or is larger than the cap.
bool ReadWhole(IFileSystem& fs, const CFileId& id, std::string& out)
{
    out.clear();
    unsigned int size = 0;
    const bool sized = fs.GetFileSize(id, size);
    IInputStream* in = fs.OpenInputStream(id);
    if (!in) return false;
    char buffer[4096];
    bool ended = false;
    while (out.size() < kReadCap) {
        const unsigned int got = in->Read(buffer, sizeof buffer);
        Check(got <= sizeof buffer);
        if (got == 0) {
            ended = true;
            break;
        }
        out.append(buffer, got);
    }
    Check(fs.CloseInputStream(in));
    // A content never gives more than its recorded size.
    Check(!sized || out.size() <= size);
    return ended && sized && out.size() == size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = Start();
    if (!started || size > kMaxInput) return 0;

    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    std::size_t headerSize = TakeU32(p, end);
    if (headerSize > static_cast<std::size_t>(end - p)) headerSize = static_cast<std::size_t>(end - p);
    std::vector<unsigned char> header(p, p + headerSize);
    p += headerSize;
    if (header.size() >= 4) {
        const auto length = static_cast<unsigned int>(header.size());
        const unsigned int crc = ComputeCRC32(header.data(), length - 4);
        for (int i = 0; i < 4; ++i) header[length - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
    }
    if (!WriteFile("fuzz.pakh", header.data(), header.size())) return 0;
    for (unsigned int n = 0; n <= kMaxDataFiles; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "fuzz.pakd%03u", n);
        if (n == kMaxDataFiles || p == end) {
            ::unlink((Folder() + name).c_str());
            continue;
        }
        std::size_t length = TakeU32(p, end);
        if (length > static_cast<std::size_t>(end - p)) length = static_cast<std::size_t>(end - p);
        if (!WriteFile(name, p, length)) return 0;
        p += length;
    }
    const CFileId headerId((Folder() + "fuzz.pakh").c_str());

    {
        IFileSystem* reader =
            CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(), headerId, CPath());
        if (!reader) return 0;
        auto* package = static_cast<CPackagerFileSystem*>(reader);
        std::string bytes;
        for (const CFileId& id : Files(*package)) {
            ReadWhole(*reader, id, bytes);
            // Every file of the catalogue is found, dated and placed.
            Check(reader->FileExists(id));
            TDateTime time;
            (void)reader->GetFileModifiedTime(id, time);
            TFileUniqueId unique;
            (void)reader->GetUniqueId(id, &unique);
            // Its folder is found by its path and lists it.
            const CPath folder = id.mPath;
            Check(package->FindFolder(folder) != nullptr);
            qor::dtl::vector<CFileName> files;
            qor::dtl::vector<CPath> folders;
            Check(reader->EnumeratePath(folder, files, folders) && !files.empty());
        }
        Check(!reader->FileExists(CFileId("no/such/file.none")));
        (void)reader->GetWorkingFolder();
        DestroyPackagerFilesystem(reader);
    }

    IFileSystem* writer = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(), headerId, 0);
    if (!writer) return 0;
    // Odd inputs store what they add as it is, even ones compress it.
    static_cast<CPackagerFileSystem*>(writer)->SetStoreUncompressed((size & 1) != 0);
    // What reads back whole before any change, by file. The ids are kept as
    // the catalogue gives them: a stored name need not read back the same
    // from its text (an extension may hold a separator).
    std::map<std::string, std::pair<CFileId, std::string>> whole;
    const std::vector<CFileId> before = Files(*static_cast<CPackagerFileSystem*>(writer));
    for (const CFileId& id : before) {
        std::string bytes;
        if (ReadWhole(*writer, id, bytes)) whole[id.GetFullNameNoCopy()] = {id, bytes};
    }
    // Contents already stored: an added content equal by its key to one of
    // them shares its entry (read back only as well as that entry reads).
    std::vector<THashValue<4>> stored;
    const CPakDFilesManager& contents = static_cast<CPackagerFileSystem*>(writer)->GetDataFiles();
    for (unsigned int i = 0; i < contents.GetEntryCount(); ++i) stored.push_back(contents.GetEntry(i)->mHash);
    std::string removed;
    if (!before.empty() && writer->RemoveFile(before.front())) removed = before.front().GetFullNameNoCopy();
    // The added content: the input's tail, so that its size and its
    // compressibility vary.
    const std::string added(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
    const CFileId addedId("fuzzadded/new.bin");
    const std::string addedName = addedId.GetFullNameNoCopy();
    bool fresh = false;
    if (IOutputStream* out = writer->OpenOutputStream(addedId, OM_WRITE)) {
        const auto length = static_cast<unsigned int>(added.size());
        fresh = out->Write(added.data(), length) == length;
        fresh = writer->CloseOutputStream(out) && fresh;
        (void)contents.GetPendingBytes();
        THashValue<4> key;
        for (const THashValue<4>& old : stored)
            if (fresh && writer->GetFileMD5(addedId, key) && key == old) fresh = false;
    }
    const bool flushed = writer->Flush();
    DestroyPackagerFilesystem(writer);
    if (!flushed) return 0;

    IFileSystem* again = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(), headerId, 0);
    Check(again != nullptr);
    std::string bytes;
    if (fresh) {
        Check(ReadWhole(*again, addedId, bytes));
        Check(bytes == added);
    }
    for (const auto& [name, file] : whole) {
        if (name == removed || name == addedName) continue;
        Check(ReadWhole(*again, file.first, bytes));
        Check(bytes == file.second);
    }
    DestroyPackagerFilesystem(again);
    return 0;
}
