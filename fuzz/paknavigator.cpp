// libFuzzer target: the package browser over a package header made of
// arbitrary bytes, browsed whole and every file opened. The header's folder
// lists may name folders that loop (themselves, their parent, the empty
// name) or nest without end: the walk must stay within its depth and entry
// bounds, and nothing may crash. The last four bytes of an input are
// replaced by the right checksum, so that the catalogue behind it sees
// every mutation.
//
// The header id names a folder that does not exist inside a fresh empty one,
// so no data file opens and nothing is ever written.
//
// Coverage: engine/src/gut/app/modules/dbg/
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "NullGuiDebugObj.h"
#include "FuzzPakHeader.h"
#include "gut/app/modules/dbg/PakNavigator.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/crc32.h"

namespace {

using namespace qor;
using namespace qor::vyn::io;

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Counts what it is handed; every file the browser lists must be openable.
struct TReceiver {
    void Receive(const CFileId&, CPakNavigator::EFileType type)
    {
        Require(type == CPakNavigator::eGroupFile || type == CPakNavigator::eAnimFile ||
                type == CPakNavigator::eOtherFile);
        ++mOpened;
    }
    unsigned mOpened = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Require(vyn::CHStrMgr::mHolder.Init());
    static qortest::CNullGuiDebugObj draw;
    vyn::dbg::AddGuiDebug(&draw);
    Require(vynGetDebugDesktop().IsOk());
    // The working folder as the application sets it (the standard file
    // system's own), so that the browser has one to put back.
    CFileSystem* stack = CFileSystem::GetInstance();
    Require(stack && stack->Init(CPath()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || size > (1u << 20)) return 0;
    const auto length = static_cast<unsigned int>(size);
    std::vector<unsigned char> image(data, data + size);
    const unsigned int crc = vyn::ComputeCRC32(image.data(), length - 4);
    for (int i = 0; i < 4; ++i) image[length - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));

    CFileSystem* stack = CFileSystem::GetInstance();
    Require(stack != nullptr);
    const CPath working = stack->GetWorkingFolder();
    CPackagerFileSystem package(stack, FuzzPakHeaderId(), CPath());
    if (!package.ParseHeader(image.data(), length)) return 0;
    {
        CPakNavigator navigator;
        TReceiver receiver;
        navigator.SetOnOpen(CPakNavigator::TOnOpen(&receiver, &TReceiver::Receive));
        navigator.ResetTree(&package);
        Require(navigator.GetFileCount() <= CPakNavigator::kMaxEntries);
        for (std::uintptr_t i = 0; i <= navigator.GetFileCount(); ++i) navigator.OnOpen(reinterpret_cast<void*>(i));
        Require(receiver.mOpened == navigator.GetFileCount());
    }
    Require(stack->GetWorkingFolder() == working);
    return 0;
}
