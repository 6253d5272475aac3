// Editable resources in binary resource files: round trips through streams
// and files, replacing a root's content, and failures that change nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/util_io_edit.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::res {
namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A tree with every kind of value, pairs deliberately out of key order.
void Fill(EditRes& res)
{
    // The assertions in this helper return from Fill alone, so after a failure the calling test
    // goes on with a partly filled tree.
    EditResRef root = res.GetRoot();
    // Going in first although it sorts last, this key lets the round trip show that loading keeps
    // the order of insertion.
    ASSERT_TRUE(root.AddPair(HStrNS("zeta"), 1u));
    ASSERT_TRUE(root.AddPair(HStrNS("alpha"), -2));
    ASSERT_TRUE(root.AddPair(HStrNS("name"), StrData("crate")));
    const float v[] = {1.0f, 2.5f};
    ASSERT_TRUE(root.AddPair(HStrNS("size"), TypedArray<float>(v, 2)));
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    // Three elements of 2 bytes each, which uses all six bytes.
    ASSERT_TRUE(root.AddPair(HStrNS("bin"), BinArray(bytes, 2, 3)));
    ASSERT_TRUE(root.AddPair(HStrNS("file"), resFileId("gui/menu.lay")));
    // The handle of the stored array, so that the elements added next land inside the tree.
    EditResRef list = root.AddPair(HStrNS("list"), Array()).mVal;
    ASSERT_TRUE(list.Add(HStrNS("wood")));
    ASSERT_TRUE(list.Add(res.Create(eNull)));
    ASSERT_TRUE(root.AddPair(HStrNS("call"), FnHnd("max")).mVal.Add(3));
}

// The tree as its binarized bytes: equal trees, pair order included, give
// equal resources.
CUnmanagedRes Binary(const EditRes& res)
{
    // A failed Binarize is recorded but does not stop the test, since a function that returns a
    // value cannot use ASSERT.
    CUnmanagedRes out;
    EXPECT_TRUE(res.Binarize(out));
    return out;
}

std::vector<unsigned char> Save(const EditRes& res, ECompressionType compression)
{
    vyn::CDynamicMemOutputStream out(1024);
    EXPECT_TRUE(SaveRes(&out, res, compression, true));
    // The bytes are copied out because the stream and its memory end with this function.
    return std::vector<unsigned char>(out.mData, out.mData + out.mSize);
}

// Takes only the first `mLimit` bytes.
class CShortStream : public vyn::IOutputStream {
public:
    explicit CShortStream(unsigned int limit) : mLimit(limit) {}
    unsigned int Write(const void*, unsigned int count) override
    {
        // The limit is shared by all calls. With a limit of 7, two writes of 4 bytes take 4 and
        // then 3, and later ones take 0. Choosing the smaller number also keeps the unsigned
        // subtraction from wrapping.
        const unsigned int taken = count < mLimit ? count : mLimit;
        mLimit -= taken;
        return taken;
    }
    unsigned int mLimit;
};

TEST(ResEditBinary, RoundTripKeepsTheTreeAndItsOrder)
{
    EditRes source;
    Fill(source);
    for (ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        const std::vector<unsigned char> bytes = Save(source, compression);
        vyn::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        EditRes back;
        ASSERT_TRUE(LoadRes(&in, back));
        // Comparing the binarized forms checks types, values and pair order at once, with no need
        // to walk both trees.
        EXPECT_TRUE(Binary(back) == Binary(source));
        // Kept in a variable because the locks below read from it in more than one statement.
        const CUnmanagedRes loaded = Binary(back);
        // If the keys had been sorted on the way, "alpha" would come first.
        EXPECT_STREQ(CResLock(&loaded).DictKey(0).AsChar(""), "zeta");
        EXPECT_EQ(CResLock(&loaded)(HStrNS("call")).GetType(), eFunction);
    }
}

