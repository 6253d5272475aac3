// Memory monitor: records of registered blocks, kept in allocation order.
#include "vyn/mem/memory_monitor.h"

#include "dtl/heapsort.h"
#include "dtl/vector.h"
#include "sal/libc.h"
#include "vyn/mem/memory.h"

#include <cstdarg>
#include <cstddef>

namespace qor::vyn::mem {

// Keeps a record of each block handed out by the Registered allocation calls and reports on those
// still held. RegisterCommon allocates a record, hangs its info node on the new block's user-data
// chain and links it into a list as the newest; the free calls find it again through FindRecord
// and undo both. Reports walk that list from the oldest record, one by one, by size class or
// folded into groups. The list ends, the ID counter and the report totals are globals shared by
// all these calls.
int BreakAtBlockID = 0;

namespace {

// One block of pool 0 per registered allocation: the chain node and the record
// together, so that freeing the node's address frees both.
struct TMonitorRecord {
    MemoryBlockInfo mInfo;
    TMemoryBlock mBlock;
};

// Records come from plain Alloc and not from a Registered call, so registering a block does not
// register its record in turn.
constexpr int kMonitorPool = kPoolDebug;

TMemoryBlock* sFirstDebugBlock = nullptr; // newest
TMemoryBlock* sLastDebugBlock = nullptr;  // oldest
// Counted up even when the allocation then fails, so IDs rise in call order but can have gaps: if
// the second call fails, the blocks around it have IDs 1 and 3.
unsigned int sBlockID = 1;

// The report's working state. The group list may be a container although
// the containers allocate through this allocator: both are the runtime
// core, one library, and the list is only filled while a report runs.
dtl::svector<TMemoryBlocksGroup> sBlocks;
std::uint64_t sTotalMem = 0;
unsigned int sTotalCount = 0;
std::uint64_t sTotalAccumMem = 0;
unsigned int sTotalAccumCount = 0;
unsigned int sMinSize = 0;
unsigned int sMaxSize = 0;
unsigned int sMinDumpSize = 0;
unsigned int sReportedGroups = 0;

// While this is null, reports still compute their counters but write no lines.
MemoryReportWriter sReportWriter = nullptr;

// Steps back from mBlock to the start of the record, which is the address Free needs.
TMonitorRecord* RecordOf(TMemoryBlock* block)
{
    return reinterpret_cast<TMonitorRecord*>(reinterpret_cast<char*>(block) - offsetof(TMonitorRecord, mBlock));
}

// Texts of records are compared by content when their pointers differ; a null
// text equals only another null text.
bool SameText(const char* a, const char* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    return sal::StrCompare(a, b) == 0;
}

// The record of block p: first through its user-data chain, then, for blocks
// whose chain lost the node, by a search of the list from the newest record.
TMemoryBlock* FindRecord(void* p, bool unlinkFromChain)
{
    // A caller about to free the record must also take its node off the chain; a realloc must
    // leave the node hanging.
    MemoryBlockInfo* info = unlinkFromChain ? RemoveBlockInfo(p, MemoryBlockInfo::eMemoryMonitor)
                                            : FindBlockInfo(p, MemoryBlockInfo::eMemoryMonitor);
    if (info) return static_cast<TMemoryBlock*>(info->mData);
    for (TMemoryBlock* b = sFirstDebugBlock; b; b = b->mOlder)
        if (b->mAddress == p) return b;
    return nullptr;
}

enum class EAllocKind { ePlain, eAligned };

// Common path of the allocating calls. alignment matters only for eAligned and count only for
// arrays. Returns null, with nothing linked or left allocated, if either the record or the block
// cannot be had.
void* RegisterCommon(EAllocKind kind, unsigned int size, unsigned int alignment, unsigned int count, bool isArray,
                     const char* type, const char* file, int line, int category, unsigned int libCategory,
                     const char* label)
{
    const unsigned int blockID = sBlockID++;

    // The record comes first: a block is then never handed out without one, and a failure here has
    // nothing to undo.
    auto* record = static_cast<TMonitorRecord*>(Alloc(sizeof(TMonitorRecord), kMonitorPool));
    if (!record) return nullptr;
    record->mInfo.mType = MemoryBlockInfo::eMemoryMonitor;
    record->mInfo.mData = &record->mBlock;
    record->mInfo.mNext = nullptr;

    void* block = kind == EAllocKind::eAligned ? AlignedAlloc(size, alignment, category) : Alloc(size, category);
    if (!block) {
        Free(record);
        return nullptr;
    }
    AddBlockInfo(block, &record->mInfo);

    TMemoryBlock& b = record->mBlock;
    b.mBlockID = blockID;
    b.mLibCategory = libCategory;
    b.mAddress = block;
    // An array of no elements is recorded with size 0 whatever was requested, and so counts in the
    // smallest size class.
    b.mSize = (isArray && count == 0) ? 0 : size;
    b.mCount = isArray ? count : 0;
    b.mPool = GetPoolIDFromPtr(block);
    b.mCategory = category;
    b.mTypeName = type;
    b.mFile = file;
    b.mLine = line;
    b.mLabel = label;
    b.mOlder = sFirstDebugBlock;
    b.mNewer = nullptr;
    b.mGrouped = false;

    if (sFirstDebugBlock) sFirstDebugBlock->mNewer = &b;
    sFirstDebugBlock = &b;
    if (!sLastDebugBlock) sLastDebugBlock = &b;
    return block;
}

// Takes the record of p (if any) out of the list and frees it.
void Unregister(void* p)
{
    // Has to run while p is still allocated, because the lookup reads the block's user data.
    TMemoryBlock* b = FindRecord(p, true);
    if (!b) return;
    // When the only record goes, both ends become null, since its mOlder and mNewer are null.
    if (b == sFirstDebugBlock) sFirstDebugBlock = b->mOlder;
    if (b == sLastDebugBlock) sLastDebugBlock = b->mNewer;
    if (b->mOlder) b->mOlder->mNewer = b->mNewer;
    if (b->mNewer) b->mNewer->mOlder = b->mOlder;
    Free(RecordOf(b));
}

// Folds the records into groups, oldest group first; stops early when cb
// returns false.
template <class Fn> void ForEachGroup(Fn&& cb)
{
    // Marks left by an earlier run would hide records from this one. As they live in the records
    // themselves, cb must not start another grouping.
    for (TMemoryBlock* b = sLastDebugBlock; b; b = b->mNewer) b->mGrouped = false;
    for (TMemoryBlock* r = sLastDebugBlock; r; r = r->mNewer) {
        if (r->mGrouped) continue;
        TMemoryBlocksGroup g{r->mLibCategory, r->mPool, r->mFile, r->mLine, 0, 0, r->mLabel};
        for (TMemoryBlock* q = r; q; q = q->mNewer) {
            if (q->mGrouped) continue;
            if (q->mLibCategory != r->mLibCategory || q->mPool != r->mPool || q->mLine != r->mLine) continue;
            if (!SameText(q->mFile, r->mFile) || !SameText(q->mLabel, r->mLabel)) continue;
            q->mGrouped = true;
            ++g.mCount;
            g.mTotalSize += q->mSize;
        }
        if (!cb(g)) return;
    }
}

// Report order: library category, then label and file by pointer, then line
// ascending, then the larger total first.
struct TSortBlockGroups {
    // Equal groups compare false both ways, as a sort needs. The pool is not compared, so groups
    // that differ in pool alone are ranked by their totals.
    bool operator()(const TMemoryBlocksGroup& a, const TMemoryBlocksGroup& b) const
    {
        if (a.mLibCategory != b.mLibCategory) return a.mLibCategory < b.mLibCategory;
        // Compared as integers because the language leaves the order of unrelated pointers
        // unspecified under the built-in less-than.
        const auto la = reinterpret_cast<std::uintptr_t>(a.mLabel), lb = reinterpret_cast<std::uintptr_t>(b.mLabel);
        if (la != lb) return la < lb;
        const auto fa = reinterpret_cast<std::uintptr_t>(a.mFile), fb = reinterpret_cast<std::uintptr_t>(b.mFile);
        if (fa != fb) return fa < fb;
        if (a.mLine != b.mLine) return a.mLine < b.mLine;
        return a.mTotalSize > b.mTotalSize;
    }
};

void WriteLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLine(const char* format, ...)
{
    if (!sReportWriter) return;
    char line[512];
    va_list args;
    va_start(args, format);
    sal::VSPrintf(line, sizeof(line), format, args);
    va_end(args);
    sReportWriter(line);
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

void WritePoolStats(const TMemoryStats* s)
{
    if (!s) return;
    WriteLine("%s: %u bytes in %u blocks (peak %u bytes, %u blocks); %u allocs, %u frees, %u reallocs%s",
              OrEmpty(s->name), s->bytesInUse, s->blocksInUse, s->peakBytes, s->peakBlocks, s->allocCalls, s->freeCalls,
              s->reallocCalls, (s->flags & kStatsFlagFailed) ? "; an allocation failed" : "");
}

} // namespace

void* RegisteredAlloc(unsigned int size, const char* type, const char* file, int line, int category,
                      unsigned int libCategory, const char* label)
{
    return RegisterCommon(EAllocKind::ePlain, size, 0, 0, false, type, file, line, category, libCategory, label);
}

void* RegisteredAlignedAlloc(unsigned int size, unsigned int alignment, const char* type, const char* file, int line,
                             int category, unsigned int libCategory, const char* label)
{
    return RegisterCommon(EAllocKind::eAligned, size, alignment, 0, false, type, file, line, category, libCategory,
                          label);
}

void* RegisteredAllocArray(unsigned int size, unsigned int count, const char* type, const char* file, int line,
                           int category, unsigned int libCategory, const char* label)
{
    return RegisterCommon(EAllocKind::ePlain, size, 0, count, true, type, file, line, category, libCategory, label);
}

// Updates the record in place, so its ID, list position, type, file and line stay those of the
// first registration. A null p allocates anew with an empty type and library category 0; a block
// without a record goes straight to Realloc and stays unrecorded.
void* RegisteredRealloc(void* p, unsigned int size, const char* file, int line, int category, const char* label)
{
    if (!p) return RegisteredAlloc(size, "", file, line, category, 0, label);
    TMemoryBlock* b = FindRecord(p, false);
    if (!b) return Realloc(p, size, category);
    // The allocator carries the user data over when the block moves, so the
    // chain stays attached; on failure the old block and its record stand.
    void* q = Realloc(b->mAddress, size, category);
    if (!q) return nullptr;
    // FindRecord's fallback search compares this address, so it has to follow a moved block.
    b->mAddress = q;
    b->mPool = GetPoolIDFromPtr(q);
    b->mCategory = category;
    b->mSize = size;
    b->mLabel = label;
    return q;
}

void RegisteredFree(void* p)
{
    if (!p) return;
    Unregister(p);
    Free(p);
}

void RegisteredFreeArray(void* p) { RegisteredFree(p); }

void RegisteredAlignedFree(void* p)
{
    if (!p) return;
    Unregister(p);
    AlignedFree(p);
}

// Pushes the node itself, not a copy, on the front of the chain, so it must stay allocated until
// it is removed.
void AddBlockInfo(void* p, MemoryBlockInfo* info)
{
    if (!p || !info) return;
    info->mNext = static_cast<MemoryBlockInfo*>(GetUserData(p));
    SetUserData(p, info);
}

MemoryBlockInfo* FindBlockInfo(void* p, MemoryBlockInfo::EBlockType type)
{
    if (!p) return nullptr;
    for (auto* n = static_cast<MemoryBlockInfo*>(GetUserData(p)); n; n = n->mNext)
        if (n->mType == type) return n;
    return nullptr;
}

// Unlinks the first node of the type and returns it with mNext cleared; freeing it is left to the
// caller. The other nodes keep their order.
MemoryBlockInfo* RemoveBlockInfo(void* p, MemoryBlockInfo::EBlockType type)
{
    if (!p) return nullptr;
    MemoryBlockInfo* prev = nullptr;
    for (auto* n = static_cast<MemoryBlockInfo*>(GetUserData(p)); n; prev = n, n = n->mNext) {
        if (n->mType != type) continue;
        if (prev)
            prev->mNext = n->mNext;
        else
            SetUserData(p, n->mNext);
        n->mNext = nullptr;
        return n;
    }
    return nullptr;
}

void GetMemoryInfo(void (*cb)(const TMemoryBlock&))
{
    if (!cb) return;
    // mNewer is read after cb returns, so cb must not free the block it is given.
    for (TMemoryBlock* b = sLastDebugBlock; b; b = b->mNewer) cb(*b);
}

void GetMemoryInfo(void (*cb)(const TMemoryBlocksGroup&))
{
    if (!cb) return;
    ForEachGroup([cb](const TMemoryBlocksGroup& g) {
        cb(g);
        return true;
    });
}

// Writes size classes, then groups of at least minDumpSize bytes, then pool statistics. The
// counters are reset at the start and not at the end, so GetMemoryReportCounters can read them
// afterwards.
void LogMemoryData(unsigned int minDumpSize)
{
    sMinDumpSize = minDumpSize;
    sTotalMem = 0;
    sTotalCount = 0;
    sTotalAccumMem = 0;
    sTotalAccumCount = 0;
    sMinSize = 0;
    sMaxSize = 0;
    sReportedGroups = 0;

    WriteLine("Registered memory blocks by size:");
    static const unsigned int kClasses[][2] = {
        {1u << 20, 32u << 20}, {256u << 10, 1u << 20}, {64u << 10, 256u << 10},
        {1u << 10, 64u << 10}, {128u, 1u << 10},       {0u, 128u},
    };
    // The lower bound belongs to the class and the upper does not: a block of 1024 bytes counts in
    // [1024, 65536) and not in [128, 1024).
    for (const auto& c : kClasses) {
        sMinSize = c[0];
        sMaxSize = c[1];
        for (const TMemoryBlock* b = sLastDebugBlock; b; b = b->mNewer) {
            if (b->mSize < sMinSize || b->mSize >= sMaxSize) continue;
            ++sTotalCount;
            sTotalMem += b->mSize;
        }
        if (sTotalCount)
            WriteLine("  [%u, %u) bytes: %u blocks, %llu bytes", sMinSize, sMaxSize, sTotalCount,
                      static_cast<unsigned long long>(sTotalMem));
        sTotalAccumCount += sTotalCount;
        sTotalAccumMem += sTotalMem;
        sTotalCount = 0;
        sTotalMem = 0;
    }
    if (!sLastDebugBlock) {
        sMinSize = 0;
        sMaxSize = 0;
    }
    WriteLine("  total: %u blocks, %llu bytes", sTotalAccumCount, static_cast<unsigned long long>(sTotalAccumMem));

    // A null from push_back means the group was not stored; the folding ends there and the report
    // goes on with the groups it has.
    ForEachGroup([](const TMemoryBlocksGroup& g) { return sBlocks.push_back(g) != nullptr; });
    // Saved now because the list is emptied before the report ends.
    sReportedGroups = sBlocks.size();
    if (sBlocks.size() >= 2) dtl::__heapsort(sBlocks.data(), sBlocks.size(), TSortBlockGroups());

    if (!sBlocks.empty()) WriteLine("Registered memory blocks by group:");
    for (const TMemoryBlocksGroup& g : sBlocks) {
        if (g.mTotalSize < sMinDumpSize) continue;
        WriteLine("  %s pool %d %s(%d) [%s]: %u blocks, %llu bytes", GetCategoryName(g.mLibCategory), g.mPool,
                  OrEmpty(g.mFile), g.mLine, OrEmpty(g.mLabel), g.mCount,
                  static_cast<unsigned long long>(g.mTotalSize));
    }
    sBlocks.clear();

    WritePoolStats(GetMemoryStatistics(kMonitorPool));
    WritePoolStats(GetMemoryStatistics(-1));
}

const char* GetCategoryName(unsigned int code)
{
    static const char* const kNames[] = {
        "    QOR_LIB_VYN", "    QOR_LIB_SAL", "    QOR_LIB_DTL", "    QOR_LIB_GLA", "QOR_LIB_NUMERIC",
        "    QOR_LIB_PHY", "    QOR_LIB_GAL", "    QOR_LIB_GFX", "    QOR_LIB_ANM", "    QOR_LIB_RES",
    };
    // The bits above the low eight pick the name: 0x2A0 >> 8 is 2, which gives entry 1,
    // QOR_LIB_SAL. The limit 0xAFF gives entry 9, the last.
    if (code >= 0x100 && code <= 0xAFF) return kNames[(code >> 8) - 1];
    // The text for any other code holds only until the next such call overwrites it. Seven blanks
    // and a field of eight make 15 characters, the width of the names.
    static char sBuffer[64];
    sal::SPrintf(sBuffer, sizeof(sBuffer), "       %8X", code);
    return sBuffer;
}

const TMemoryBlock* GetNewestMemoryBlock() { return sFirstDebugBlock; }
const TMemoryBlock* GetOldestMemoryBlock() { return sLastDebugBlock; }

TMemoryReportCounters GetMemoryReportCounters()
{
    return TMemoryReportCounters{sTotalMem, sTotalCount,  sTotalAccumMem,  sTotalAccumCount, sMinSize,
                                 sMaxSize,  sMinDumpSize, sReportedGroups, sBlocks.size()};
}

MemoryReportWriter SetMemoryReportWriter(MemoryReportWriter writer)
{
    // The previous writer is handed back so that the caller can restore it.
    MemoryReportWriter old = sReportWriter;
    sReportWriter = writer;
    return old;
}

} // namespace qor::vyn::mem
