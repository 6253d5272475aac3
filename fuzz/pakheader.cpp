// libFuzzer target: the package header reader over untrusted bytes in memory.
//
// Each input is parsed twice: as it is (most inputs stop at the checksum),
// and with its last four bytes replaced by the right checksum, so that the
// catalogue parser behind the checksum sees every mutation. The second parse
// runs in a package opened for reading and in one opened for writing; the
// writer then removes every file it found, which walks the folder tree and
// gives back every content reference the header claimed.
//
// The header id names a folder that does not exist inside a fresh empty one,
// so no data file opens, nothing is ever written, and looking a name up
// (letter case included) touches only that empty folder.
#include "vyn/io/PackagerFileSystem.h"
#include "FuzzPakHeader.h"
#include "vyn/io/FileSystem.h"
#include "vyn/strings/crc32.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

void Exercise(CPackagerFileSystem& package)
{
    std::vector<CFileId> ids;
    for (const auto& folder : package.GetFolders()) {
        for (const auto& record : folder.second->mFiles)
            ids.emplace_back(CPath(record.first.mPath.c_str(), true),
                             CFileName(record.first.mName.c_str(), record.first.mExt.c_str()));
        qor::dtl::vector<CFileName> files;
        qor::dtl::vector<CPath> folders;
        static_cast<void>(package.EnumeratePath(CPath(folder.first.c_str(), true), files, folders));
    }
    for (const CFileId& id : ids) {
        unsigned int size = 0;
        // Only surviving the calls matters here, not their answers.
        (void)package.GetFileSize(id, size);
        if (IInputStream* in = package.OpenInputStream(id)) package.CloseInputStream(in);
        package.RemoveFile(id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    const auto length = static_cast<unsigned int>(size);
    {
        CPackagerFileSystem package(qor::vyn::io::CFileSystem::GetInstance(), FuzzPakHeaderId(), CPath());
        (void)package.ParseHeader(data, length); // any bytes: surviving is the test
    }
    if (size < 4) return 0;

    std::vector<unsigned char> image(data, data + size);
    const unsigned int crc = ComputeCRC32(image.data(), length - 4);
    for (int i = 0; i < 4; ++i) image[length - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
    {
        CPackagerFileSystem reader(qor::vyn::io::CFileSystem::GetInstance(), FuzzPakHeaderId(), CPath());
        if (reader.ParseHeader(image.data(), length)) Exercise(reader);
    }
    {
        CPackagerFileSystem writer(qor::vyn::io::CFileSystem::GetInstance(), FuzzPakHeaderId(), 0u);
        if (writer.ParseHeader(image.data(), length)) Exercise(writer);
    }
    return 0;
}
