// Documents verified once in a run: a later load of the same bytes trusts
// the earlier digest check, and anything else (other bytes, the same buffer
// changed since, a wrong digest) is digested and refused as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "binary_fixture.h"
#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/ResImage.h"
#include "res/VerifiedDocs.h"
#include "res/util_io.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

// A body of `size` bytes made from `seed`, followed by its digest.
TBytes Signed(size_t size, unsigned char seed)
{
    CBytes doc;
    doc.b.resize(size);
    for (size_t i = 0; i < size; ++i) doc.b[i] = static_cast<unsigned char>(seed + i * 7);
    return doc.Digest().b;
}

const unsigned char* Trailer(const TBytes& bytes) { return bytes.data() + bytes.size() - 16; }
std::uint32_t BodySize(const TBytes& bytes) { return std::uint32_t(bytes.size() - 16); }

bool Check(CVerifiedDocs& docs, const TBytes& bytes)
{
    return docs.Check(bytes.data(), BodySize(bytes), Trailer(bytes));
}
bool IsKept(const CVerifiedDocs& docs, const TBytes& bytes)
{
    return docs.IsKept(bytes.data(), BodySize(bytes), Trailer(bytes));
}

// Writes the digest of everything before the last 16 bytes over them.
void Restamp(TBytes& bytes)
{
    CBytes body;
    body.b.assign(bytes.begin(), bytes.end() - 16);
    bytes = body.Digest().b;
}

TBytes SavedText(const std::string& title, ECompressionType compression)
{
    CImage image(D({{"title", S(title)}, {"spawn", FA({1.5f, 0.0f, -2.0f})}}));
    CTestRes res;
    EXPECT_TRUE(image.Install(res));
    vyn::CDynamicMemOutputStream out;
    EXPECT_TRUE(SaveRes(&out, res, compression, false));
    return TBytes(out.mData, out.mData + out.mSize);
}

// Loads through the stream reader in small pieces and in place; both must
// agree, and on success the title is read back.
std::string LoadTitle(const TBytes& bytes)
{
    CTestRes streamed, inPlace;
    CPieceStream in(bytes, 5);
    const bool viaStream = LoadRes(&in, streamed);
    const bool viaMemory = LoadResFromMemory(bytes.data(), unsigned(bytes.size()), inPlace);
    EXPECT_EQ(viaStream, viaMemory);
    if (!viaStream || !viaMemory) return "<refused>";
    EXPECT_TRUE(streamed == inPlace);
    return CResLock(&streamed)(HStrNS("title")).AsChar("");
}

} // namespace

TEST(ResVerifiedDocs, KeepsACopyOfWhatMatchedAndNothingElse)
{
    CVerifiedDocs docs;
    const TBytes good = Signed(300, 1);
    TBytes wrong = good;
    wrong.back() ^= 1;

    EXPECT_FALSE(Check(docs, wrong));
    EXPECT_EQ(docs.GetCount(), 0u);
    EXPECT_TRUE(Check(docs, good));
    EXPECT_TRUE(IsKept(docs, good));
    EXPECT_FALSE(IsKept(docs, wrong)) << "the digest is part of the key";
    EXPECT_FALSE(Check(docs, wrong)) << "a kept body does not vouch for another digest";
    EXPECT_TRUE(Check(docs, good));
    EXPECT_EQ(docs.GetCount(), 1u) << "a second check of the same bytes keeps nothing more";
    EXPECT_EQ(docs.GetKeptBytes(), 300u);

    // The caller's buffer changes after the check: the kept copy does not.
    TBytes changed = good;
    changed[150] ^= 0x10;
    EXPECT_FALSE(IsKept(docs, changed));
    EXPECT_FALSE(Check(docs, changed)) << "old digest over new bytes";
    Restamp(changed);
    EXPECT_TRUE(Check(docs, changed)) << "verified again with its own digest";
    EXPECT_TRUE(IsKept(docs, good));
    EXPECT_EQ(docs.GetCount(), 2u);

    // Missing buffers are refused; an empty body has a digest like any other.
    EXPECT_FALSE(docs.Check(nullptr, 4, Trailer(good)));
    EXPECT_FALSE(docs.Check(good.data(), 4, nullptr));
    const TBytes empty = Signed(0, 0);
    EXPECT_TRUE(docs.Check(nullptr, 0, empty.data()));
    EXPECT_TRUE(docs.IsKept(nullptr, 0, empty.data()));

    docs.Clear();
    EXPECT_EQ(docs.GetCount(), 0u);
    EXPECT_EQ(docs.GetKeptBytes(), 0u);
    EXPECT_FALSE(IsKept(docs, good));
}

