/*
 * Owns a compiled script: one raw buffer of typed values laid end to end, a list telling which
 * type sits at which offset, the entry function, and an optional program derived from the records.
 * Append grows the buffer at its end and TruncateTo shrinks it from there, destroying values
 * through their type info. SetProgram is refused until an entry function is set.
 */
#include "vyn/script/CScript.h"

#include "vyn/mem/memory.h"

namespace qor::vyn {

CScript::CScript(const CScript& other) { CopyFrom(other); }

CScript::CScript(CScript&& other) noexcept { TakeFrom(other); }

CScript& CScript::operator=(const CScript& other)
{
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CScript& CScript::operator=(CScript&& other) noexcept
{
    if (this != &other) {
        Clear();
        TakeFrom(other);
    }
    return *this;
}

CScript::~CScript() { Clear(); }

bool CScript::EvalRecords() const
{
    if (!mRun) return false;
    mRun(mBytes);
    return true;
}

void CScript::SetProgram(dtl::vector<TScriptOp>&& ops, std::uint32_t bytes)
{
    // The old program goes first, so a refused new one leaves the script running its records.
    mProgram.clear();
    mProgramBytes = 0;
    if (!mRun || ops.empty() || bytes > mSize) return;
    mProgram = static_cast<dtl::vector<TScriptOp>&&>(ops);
    mProgramBytes = bytes;
}

void CScript::Clear()
{
    // Has to come before the buffer is freed, since the values are destroyed in place.
    TruncateTo(0);
    mElements.clear();
    mProgram.clear();
    mProgramBytes = 0;
    mem::Free(mBytes);
    mBytes = nullptr;
    mSize = 0;
    mCapacity = 0;
}

bool CScript::Reserve(std::uint32_t bytes)
{
    if (bytes <= mCapacity) return true;
    // Grows by halves from 64, so a request for 100 bytes goes 64, 96, 144. The 64-bit type keeps
    // the sum from wrapping.
    std::uint64_t capacity = mCapacity ? mCapacity : 64;
    while (capacity < bytes) capacity += capacity / 2;
    if (capacity > 0x7FFFFFFFu) capacity = bytes;
    // Values move as raw bytes; every payload type of a script allows it.
    void* p = mem::Realloc(mBytes, static_cast<std::uint32_t>(capacity), mem::kDefaultCategory);
    if (!p) return false;
    mBytes = static_cast<unsigned char*>(p);
    mCapacity = static_cast<std::uint32_t>(capacity);
    return true;
}

std::uint32_t CScript::Append(const dtl::TTypeInfo& info, std::uint32_t room)
{
    if (room < info.mValueSize || room % kScriptSlot != 0) return kNoElement;
    const std::uint64_t end = std::uint64_t(mSize) + room;
    if (end > 0x7FFFFFFFu || !Reserve(static_cast<std::uint32_t>(end))) return kNoElement;
    const TElement element = {&info, mSize};
    // If this fails, mSize has not moved and no value has been created; only the capacity may have
    // grown.
    if (!mElements.push_back(element)) return kNoElement;
    std::memset(mBytes + mSize, 0, room);
    info.Create(mBytes + mSize);
    mSize = static_cast<std::uint32_t>(end);
    return mElements.size() - 1;
}

void CScript::TruncateTo(std::uint32_t count)
{
    if (count >= mElements.size()) return;
    for (std::uint32_t i = mElements.size(); i-- > count;) mElements[i].mType->Destroy(mBytes + mElements[i].mOffset);
    // The first removed element's offset is the new size: with offsets 0, 8 and 24, keeping two
    // leaves 24 bytes.
    mSize = mElements[count].mOffset;
    mElements.erase(mElements.begin() + count, mElements.end());
    if (count == 0) mRun = nullptr;
    // A program never outlives the records it reads.
    if (mSize < mProgramBytes || !mRun) {
        mProgram.clear();
        mProgramBytes = 0;
    }
}

void CScript::CopyFrom(const CScript& other)
{
    // Needs an empty target, which stays empty if storage runs out.
    if (other.mSize == 0 || !Reserve(other.mSize) || !mElements.reserve(other.mElements.size())) return;
    std::memset(mBytes, 0, other.mSize);
    for (const TElement& e : other.mElements) {
        e.mType->CreateCopy(mBytes + e.mOffset, other.mBytes + e.mOffset);
        (void)mElements.push_back(e); // reserved above
    }
    mSize = other.mSize;
    mRun = other.mRun;
    // A copy that could not get storage for the program runs the records.
    if (mProgram.copy_from(other.mProgram))
        mProgramBytes = other.mProgramBytes;
    else
        mProgram.clear();
}

void CScript::TakeFrom(CScript& other)
{
    // Overwrites the pointer without freeing it, so the target must own nothing yet.
    mBytes = other.mBytes;
    mSize = other.mSize;
    mCapacity = other.mCapacity;
    mElements = static_cast<dtl::vector<TElement>&&>(other.mElements);
    mRun = other.mRun;
    mProgram = static_cast<dtl::vector<TScriptOp>&&>(other.mProgram);
    mProgramBytes = other.mProgramBytes;
    other.mProgram.clear();
    other.mProgramBytes = 0;
    other.mBytes = nullptr;
    other.mSize = 0;
    other.mCapacity = 0;
    other.mRun = nullptr;
}

} // namespace qor::vyn
