// The one fuzz program: runs the target named by the name it was started
// under (fuzz_<name>, a link to the program) or by QOR_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzTargets.h"

namespace {

// The target is picked once in LLVMFuzzerInitialize, which exits with status 2 when no name
// matches, so LLVMFuzzerTestOneInput can call through this pointer for every input without a null
// test.
const FuzzTarget* gChosen = nullptr;

const FuzzTarget* FindTarget(const char* name)
{
    for (size_t i = 0; i < gFuzzTargetCount; ++i) {
        if (std::strcmp(gFuzzTargets[i].name, name) == 0) {
            return &gFuzzTargets[i];
        }
    }
    return nullptr;
}

// Only the part after the last slash counts: "/out/fuzz_achievements" gives "achievements", a
// pointer into `program` itself, and a name without the prefix gives null.
const char* NameFromProgram(const char* program)
{
    const char* base = std::strrchr(program, '/');
    base = base ? base + 1 : program;
    return std::strncmp(base, "fuzz_", 5) == 0 ? base + 5 : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* name = std::getenv("QOR_FUZZ_TARGET");
    // A variable set to the empty string counts as unset; a non-empty one wins over the program's
    // name, even when it matches no target.
    if ((name == nullptr || *name == '\0') && argc != nullptr && *argc > 0) {
        name = NameFromProgram((*argv)[0]);
    }
    gChosen = name ? FindTarget(name) : nullptr;
    if (gChosen == nullptr) {
        std::fprintf(
            stderr, "no fuzz target named \"%s\"; start the program as fuzz_<name> or set QOR_FUZZ_TARGET to one of:\n",
            name ? name : "");
        for (size_t i = 0; i < gFuzzTargetCount; ++i) {
            std::fprintf(stderr, "  %s\n", gFuzzTargets[i].name);
        }
        std::exit(2);
    }
    return gChosen->init ? gChosen->init(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return gChosen->run(data, size); }