TEST(ResVerifiedDocs, StaysWithinItsBoundsLettingTheOldestGo)
{
    CVerifiedDocs docs;
    // More documents than are kept: the first ones go.
    for (unsigned i = 0; i <= CVerifiedDocs::kMaxCount; ++i) ASSERT_TRUE(Check(docs, Signed(64, (unsigned char)i)));
    EXPECT_EQ(docs.GetCount(), CVerifiedDocs::kMaxCount);
    EXPECT_FALSE(IsKept(docs, Signed(64, 0)));
    EXPECT_TRUE(IsKept(docs, Signed(64, 1)));
    EXPECT_TRUE(IsKept(docs, Signed(64, (unsigned char)CVerifiedDocs::kMaxCount)));

    // Too large to keep: checked, answered, not kept.
    docs.Clear();
    TBytes huge = Signed(CVerifiedDocs::kMaxDocument + 1, 3);
    EXPECT_TRUE(Check(docs, huge));
    EXPECT_EQ(docs.GetCount(), 0u);
    huge[10] ^= 1;
    EXPECT_FALSE(Check(docs, huge));

    // The byte budget: the largest keepable documents fill it, one more
    // pushes the oldest out.
    const unsigned fit = CVerifiedDocs::kMaxTotal / CVerifiedDocs::kMaxDocument;
    std::vector<TBytes> large;
    for (unsigned i = 0; i <= fit; ++i) {
        large.push_back(Signed(CVerifiedDocs::kMaxDocument, (unsigned char)i));
        ASSERT_TRUE(Check(docs, large.back()));
    }
    EXPECT_EQ(docs.GetCount(), fit);
    EXPECT_LE(docs.GetKeptBytes(), CVerifiedDocs::kMaxTotal);
    EXPECT_FALSE(IsKept(docs, large.front()));
    EXPECT_TRUE(IsKept(docs, large.back()));
}

TEST(ResVerifiedDocs, LoadersVerifyADocumentChangedAfterItsCheckAgain)
{
    for (const ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        SCOPED_TRACE(compression == eCompressionNone ? "NONE" : "ZLIB");
        TBytes bytes = SavedText("Stage One", compression);
        ASSERT_EQ(LoadTitle(bytes), "Stage One");
        EXPECT_TRUE(IsKept(CVerifiedDocs::OfThisRun(), bytes)) << "a load keeps what it verified";
        ASSERT_EQ(LoadTitle(bytes), "Stage One") << "loaded again from what was kept";

        // Changed in place after the check, digest left as it was: refused.
        TBytes changed = bytes;
        const std::string one = "One";
        const auto at = std::search(changed.begin(), changed.end(), one.begin(), one.end());
        if (compression == eCompressionNone) {
            ASSERT_NE(at, changed.end());
            std::memcpy(&*at, "Two", 3);
        } else {
            changed[changed.size() / 2] ^= 0x01;
        }
        EXPECT_EQ(LoadTitle(changed), "<refused>");
        if (compression == eCompressionNone) {
            // With its own digest written, the changed document is new content,
            // verified and loaded on its own merits.
            Restamp(changed);
            EXPECT_EQ(LoadTitle(changed), "Stage Two");
        }
        // The first bytes still load: the change did not reach the kept copy.
        EXPECT_EQ(LoadTitle(bytes), "Stage One");
    }
}

// A load checks the image it reads and marks the kept document; a later
// load of the same bytes installs its image without checking it again. An
// image that failed its check is never marked: every load of those bytes,
// with a digest of their own, is refused the same way.
TEST(ResVerifiedDocs, OnlyAnImageThatPassedItsCheckIsTrustedOnTheNextLoad)
{
    CVerifiedDocs& run = CVerifiedDocs::OfThisRun();
    const TBytes bytes = SavedText("Stage Three", eCompressionNone);
    bool imageChecked = true;
    EXPECT_TRUE(CVerifiedDocs().Check(bytes.data(), BodySize(bytes), Trailer(bytes), &imageChecked));
    EXPECT_FALSE(imageChecked) << "digested now: nothing was checked yet";
    ASSERT_EQ(LoadTitle(bytes), "Stage Three");
    ASSERT_TRUE(run.Check(bytes.data(), BodySize(bytes), Trailer(bytes), &imageChecked));
    EXPECT_TRUE(imageChecked) << "the load marked the image it checked";
    ASSERT_EQ(LoadTitle(bytes), "Stage Three");

    // Marking reaches only the kept document of exactly these bytes.
    CVerifiedDocs docs;
    const TBytes other = Signed(64, 9);
    docs.MarkImageChecked(other.data(), BodySize(other), Trailer(other));
    ASSERT_TRUE(docs.Check(other.data(), BodySize(other), Trailer(other), &imageChecked));
    EXPECT_FALSE(imageChecked) << "not kept when it was marked";
    ASSERT_TRUE(docs.Check(other.data(), BodySize(other), Trailer(other), &imageChecked));
    EXPECT_FALSE(imageChecked) << "kept, never marked";
    docs.MarkImageChecked(other.data(), BodySize(other), Trailer(other));
    ASSERT_TRUE(docs.Check(other.data(), BodySize(other), Trailer(other), &imageChecked));
    EXPECT_TRUE(imageChecked);

    // Each byte of the payload changed, the digest written anew: two loads
    // give the same verdict, the same fault and the same document.
    int refusedByTheImageCheck = 0;
    for (size_t at = 8; at + 16 < bytes.size(); ++at) {
        TBytes changed = bytes;
        changed[at] ^= 0x40;
        Restamp(changed);
        (void)LastResImageFault();
        CTestRes first, second;
        const bool a = LoadResFromMemory(changed.data(), unsigned(changed.size()), first);
        const EResImageFault firstFault = LastResImageFault();
        const bool b = LoadResFromMemory(changed.data(), unsigned(changed.size()), second);
        const EResImageFault secondFault = LastResImageFault();
        EXPECT_EQ(a, b) << "byte " << at;
        EXPECT_EQ(firstFault, secondFault) << "byte " << at;
        if (a && b) EXPECT_TRUE(first == second) << "byte " << at;
        if (!a && firstFault != EResImageFault::kNone) ++refusedByTheImageCheck;
    }
    EXPECT_GT(refusedByTheImageCheck, 0) << "some change must reach the image check";
}