TEST(ResEditBinary, LoadingReplacesTheRootsContent)
{
    EditRes small;
    ASSERT_TRUE(small.GetRoot().AddPair(HStrNS("only"), 7u));
    const std::vector<unsigned char> bytes = Save(small, eCompressionNone);

    EditRes target;
    Fill(target);
    vyn::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
    ASSERT_TRUE(LoadRes(&in, target));
    // Equality with the one-pair source shows that the eight pairs of the target were replaced and
    // not merged with the new one.
    EXPECT_TRUE(Binary(target) == Binary(small));

    // A resource without cells gets a root first.
    EditRes cleared;
    cleared.Clear(true);
    // The first stream has already been read, so the same bytes need a new one that starts at the
    // beginning.
    vyn::CMemInputStream again(bytes.data(), unsigned(bytes.size()));
    ASSERT_TRUE(LoadRes(&again, cleared));
    // The key is looked up through a cell made in the same resource. The default of 0 differs from
    // the stored 7, so a missing pair would fail the check.
    EXPECT_EQ(cleared.GetRoot().Find(cleared.Create(HStrNS("only"))).AsUnsigned(0), 7u);
}

TEST(ResEditBinary, FailuresAreReportedAndLoadsChangeNothing)
{
    EditRes source;
    Fill(source);
    // Taken before the failing loads, so that the tree can be compared with its state from before
    // them.
    const CUnmanagedRes before = Binary(source);

    std::vector<unsigned char> bytes = Save(source, eCompressionNone);
    // Inverting all eight bits is certain to change the byte, whatever value it had.
    bytes[bytes.size() / 2] ^= 0xFF; // the digest no longer matches
    vyn::CMemInputStream damaged(bytes.data(), unsigned(bytes.size()));
    EXPECT_FALSE(LoadRes(&damaged, source));
    EXPECT_FALSE(LoadRes(static_cast<vyn::IInputStream*>(nullptr), source));
    EXPECT_TRUE(Binary(source) == before);

    // Writes that fall short, at the start or in the digest.
    const unsigned int whole = unsigned(Save(source, eCompressionNone).size());
    for (unsigned int limit : {0u, 7u, whole - 1}) {
        CShortStream out(limit);
        EXPECT_FALSE(SaveRes(&out, source, eCompressionNone, true)) << limit;
    }
    // Nothing to binarize.
    EditRes empty;
    empty.Clear(true);
    vyn::CDynamicMemOutputStream out(64);
    EXPECT_FALSE(SaveRes(&out, empty, eCompressionNone, true));
    // The same source saves without compression above, so it is the compression type that is
    // refused here.
    EXPECT_FALSE(SaveRes(&out, source, eCompressionLzma, true));
}

TEST(ResEditBinary, FilesByResourceFileId)
{
    // Fatal, because the instance is dereferenced in every call below.
    ASSERT_NE(vyn::io::CFileSystem::GetInstance(), nullptr);
    char folder[64];
    // The process id keeps test runs that happen at the same time out of each other's folder.
    std::snprintf(folder, sizeof folder, "/tmp/qor-editbin-%d/", static_cast<int>(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = std::string(folder) + "report.qdf";

    EditRes source;
    Fill(source);
    ASSERT_TRUE(
        SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), source, eCompressionZlib, false));
    EditRes back;
    ASSERT_TRUE(LoadRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), back));
    EXPECT_TRUE(Binary(back) == Binary(source));

    EXPECT_FALSE(LoadRes(*qor::vyn::io::CFileSystem::GetInstance(),
                         resFileId((std::string(folder) + "absent.qdf").c_str()), back));
    // The failed load must leave the tree from the earlier successful one in place.
    EXPECT_TRUE(Binary(back) == Binary(source));
    // A "folder" that is a file cannot take the new file.
    EXPECT_FALSE(SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId((path + "/inner.qdf").c_str()), source,
                         eCompressionNone, true));

    std::error_code ignored;
    // With an error code argument a failed removal is reported there instead of thrown, so
    // clean-up cannot fail the test.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace qor::res
