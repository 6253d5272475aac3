// Message payloads: the three kinds, their sizes and growth, the frame's
// limits, resource and property-table payloads, and reading them back from
// received bytes that may be short, lying or hostile.
#include <cstring>
#include <string>
#include <vector>

#include "netdict_fixture.h"
#include "res/PlainDocWriter.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/net/msg/NetDataHandle.h"

namespace qor::nettest {
namespace {

using vyn::CNetData;

// The type id is only a tag: the tests pair it with item sizes 4, 1 and 0xFFFF, so the size comes
// from the caller and not from the id.
const dtl::TTypeId kIntType = dtl::TypeId<int>();
// LoadPropTable accepts payloads with this tag and refuses one tagged as a plain resource, though
// both hold a resource.
const dtl::TTypeId kTableType = dtl::TypeId<CPropTable>();

// An unbound handle can still be asked anything: it answers with these fixed values, all ones for
// the type and size and zero or null for the rest.
void ExpectUnbound(const vynNetData& data, const char* what)
{
    EXPECT_FALSE(data.IsOk()) << what;
    EXPECT_EQ(data.TypeId(), 0xFFFFFFFFu) << what;
    EXPECT_EQ(data.TypeSize(), 0xFFFF) << what;
    EXPECT_EQ(data.ItemsCount(), 0) << what;
    EXPECT_EQ(data.DataPtr(), nullptr) << what;
    EXPECT_EQ(data.DataSize(), 0u) << what;
}

TEST_F(NetDataTest, PayloadUnboundHandles)
{
    ExpectUnbound(vynNetData(), "default");
    ExpectUnbound(vynNetDataEmpty, "empty");
    vynNetData none;
    const int x = 1;
    // Writes through an unbound handle are refused by their return value, and nothing is created
    // on the way.
    EXPECT_FALSE(none.WriteItems(1, &x, 4));
    EXPECT_EQ(none.AllocItems(1), nullptr);
    EXPECT_EQ(none.AllocSize(1), nullptr);
    CPropTable table;
    EXPECT_FALSE(none.LoadPropTable(&table));
    none.Clear();

    // Copies share one record.
    vynNetData a(kIntType, 4);
    vynNetData b = a;
    // Written through b and read through a: the copy took a reference, not the bytes, hence the
    // count of 2 below.
    ASSERT_TRUE(b.WriteItems(1, &x, 4));
    EXPECT_EQ(a.ItemsCount(), 1);
    EXPECT_EQ(a.Get()->GetRefCount(), 2);
}

TEST_F(NetDataTest, PayloadTypedWrites)
{
    const unsigned char source[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    vynNetData data(kIntType, 4);
    ASSERT_TRUE(data.IsOk());
    // The source must hold count times item size, here 3 * 4 = 12 bytes.
    EXPECT_TRUE(data.WriteItems(3, source, 12));
    EXPECT_EQ(data.DataSize(), 12u);
    EXPECT_EQ(data.ItemsCount(), 3);
    // Needs 12 bytes and is offered 11, so the write fails as a whole: size and count stay as they
    // were, with no partial item.
    EXPECT_FALSE(data.WriteItems(3, source, 11)); // a short source
    EXPECT_EQ(data.DataSize(), 12u);
    EXPECT_EQ(data.ItemsCount(), 3);
    EXPECT_TRUE(data.WriteItems(3, source, 20)); // a longer one: only 12 taken
    EXPECT_EQ(data.DataSize(), 24u);
    EXPECT_EQ(data.ItemsCount(), 6);
    // The second write is appended, so its bytes start at offset 12.
    EXPECT_EQ(std::memcmp(data.DataPtr() + 12, source, 12), 0);
    EXPECT_EQ(data.AllocSize(4), nullptr); // raw payloads only
    // AllocItems gives the place where the new items go, right after the 24 bytes written so far.
    // They count at once, 6 + 2 = 8, before the caller has filled them.
    unsigned char* items = data.AllocItems(2);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items, data.DataPtr() + 24);
    EXPECT_EQ(data.ItemsCount(), 8);

    // Clear keeps the kind and the block; writing starts over at offset 0.
    const unsigned char* block = data.DataPtr();
    data.Clear();
    EXPECT_EQ(data.TypeId(), kIntType);
    EXPECT_EQ(data.TypeSize(), 4);
    EXPECT_EQ(data.DataSize(), 0u);
    EXPECT_TRUE(data.WriteItems(1, source + 4, 4));
    // The same address as before Clear, so a payload can be filled again without a new allocation.
    EXPECT_EQ(data.DataPtr(), block);
    EXPECT_EQ(data.DataPtr()[0], 5);

    // Net ids travel as their 8 bytes.
    const vynNetInt64 id(0x0102030405060708ll);
    // This constructor also fills the payload. The bytes expected below run from the lowest to the
    // highest.
    vynNetData ids(dtl::TypeId<vynNetInt64>(), 8, 1, &id, 8);
    ASSERT_TRUE(ids.IsOk());
    const unsigned char expected[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(ids.DataPtr(), expected, 8), 0);
    // A constructor has no return value, so a failed fill shows as an unbound handle: 3 items of 4
    // bytes need 12, and 11 are given.
    ExpectUnbound(vynNetData(kIntType, 4, 3, source, 11), "filled from a short source");
}

TEST_F(NetDataTest, PayloadRawBytesAndGrowth)
{
    // Type 0 with size 1 makes a raw payload, which counts bytes and has no items.
    vynNetData raw(0, 1);
    const unsigned char bytes[11] = {};
    // For raw bytes the last argument alone sets the length: 10 bytes are taken, not 99.
    EXPECT_TRUE(raw.WriteItems(99, bytes, 10)); // the count does not matter
    EXPECT_EQ(raw.Get()->Capacity(), 10u);
    EXPECT_TRUE(raw.WriteItems(0, bytes, 1));
    // The eleventh byte does not fit in 10, and the block grows to 20 rather than 11, so that
    // small appends need not each allocate.
    EXPECT_EQ(raw.Get()->Capacity(), 20u);
    EXPECT_EQ(raw.DataSize(), 11u);
    EXPECT_EQ(raw.ItemsCount(), 0);
    // The counterpart of the typed payload: raw ones refuse AllocItems and take AllocSize, typed
    // ones the reverse.
    EXPECT_EQ(raw.AllocItems(1), nullptr);
    unsigned char* more = raw.AllocSize(5);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(raw.DataSize(), 16u);
}

// The count is an int so that a row can hold -1 and 65536, which a 16-bit field could not.
struct TPresized {
    const char* what;
    dtl::TTypeId type;
    std::uint16_t size;
    int count;
    bool bound;
};

TEST_F(NetDataTest, PayloadPresizedAndTheFrameLimits)
{
    // The limit is 65535 both in bytes and in items. One-byte items reach it exactly at 65535,
    // while 16384 items of 4 bytes make 65536. A raw payload cannot be presized, so it binds only
    // with a count of 0.
    const TPresized cases[] = {
        {"three ints", kIntType, 4, 3, true},
        {"no items", kIntType, 4, 0, true},
        {"raw with bytes", 0, 1, 5, false},
        {"raw without", 0, 1, 0, true},
        {"failed size", kIntType, 0xFFFF, 1, false},
        {"negative count", kIntType, 4, -1, false},
        {"the largest", kIntType, 1, 65535, true},
        // The header's 16-bit size and count could not say these.
        {"one byte too many", kIntType, 4, 16384, false},
        {"items past the count field", kIntType, 1, 65536, false},
    };
    for (const TPresized& c : cases) {
        vynNetData data(c.type, c.size, c.count);
        EXPECT_EQ(data.IsOk(), c.bound) << c.what;
        if (c.bound && c.type != 0) {
            EXPECT_EQ(data.DataSize(), std::uint32_t(c.size) * std::uint32_t(c.count)) << c.what;
            EXPECT_EQ(data.ItemsCount(), c.count) << c.what;
        }
    }

    // Growing past the limits is refused, with nothing written.
    std::vector<unsigned char> big(70000, 0xAB);
    // With items of one byte, the size limit and the count limit are reached by the same write.
    vynNetData bytes(kIntType, 1);
    EXPECT_TRUE(bytes.WriteItems(65535, big.data(), 65535));
    EXPECT_FALSE(bytes.WriteItems(1, big.data(), 1));
    EXPECT_EQ(bytes.AllocItems(1), nullptr);
    EXPECT_EQ(bytes.DataSize(), 65535u);
    EXPECT_EQ(bytes.ItemsCount(), 65535);

    vynNetData raw(0, 1);
    EXPECT_FALSE(raw.WriteItems(0, big.data(), 65536));
    EXPECT_EQ(raw.AllocSize(65536), nullptr);
    // The two refusals before left the payload empty, so the full 65535 bytes still fit; after
    // that not even one more does.
    EXPECT_NE(raw.AllocSize(65535), nullptr);
    EXPECT_EQ(raw.AllocSize(1), nullptr);

    vynNetData ints(kIntType, 4);
    // A negative count is refused although the source has bytes to give.
    EXPECT_FALSE(ints.WriteItems(-1, big.data(), 4));
    EXPECT_EQ(ints.AllocItems(16384), nullptr);
    EXPECT_EQ(ints.DataSize(), 0u);
}

// A resource whose saved form is about `textBytes` long.
bool MakeResource(res::CUnmanagedRes& out, std::uint32_t textBytes)
{
    res::EditRes doc;
    // Each character takes one byte, so one more character makes the saved form one byte longer.
    // The limit tests build on this.
    std::string text(textBytes, 'x');
    if (!doc.GetRoot().AddPair(Name("text"), res::StrData(text.c_str()))) return false;
    return doc.Binarize(out);
}

res::CUnmanagedRes MakeText(std::uint32_t textBytes)
{
    res::CUnmanagedRes out;
    // A failed build marks the test as failed but still returns, since a function with a return
    // value cannot use ASSERT.
    EXPECT_TRUE(MakeResource(out, textBytes));
    return out;
}

std::vector<unsigned char> Saved(const res::CRes& resource, res::ECompressionType compression)
{
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(res::SaveRes(&out, resource, compression, false));
    // Copies the bytes out, because the stream's memory belongs to the stream.
    return std::vector<unsigned char>(out.mData, out.mData + out.mSize);
}

TEST_F(NetDataTest, PayloadOfAResource)
{
    res::CUnmanagedRes resource;
    ASSERT_TRUE(MakeResource(resource, 20));
    const std::vector<unsigned char> saved = Saved(resource, res::eCompressionNone);
    vynNetData data(resource);
    ASSERT_TRUE(data.IsOk());
    // The payload is a 4-byte length word followed by the saved file, unchanged.
    EXPECT_EQ(data.DataSize(), saved.size() + 4);
    EXPECT_EQ(data.ItemsCount(), 1);
    EXPECT_EQ(data.TypeSize(), vynNetMsgVariableSize);
    EXPECT_EQ(data.TypeId(), dtl::TypeId<res::CRes>());
    std::uint32_t n;
    // Copied rather than read through a cast, so the alignment of the payload does not matter.
    std::memcpy(&n, data.DataPtr(), 4);
    EXPECT_EQ(n, saved.size());
    EXPECT_EQ(std::memcmp(data.DataPtr() + 4, saved.data(), saved.size()), 0);

    res::CUnmanagedRes back;
    ASSERT_TRUE(data.LoadRes(&back));
    EXPECT_STREQ(res::CResLock(&back)(Name("text")).AsChar(""), std::string(20, 'x').c_str());
    CPropTable table;
    // Refused by its type: the bytes are a sound resource, but the tag is not that of a table.
    EXPECT_FALSE(data.LoadPropTable(&table)); // not a table's payload

    // The largest payload is 65530 bytes, length word included.
    const std::uint32_t overhead = static_cast<std::uint32_t>(saved.size()) + 4 - 20;
    res::CUnmanagedRes largest, tooLarge;
    // The overhead is the length word and the file without its text. A text of 65530 - overhead
    // therefore fills the payload exactly, and one more character makes 65531.
    ASSERT_TRUE(MakeResource(largest, 65530 - overhead));
    ASSERT_TRUE(MakeResource(tooLarge, 65531 - overhead));
    const vynNetData fits(largest);
    ASSERT_TRUE(fits.IsOk());
    EXPECT_EQ(fits.DataSize(), 65530u);
    ExpectUnbound(vynNetData(tooLarge), "one byte over");
}

TEST_F(NetDataTest, PayloadOfADirectDocumentIsTheResourcesPayload)
{
    // The one-pair document MakeResource builds, through the direct writer:
    // the same payload (bytes, type, limits) as its resource gives.
    const std::uint32_t overhead = vynNetData(MakeText(20)).DataSize() - 20;
    // An empty text, an ordinary one, the longest that fits and the first that does not.
    for (const std::uint32_t bytes : {0u, 20u, 65530u - overhead, 65531u - overhead}) {
        SCOPED_TRACE(bytes);
        const std::string text(bytes, 'x');
        res::CPlainDocWriter writer;
        writer.Key(Name("text"));
        writer.Text(text.c_str(), bytes);
        const vynNetData direct(writer);
        const vynNetData plain(MakeText(bytes));
        ASSERT_EQ(direct.IsOk(), plain.IsOk());
        EXPECT_EQ(direct.IsOk(), bytes + overhead <= 65530u);
        // Both are unbound here, which the checks above have settled, and there are no bytes to
        // compare.
        if (!plain.IsOk()) continue;
        EXPECT_EQ(direct.TypeId(), plain.TypeId());
        EXPECT_EQ(direct.TypeSize(), plain.TypeSize());
        EXPECT_EQ(direct.ItemsCount(), plain.ItemsCount());
        ASSERT_EQ(direct.DataSize(), plain.DataSize());
        EXPECT_EQ(std::memcmp(direct.DataPtr(), plain.DataPtr(), plain.DataSize()), 0);
    }
    // A writer that failed gives no payload: its caller writes another way.
    res::CPlainDocWriter failed;
    // A value with no key before it puts the writer in its failed state.
    failed.Int(1);
    ExpectUnbound(vynNetData(failed), "a failed writer");
}

TEST_F(NetDataTest, PayloadOfAPropertyTable)
{
    CPropTable empty;
    // With no entries there is nothing to send, and the handle stays unbound instead of holding an
    // empty document.
    ExpectUnbound(vynNetData(&empty, nullptr), "empty table");

    CPropTable table, mirror;
    table.Add(Name("score"), 10);
    table.Add(Name("team"), Name("red"));
    // With no reference to compare against, every entry is written.
    const vynNetData full(&table, nullptr);
    ASSERT_TRUE(full.IsOk());
    EXPECT_EQ(full.TypeId(), kTableType);
    EXPECT_EQ(full.ItemsCount(), 1);
    res::CUnmanagedRes asResource;
    EXPECT_TRUE(full.LoadRes(&asResource)); // a table's payload is a resource too

    ASSERT_TRUE(full.LoadPropTable(&mirror));
    EXPECT_EQ(*ValueOf<int>(mirror, "score"), 10);
    // Loading flags the entries it sets, which is how a receiver can tell what arrived.
    EXPECT_TRUE(FlagOf<int>(mirror, "score"));

    // Against a reference that already matches: nothing to send.
    CPropTable reference = mirror.Clone();
    ExpectUnbound(vynNetData(&table, &reference), "no changes");

    // One change: only it travels, and the mirror takes it.
    *table.GetValueAs<int>(0u) = 11;
    const vynNetData change(&table, &reference);
    ASSERT_TRUE(change.IsOk());
    // Loaded into an empty table, the payload shows exactly what it carries: one entry, the score.
    CPropTable changes;
    ASSERT_TRUE(change.LoadPropTable(&changes));
    EXPECT_EQ(changes.GetSize(), 1u);
    // The first load left both entries flagged. Without this, "team" would still look changed in
    // the last check.
    mirror.ClearAllModified();
    ASSERT_TRUE(change.LoadPropTable(&mirror));
    EXPECT_EQ(*ValueOf<int>(mirror, "score"), 11);
    EXPECT_TRUE(FlagOf<int>(mirror, "score"));
    EXPECT_FALSE(FlagOf<Name>(mirror, "team"));

    // As the receive side rebuilds it: an empty variable record and the bytes.
    vynNetData received(kTableType, vynNetMsgVariableSize);
    // The bytes already start with the length word, so they are written as they are. A record of
    // variable size does not count items, hence the 0 below, where the sender's payload says 1.
    ASSERT_TRUE(received.WriteItems(1, full.DataPtr(), static_cast<int>(full.DataSize())));
    EXPECT_EQ(received.DataSize(), full.DataSize());
    EXPECT_EQ(received.ItemsCount(), 0);
    CPropTable other;
    EXPECT_TRUE(received.LoadPropTable(&other));
    EXPECT_EQ(*ValueOf<int>(other, "score"), 10);
}

// A received variable payload of exactly these bytes.
vynNetData Received(dtl::TTypeId type, const std::vector<unsigned char>& bytes)
{
    vynNetData data(type, vynNetMsgVariableSize);
    // Copies the bytes unchecked, length word included, so a test can hand the reader whatever it
    // likes.
    EXPECT_TRUE(data.WriteItems(1, bytes.data(), static_cast<int>(bytes.size())));
    return data;
}

// Puts n in front as four bytes, lowest first: 0x0102 becomes 02 01 00 00. It need not match the
// file's size, so a test can make it lie.
std::vector<unsigned char> WithLength(std::uint32_t n, const std::vector<unsigned char>& file)
{
    std::vector<unsigned char> out = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

TEST_F(NetDataTest, PayloadReaderBoundsWhatArrived)
{
    CPropTable table;
    table.Add(Name("score"), 10);
    table.Add(Name("v"), Vec<int>({1, 2, 3}));
    const vynNetData full(&table, nullptr);
    ASSERT_TRUE(full.IsOk());
    const std::vector<unsigned char> good(full.DataPtr(), full.DataPtr() + full.DataSize());
    // Leaves out the 4-byte length word, so the file can be joined to another one.
    const std::vector<unsigned char> file(good.begin() + 4, good.end());
    const auto size = static_cast<std::uint32_t>(file.size());

    CPropTable mirror;
    mirror.Add(Name("mine"), 1u);
    // The untouched bytes load, so each refusal below comes from what was changed.
    EXPECT_TRUE(Received(kTableType, WithLength(size, file)).LoadPropTable(&mirror));
    // Takes out what the load added and leaves only "mine", the entry that has to survive the
    // refusals.
    mirror.Remove(1, mirror.GetSize());

    // A length word larger than what arrived, and every cut of the bytes:
    // refused, the mirror untouched.
    EXPECT_FALSE(Received(kTableType, WithLength(size + 1, file)).LoadPropTable(&mirror));
    // The largest length: a check that added 4 to it in 32 bits would wrap round to 3 and let it
    // pass.
    EXPECT_FALSE(Received(kTableType, WithLength(0xFFFFFFFFu, file)).LoadPropTable(&mirror));
    // One less than the file, so the length word itself cuts off the last byte.
    EXPECT_FALSE(Received(kTableType, WithLength(size - 1, file)).LoadPropTable(&mirror));
    // Each cut is tried twice. If 100 bytes are cut to 60, part still claims 96 with 56 there,
    // while honest claims 56, so the document itself must be found incomplete.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<unsigned char> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::uint32_t claimed = cut > 4 ? static_cast<std::uint32_t>(cut - 4) : 0u;
        std::vector<unsigned char> honest = part;
        // Below four bytes there is no whole length word to correct.
        if (cut >= 4) std::memcpy(honest.data(), &claimed, 4);
        vynNetData data(kTableType, vynNetMsgVariableSize);
        // At cut 0 nothing is written, and the load is tried on an empty payload.
        if (!part.empty()) ASSERT_TRUE(data.WriteItems(1, part.data(), static_cast<int>(part.size())));
        EXPECT_FALSE(data.LoadPropTable(&mirror)) << cut;
        vynNetData data2(kTableType, vynNetMsgVariableSize);
        if (!honest.empty()) ASSERT_TRUE(data2.WriteItems(1, honest.data(), static_cast<int>(honest.size())));
        EXPECT_FALSE(data2.LoadPropTable(&mirror)) << cut;
    }
    // After all the refused loads the mirror still has its one entry, so none of them left a part
    // behind.
    EXPECT_EQ(mirror.GetSize(), 1u);

    // Every single flipped byte is refused or read without harm.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<unsigned char> bad = good;
        // The mask is not zero, so each byte really changes.
        bad[i] ^= 0x5A;
        // A new table each time, so one pass cannot affect the next. The result is not checked,
        // since a change inside a value can still load: 10 becomes 80.
        CPropTable scratch;
        (void)Received(kTableType, bad).LoadPropTable(&scratch);
    }
}

TEST_F(NetDataTest, PayloadReaderRefusesCompressedResources)
{
    CPropTable table;
    table.Add(Name("score"), 10);
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    bool changed = false;
    // Builds the table's resource by hand, because the payload constructor offers no choice of
    // compression.
    ASSERT_TRUE(CNetData::CreateEditResFromPropTable(&root, &table, nullptr, &changed));
    res::CUnmanagedRes resource;
    ASSERT_TRUE(doc.Binarize(resource));

    const std::vector<unsigned char> zipped = Saved(resource, res::eCompressionZlib);
    res::CUnmanagedRes check;
    vyn::CMemInputStream in(zipped.data(), static_cast<unsigned int>(zipped.size()));
    // The general loader takes this file, so the refusals below are the payload reader's own rule
    // and not a damaged file.
    ASSERT_TRUE(res::LoadRes(&in, check)); // a sound file, only compressed

    CPropTable mirror;
    // The length word is correct here, which leaves compression as the only reason to refuse.
    const vynNetData data = Received(kTableType, WithLength(static_cast<std::uint32_t>(zipped.size()), zipped));
    EXPECT_FALSE(data.LoadPropTable(&mirror));
    res::CUnmanagedRes out;
    // The rule holds for both readers, the one for tables and the one for plain resources.
    EXPECT_FALSE(data.LoadRes(&out));
    EXPECT_EQ(mirror.GetSize(), 0u);
}

} // namespace
} // namespace qor::nettest
