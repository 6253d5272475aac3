// Writes the seed documents of the binary loader's fuzz target with the
// engine's own writer. Runs only when QOR_RESBIN_SEEDS names a folder:
//   QOR_RESBIN_SEEDS=fuzz/corpus/resbin build/test/engine/tests/test_res --gtest_filter='ResBinarySeeds.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "binary_fixture.h"
#include "node_fixture.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

// Replaces a file of the same name, but the folder itself must exist, since ofstream creates no
// folders. The stream is a temporary, so it is flushed and closed when the statement ends.
void Write(const std::string& folder, const char* name, const TBytes& bytes)
{
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Checks with EXPECT because ASSERT can only be used in functions that return void. The bytes are
// copied into a vector because the output stream lives only as long as this call.
TBytes Saved(const CTree& tree, ECompressionType compression)
{
    CImage image(tree);
    CTestRes res;
    EXPECT_TRUE(image.Install(res));
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(SaveRes(&out, res, compression, true));
    return TBytes(out.mData, out.mData + out.mSize);
}

} // namespace

TEST(ResBinarySeeds, WriteFuzzSeeds)
{
    // Unset and empty both skip. An empty name would otherwise put the files in the root folder,
    // as Write adds a slash.
    const char* folder = std::getenv("QOR_RESBIN_SEEDS");
    if (!folder || !*folder) GTEST_SKIP() << "set QOR_RESBIN_SEEDS to a folder to write the seeds";

    const CTree everything = D({{"u", U(7)},
                                {"i", I(-3)},
                                {"f", F(2.5f)},
                                {"s", S("text")},
                                {"id", Id("true")},
                                {"file", File("dir/name.ext")},
                                {"n", Null()},
                                {"fa", FA({1, 2, 3, 4})},
                                {"bin", Bin(2, {1, 2, 3, 4})},
                                {"list", A({U(1), RefTo(2), S("x")})},
                                {"fn", Fn("call", {I(1), Id("a")})}});
    Write(folder, "all_kinds", Saved(everything, eCompressionNone));
    Write(folder, "all_kinds_zlib", Saved(everything, eCompressionZlib));
    Write(folder, "nested_refs",
          Saved(A({D({{"a", A({U(1), U(2)})}}), RefTo(1), A({RefTo(5), RefTo(2)})}), eCompressionNone));
    Write(folder, "single_number", Saved(U(1), eCompressionNone));

    // A version-0 document put together by hand: one id "a" and one file "p/q.r" as plain
    // zero-ended texts, then a node count of 3 with the other four counts 0. Three nodes of two
    // words each make a 24-byte image. Digest comes last because it covers every byte before it,
    // the magic included.
    CBytes old;
    old.Chars("QDF0").Chars("CNTX").U32(1).U32(1).Text("a").Text("p/q.r");
    old.Chars("DATA").U32(3).U32(0).U32(0).U32(0).U32(0);
    old.U32(0x30000001).U32(1).U32(0x60000000).U32(0).U32(0x70000000).U32(0).Digest();
    Write(folder, "version0", old.b);
}
