// Character descriptions from arbitrary text through qbundle's reader and
// builder in memory: refused with a reason, or a bundle whose every record
// the runtime takes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BundleBuild.h"
#include "BundleDesc.h"
#include "ToolIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = qor::tools::StartEngine();
    if (!started) __builtin_trap();
    qor::tools::TBundleDesc desc;
    qor::tools::TDescError error;
    qor::tools::TBuiltCharacter built;
    if (!qor::tools::ReadBundleDesc(std::string(reinterpret_cast<const char*>(data), size), desc, error) ||
        !qor::tools::BuildCharacter(desc, built, error)) {
        if (error.mReason.empty() || !built.mFiles.empty()) __builtin_trap();
        return 0;
    }
    std::string dump, why;
    if (built.mFiles.size() != desc.mClips.size() + 1 || !qor::tools::DumpBundle(built.mFiles[0].mBytes, dump, why) ||
        dump.find("refused") != std::string::npos)
        __builtin_trap();
    return 0;
}
