// libFuzzer target: the binary resource document loader over untrusted bytes
// in memory. Each input is loaded twice: as it is, and with its last 16
// bytes replaced by the digest of the bytes before them, so that mutations
// reach the checks behind the digest. A document that loads must read in
// bounds everywhere: every node is visited through locks with every
// conversion, compared with its neighbours, walked, and saved and loaded
// back to an equal resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/ResImage.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/CMD5.h"

namespace {

using namespace qor;
using namespace qor::res;

class CFuzzRes : public CBinRes {
public:
    ~CFuzzRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// A walk through every reference, as a dump would make it.
class CCounter : public CRes::IEnumerate {
public:
    int OnVal(const CResData&) override { return ++mVisits < kBudget; }
    int OnKey(const CResData&) override { return ++mVisits < kBudget; }
    static constexpr unsigned kBudget = 1u << 16;
    unsigned mVisits = 0;
};

// Visits stop after a fixed number of nodes: references may share subtrees,
// and the loader bounds expansion only to what a real walk can afford.
struct TWalk {
    unsigned visits = 0;
    CResLock root;
};

void Sink(const void* p, std::size_t n)
{
    volatile unsigned char x = 0;
    for (std::size_t i = 0; i < n; ++i) x = x ^ static_cast<const unsigned char*>(p)[i];
}

void ReadAll(TWalk& walk, const CResLock& lock, unsigned depth)
{
    if (lock.IsEmpty() || ++walk.visits > 20000) return;
    if (depth > kMaxResDepth + 1) std::abort(); // the loader bounds nesting
    (void)lock.AsUnsigned(1);
    (void)lock.AsInt(-1);
    (void)lock.AsFloat(0.5f);
    (void)lock.AsBool(true);
    const char* text = lock.AsChar(nullptr);
    if (text) Sink(text, std::strlen(text));
    (void)lock.AsStrId(HStrNS());
    (void)lock.AsFile(resFileId());
    const BinArray bin = lock.AsBinArray(BinArray());
    if (bin.mData) Sink(bin.mData, std::size_t(bin.mElemSize) * bin.mCount);
    (void)lock.AsVec2({0, 0});
    (void)lock.AsVec3({0, 0, 0});
    (void)lock.AsVec4({0, 0, 0, 0});
    (void)(lock == walk.root);
    (void)CResLock(CResRef(lock)).GetIndex();

    const std::uint32_t count = lock.GetCount();
    switch (lock.GetType()) {
    case eDict:
        for (std::uint32_t i = 0; i < count && walk.visits < 20000; ++i) {
            ReadAll(walk, lock.DictKey(i), depth + 1);
            ReadAll(walk, lock.DictVal(i), depth + 1);
        }
        (void)lock.DictFind(HStrNS("a"));
        break;
    case eArray:
        for (std::uint32_t i = 0; i < count && walk.visits < 20000; ++i) ReadAll(walk, lock.ArrayVal(i), depth + 1);
        break;
    case eFunction:
        for (std::uint32_t i = 0; i < count && walk.visits < 20000; ++i)
            ReadAll(walk, CResLock(lock.GetRes(), lock.GetNode()->GetChild(i)->Follow()), depth + 1);
        break;
    default: break;
    }
}

void Check(const std::uint8_t* data, std::size_t size)
{
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    CFuzzRes res;
    if (!LoadRes(&in, res)) return;

    TWalk walk;
    walk.root = CResLock(&res);
    ReadAll(walk, walk.root, 0);
    for (std::uint32_t i = 0; i < res.GetNodeCount() && i < 4096; ++i) ReadAll(walk, CResLock(&res, res.GetNode(i)), 0);
    CCounter counter;
    static_cast<void>(res.Enumerate(counter));
    walk.root.Reset();

    // What loaded saves, and loads back equal.
    vyn::CDynamicMemOutputStream out;
    if (!SaveRes(&out, res, eCompressionNone, true)) std::abort();
    vyn::CMemInputStream again(out.mData, out.mSize);
    CFuzzRes back;
    if (!LoadRes(&again, back) || !(back == res)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 24)) return 0;
    Check(data, size);
    if (size >= 16) {
        std::vector<std::uint8_t> fixed(data, data + size);
        vyn::CMD5 md5;
        md5.AddData(fixed.data(), static_cast<unsigned int>(size - 16));
        md5.GetHash(fixed.data() + size - 16);
        Check(fixed.data(), size);
    }
    return 0;
}