TEST(ResVerifiedDocs, DocumentsTooLargeToKeepAreDigestedAsTheyPass)
{
    // A binary value large enough that the stream reader stops keeping a
    // copy part-way and digests instead.
    std::vector<unsigned char> blob(CVerifiedDocs::kMaxDocument + 4096);
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<unsigned char>(i * 13);
    CImage image(D({{"title", S("big")}, {"blob", Bin(1, blob)}}));
    CTestRes source;
    ASSERT_TRUE(image.Install(source));
    vyn::CDynamicMemOutputStream out;
    ASSERT_TRUE(SaveRes(&out, source, eCompressionNone, false));
    TBytes bytes(out.mData, out.mData + out.mSize);

    EXPECT_EQ(LoadTitle(bytes), "big");
    EXPECT_FALSE(IsKept(CVerifiedDocs::OfThisRun(), bytes));
    // A byte damaged past the point where keeping stopped still fails.
    bytes[bytes.size() - 100] ^= 0x20;
    EXPECT_EQ(LoadTitle(bytes), "<refused>");
}

// A message is loaded with every check of a document but is never kept:
// each one carries its own request id, and keeping it would push the
// documents that are read again out of the run's record. A message whose
// bytes were kept as a document is still digested and its image checked.
TEST(ResVerifiedDocs, MessagesAreCheckedInFullAndNeverKept)
{
    CVerifiedDocs& run = CVerifiedDocs::OfThisRun();
    const TBytes bytes = SavedText("Message", eCompressionNone);
    CTestRes loaded;
    ASSERT_TRUE(LoadResFromMessage(bytes.data(), unsigned(bytes.size()), loaded));
    EXPECT_STREQ(CResLock(&loaded)(HStrNS("title")).AsChar(""), "Message");
    EXPECT_FALSE(IsKept(run, bytes));

    // A changed byte under the old digest, and a damaged image under a digest
    // of its own, are refused as a document's would be.
    int refusedByTheImageCheck = 0;
    for (size_t at = 8; at + 16 < bytes.size(); ++at) {
        for (const bool restamp : {false, true}) {
            TBytes changed = bytes;
            changed[at] ^= 0x40;
            if (restamp) Restamp(changed);
            (void)LastResImageFault();
            CTestRes message, document;
            const bool a = LoadResFromMessage(changed.data(), unsigned(changed.size()), message);
            const EResImageFault fault = LastResImageFault();
            const bool b = LoadResFromMemory(changed.data(), unsigned(changed.size()), document);
            EXPECT_EQ(a, b) << "byte " << at;
            if (!restamp) EXPECT_FALSE(a) << "byte " << at;
            if (a && b) EXPECT_TRUE(message == document) << "byte " << at;
            if (!a && fault != EResImageFault::kNone) ++refusedByTheImageCheck;
        }
    }
    EXPECT_GT(refusedByTheImageCheck, 0);

    // Kept by a document load: the message is still checked on its own.
    ASSERT_EQ(LoadTitle(bytes), "Message");
    ASSERT_TRUE(IsKept(run, bytes));
    CTestRes again;
    EXPECT_TRUE(LoadResFromMessage(bytes.data(), unsigned(bytes.size()), again));
    EXPECT_TRUE(again == loaded);
}
