#pragma once
// A text work buffer: on the stack for the usual path lengths, from the
// runtime allocator for longer ones, so no path is ever cut or refused for
// the size of a work buffer.

#include "vyn/mem/memory.h"

namespace qor::vyn::io {

class CTextScratch {
public:
    static constexpr unsigned int kLocalSize = 2048;

    // Room for `size` bytes. Ok() is false when a larger block was needed and
    // the allocator could not give it.
    explicit CTextScratch(unsigned long long size)
    {
        if (size <= kLocalSize) {
            mData = mLocal;
        } else if (size <= 0xFFFFFFFFull) {
            mData = static_cast<char*>(mem::Alloc(static_cast<unsigned int>(size), mem::kDefaultCategory));
            mHeap = mData != nullptr;
        }
    }
    ~CTextScratch()
    {
        if (mHeap) mem::Free(mData);
    }
    CTextScratch(const CTextScratch&) = delete;
    CTextScratch& operator=(const CTextScratch&) = delete;

    bool Ok() const { return mData != nullptr; }
    char* Data() { return mData; }

private:
    char* mData = nullptr;
    bool mHeap = false;
    char mLocal[kLocalSize];
};

} // namespace qor::vyn::io
