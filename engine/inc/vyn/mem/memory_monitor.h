#pragma once
// Memory monitor: optional bookkeeping over the runtime allocator.
//
// Code that allocates through the Registered* entry points gets each block
// described by a record (type name, source file and line, library category,
// allocation category, label). The records form one list in allocation order,
// hang off their blocks through the allocator's per-block user data, and can be
// walked one by one, folded into groups of like allocations, or summarised in a
// report by size class and group. Records come from pool 0 ("Debug").
//
// Texts handed to the registered entry points (type name, file, label) are not
// copied: they must outlive the block, which string literals and __FILE__ do.
//
// Main thread only: the list and the report counters are plain statics.

#include <cstdint>

namespace qor::vyn::mem {

// Library category codes: the high byte names the library, the low byte is free
// for the library's own use.
enum : unsigned int {
    QOR_LIB_VYN = 0x100,
    QOR_LIB_SAL = 0x200,
    QOR_LIB_DTL = 0x300,
    QOR_LIB_GLA = 0x400,
    QOR_LIB_NUMERIC = 0x500,
    QOR_LIB_PHY = 0x600,
    QOR_LIB_GAL = 0x700,
    QOR_LIB_GFX = 0x800,
    QOR_LIB_ANM = 0x900,
    QOR_LIB_RES = 0xA00,
};

// One node of the chain that a block's user data points to, so that several
// facilities can attach information to the same block.
struct MemoryBlockInfo {
    enum EBlockType : std::uint32_t {
        eMemoryMonitor = 0, // data is the block's TMemoryBlock
    };
    EBlockType mType;
    void* mData;
    MemoryBlockInfo* mNext; // null at the end of the chain
};

// The monitor's record of one registered block.
struct TMemoryBlock {
    unsigned int mBlockID;     // sequence number, from 1
    unsigned int mLibCategory; // QOR_LIB_* code, 0 when the caller gave none
    void* mAddress;
    unsigned int mSize;  // requested bytes (arrays: the total; 0 for 0 elements)
    unsigned int mCount; // element count of RegisteredAllocArray, else 0
    int mPool;           // owner pool (GetPoolIDFromPtr)
    int mCategory;       // category passed to the allocator
    const char* mTypeName;
    const char* mFile;
    int mLine;
    const char* mLabel;
    TMemoryBlock* mOlder; // registered just before, null for the oldest
    TMemoryBlock* mNewer; // registered just after, null for the newest
    bool mGrouped;        // scratch mark of the grouping walk
};

// Like allocations folded together: same library category, pool, source file
// and line, and label. The byte total is 64-bit so that many large blocks do
// not wrap it.
struct TMemoryBlocksGroup {
    unsigned int mLibCategory;
    int mPool;
    const char* mFile;
    int mLine;
    unsigned int mCount;
    std::uint64_t mTotalSize;
    const char* mLabel;
};

// Figures of the last LogMemoryData call. Per size class the running count and
// byte sum are added to the accumulated ones and cleared, so after a call
// mTotalMem and mTotalCount are 0 and the accumulated ones hold the totals of
// all classes. mGroupCount is the number of groups that the report held while
// it ran; the group list itself is released before the call returns.
struct TMemoryReportCounters {
    std::uint64_t mTotalMem;
    unsigned int mTotalCount;
    std::uint64_t mTotalAccumMem;
    unsigned int mTotalAccumCount;
    unsigned int mMinSize;
    unsigned int mMaxSize;
    unsigned int mMinDumpSize;
    unsigned int mReportedGroups;
    unsigned int mPendingGroups; // groups still held (always 0 between calls)
};

// Read by no code; a debugger breakpoint condition can compare mBlockID with it.
extern int BreakAtBlockID;

// Registered allocation. The block comes from Alloc(size, category); the record
// from pool 0. Returns null, with the list unchanged, when either allocation
// fails (the block id is used up all the same).
[[nodiscard]] void* RegisteredAlloc(unsigned int size, const char* type, const char* file, int line, int category,
                                    unsigned int libCategory, const char* label);
// As RegisteredAlloc through AlignedAlloc; the alignment is not recorded.
// Free the block with RegisteredAlignedFree.
[[nodiscard]] void* RegisteredAlignedAlloc(unsigned int size, unsigned int alignment, const char* type,
                                           const char* file, int line, int category, unsigned int libCategory,
                                           const char* label);
// As RegisteredAlloc, recording the element count (and a size of 0 when the
// count is 0). size is the total byte count.
[[nodiscard]] void* RegisteredAllocArray(unsigned int size, unsigned int count, const char* type, const char* file,
                                         int line, int category, unsigned int libCategory, const char* label);
// Null p: a registered allocation with an empty type name and library category
// 0. A block the monitor does not know: plain Realloc. Otherwise the block is
// reallocated and its record follows it (pool, category, size and label are
// updated). On failure returns null and leaves the block and its record as they
// were.
[[nodiscard]] void* RegisteredRealloc(void* p, unsigned int size, const char* file, int line, int category,
                                      const char* label);
// Unregister, then free. Null does nothing; a block the monitor does not know
// is still freed.
void RegisteredFree(void* p);
void RegisteredFreeArray(void* p);
void RegisteredAlignedFree(void* p);

// User-data chain of a block (p must be a live allocator block).
void AddBlockInfo(void* p, MemoryBlockInfo* info);
MemoryBlockInfo* FindBlockInfo(void* p, MemoryBlockInfo::EBlockType type);
// Unlinks and returns the first node of that type (its next link cleared), null when none.
MemoryBlockInfo* RemoveBlockInfo(void* p, MemoryBlockInfo::EBlockType type);

// Every record, oldest first.
void GetMemoryInfo(void (*cb)(const TMemoryBlock&));
// The records folded into groups, in the order in which each group's oldest
// record stands in the list.
void GetMemoryInfo(void (*cb)(const TMemoryBlocksGroup&));

// Builds the report by size class and group and writes it, line by line, to the
// installed report writer (none by default, so nothing is written).
void LogMemoryData(unsigned int minDumpSize);

// Name of a library category code: 15 characters, right-aligned. Codes outside
// 0x100..0xAFF are formatted in hexadecimal into a static buffer that the next
// such call overwrites.
const char* GetCategoryName(unsigned int code);

// Newest and oldest record, null when the list is empty.
const TMemoryBlock* GetNewestMemoryBlock();
const TMemoryBlock* GetOldestMemoryBlock();
// Figures of the last report.
TMemoryReportCounters GetMemoryReportCounters();

// Receiver of the report's lines (each without line break). Returns the one
// installed before; null installs none.
using MemoryReportWriter = void (*)(const char* line);
MemoryReportWriter SetMemoryReportWriter(MemoryReportWriter writer);

} // namespace qor::vyn::mem
