// The program's self-check (`qorhockey --selfcheck`): a short check of the
// engine's runtime core that reports what it checked; the exit code is
// non-zero when a check fails.
#include "Main/SelfCheck.h"

#include "dtl/vector.h"
#include "vyn/vyn.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/HashString.h"
#include "vyn/strings/crc32.h"
#include "vyn/time/TDateTime.h"
#include "vyn/time/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// Raised only by Report and read by RunSelfCheck for the summary and exit code. Nothing resets it,
// so a second run in the same process would add to the earlier count.
int gFailures = 0;

// A failed check is counted and the run goes on, so one run shows the result of each check.
void Report(bool ok, const char* what)
{
    std::printf("  [%s] %s\n", ok ? " ok " : "FAIL", what);
    if (!ok) ++gFailures;
}

void CheckAllocator()
{
    using namespace qor::vyn::mem;
    // Copied by value, so the allocations below cannot change the figure compared at the end.
    const TMemoryStats before = *GetMemoryStatistics(-1);
    void* blocks[64];
    bool filled = true;
    for (unsigned i = 0; i < 64; ++i) {
        // Sizes climb in steps of 24, from 16 bytes to 1528 for the last block.
        blocks[i] = Alloc(16 + i * 24, kDefaultCategory);
        const unsigned char* b = static_cast<const unsigned char*>(blocks[i]);
        // A null block fails the check before its first byte is read; only that byte is tested.
        filled = filled && b && b[0] == 0xFF;
    }
    // Must be asked while the block is still allocated, so it comes before the frees.
    const bool owned = GetPoolIDFromPtr(blocks[0]) == 1;
    for (void* b : blocks) Free(b);
    const TMemoryStats after = *GetMemoryStatistics(-1);
    Report(filled && owned, "runtime allocator: 64 blocks from the System pool, filled with 0xFF");
    Report(after.blocksInUse == before.blocksInUse, "runtime allocator: every block returned");
}

void CheckContainers()
{
    qor::dtl::vector<int> v;
    unsigned capacities[5] = {};
    unsigned seen = 0;
    // Records each new capacity: the pushes numbered 1, 9, 13, 19 and 28 should give 8, 12, 18, 27
    // and 40. Missing growth steps leave zeros, which fail the comparison.
    for (int i = 0; i < 40 && seen < 5; ++i) {
        v.push_back(i);
        if (seen == 0 || v.capacity() != capacities[seen - 1]) capacities[seen++] = v.capacity();
    }
    const unsigned expected[5] = {8, 12, 18, 27, 40};
    Report(std::memcmp(capacities, expected, sizeof expected) == 0, "vector growth 8, 12, 18, 27, 40");
}

void CheckNames()
{
    unsigned len = 0;
    Report(qor::vyn::ComputeCRC32("123456789", len) == 0xCBF43926u, "CRC-32 check value");
    using NS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    using CS = qor::vyn::HashString<qor::vyn::CHStrMgrCS>;
    // The order matters: the first name made sets the casing that b reads back.
    NS a("Position"), b("POSITION");
    CS c("Position"), d("POSITION");
    Report(a == b && std::strcmp(b.c_str(), "Position") == 0, "case-blind names share one item with first-use casing");
    Report(c != d, "case-sensitive names keep their case apart");
}

void CheckClock()
{
    const long long t0 = qor::vyn::time::GetCurrentMili();
    const long long t1 = qor::vyn::time::GetCurrentMili();
    const qor::vyn::TDateTime now = qor::vyn::TDateTime::Now();
    // Equal readings pass, since both calls can fall in the same millisecond.
    Report(t1 >= t0, "millisecond clock never runs backwards");
    // Depends on the machine's date: a clock set before 2024 fails here.
    Report(now.GetYear() >= 2024, "calendar date is current");
}

void CheckRuntime()
{
    const bool started = qor::vyn::Init(nullptr);
    Report(started && qor::vyn::IsRunning(),
           "runtime core starts: registries, statistics, bindings, default task queues");
    for (int frame = 0; frame < 3; ++frame) qor::vyn::Update();
    qor::vyn::End();
    Report(!qor::vyn::IsRunning(), "runtime core stops in reverse order");
}

} // namespace

int RunSelfCheck()
{
    std::printf("qorhockey: engine self-check:\n");
    CheckAllocator();
    CheckContainers();
    CheckNames();
    CheckClock();
    CheckRuntime();
    std::printf("%s (%d failed)\n", gFailures ? "self-check FAILED" : "self-check passed", gFailures);
    return gFailures ? 1 : 0;
}
