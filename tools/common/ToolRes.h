#pragma once
// Resources and streams the data tools hold for the length of one command.

#include <cstddef>
#include <string>
#include <vector>

#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFormat.h"
#include "vyn/streams/Stream.h"

namespace qor::tools {

// A loaded resource that frees its own block: the tools load, binarize and
// save outside any resource manager.
class CToolRes : public res::CBinRes {
public:
    ~CToolRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Reads a memory block and counts what was taken, so a tool can tell how
// much of a file a loader used.
class CCountingInputStream : public vyn::IInputStream {
public:
    CCountingInputStream(const void* data, std::size_t size)
        : mData(static_cast<const unsigned char*>(data)), mSize(size)
    {}
    unsigned int Read(void* buffer, unsigned int count) override;
    std::size_t Position() const { return mPosition; }

private:
    const unsigned char* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
};

// Collects what is written, in memory; each Write is also kept as one piece
// when `pieces` is set.
class CStringOutputStream : public vyn::IOutputStream {
public:
    explicit CStringOutputStream(bool pieces = false) : mKeepPieces(pieces) {}
    unsigned int Write(const void* buffer, unsigned int count) override;

    std::string mText;
    std::vector<std::string> mPieces;

private:
    bool mKeepPieces;
};

// The binary document of a tree a tool has built, in `out`. `built` says
// whether every step of building the tree succeeded; when it did not, or the
// writer refuses the tree, `error` says which and `out` is left alone.
bool BinaryDocument(const res::EditRes& doc, bool built, res::ECompressionType compression, std::string& out,
                    std::string& error);

} // namespace qor::tools
