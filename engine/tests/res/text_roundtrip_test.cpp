// Writing a tree as text and reading it back gives the same tree, for
// generated trees that use every kind of cell the notation has, with the
// awkward values each kind allows (tiny and huge floats, ids that need
// quotes or start with "null", strings with quotes, backslashes and bare
// line feeds, keys that are numbers, references).
#include "res/parser.h"

#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace qor::res;
using HStr = EditResRef::HStrNS;

namespace {

// Builds a random tree from one seed. All draws come from the single engine in mRandom, so adding,
// removing or reordering a draw changes everything generated after it for that seed.
class CGenerator {
public:
    explicit CGenerator(unsigned int seed) : mRandom(seed) {}

    // The references come last because they are drawn from the cells that FillDict has already
    // made and need a finished tree to find a path in.
    void Fill(EditRes& res)
    {
        EditResRef root = res.GetRoot();
        FillDict(res, root, 0);
        AddReferences(res);
    }

private:
    // Gives 0 to n - 1 by remainder; n must not be zero.
    unsigned int Below(unsigned int n) { return static_cast<unsigned int>(mRandom() % n); }

    // Makes 0 to maxLength bytes, about a third of them from the awkward set and the rest from 1
    // to 255. A byte found in avoid becomes an x, so the length stays as drawn.
    std::string Bytes(unsigned int maxLength, const char* avoid)
    {
        static const char kAwkward[] = "\"\\\n\r' /*{}[]()<>@.";
        std::string s;
        const unsigned int n = Below(maxLength + 1);
        for (unsigned int i = 0; i < n; ++i) {
            // The - 1 keeps the terminator of kAwkward out of the draw, and 1 + Below(255) cannot
            // give zero. A zero byte would cut the string short wherever it is passed on through
            // c_str(), and strchr would match it against the end of avoid.
            char c = Below(3) == 0 ? kAwkward[Below(sizeof kAwkward - 1)] : static_cast<char>(1 + Below(255));
            if (std::strchr(avoid, c)) c = 'x';
            s += c;
        }
        return s;
    }

    // Half of the ids come from the fixed list of special spellings; the others are random bytes
    // without an apostrophe.
    HStr Id()
    {
        static const char* const kIds[] = {"name", "_x", "a:b", "nullable", "NULLX", "null", "true", "9lives", ""};
        if (Below(2) == 0) return HStr(kIds[Below(sizeof kIds / sizeof kIds[0])]);
        return HStr(Bytes(12, "'").c_str());
    }

    float Float()
    {
        switch (Below(4)) {
        // Eighths from -125 to 125, which a float holds exactly: a draw of 1001 gives 1 / 8 =
        // 0.125.
        case 0: return static_cast<float>(static_cast<int>(Below(2001)) - 1000) / 8.0f;
        // The exponent runs from -149 to 100. Those below -126 give subnormal floats, down to the
        // smallest one a float can hold, 2 to the power -149.
        case 1: return std::ldexp(1.0f + static_cast<float>(Below(1000)) / 1000.0f, static_cast<int>(Below(250)) - 149);
        case 2: return Below(2) ? -0.0f : 0.1f;
        default: {
            // Any 32-bit pattern may come up here. Infinities and NaNs are replaced by 1, so the
            // trees hold finite floats only.
            std::uint32_t bits = static_cast<std::uint32_t>(mRandom());
            float f;
            std::memcpy(&f, &bits, 4);
            return std::isfinite(f) ? f : 1.0f;
        }
        }
    }

    EditResRef Scalar(EditRes& res)
    {
        switch (Below(11)) {
        case 0: return res.Create(static_cast<unsigned int>(mRandom()));
        case 1: return res.Create(static_cast<int>(mRandom()));
        case 2: return res.Create(Float());
        case 3: return res.Create(Id());
        case 4: {
            const std::string s = Bytes(24, std::string(1, '\0').c_str());
            return res.Create(StrData(s.c_str(), static_cast<std::uint32_t>(s.size())));
        }
        case 5: {
            static const char* const kFiles[] = {"data/gui/main.list", "noext", "a/b/c.d.e", "UP/Case.TXT", "x.y"};
            return res.Create(qor::resFileId(kFiles[Below(5)]));
        }
        case 6: return res.Create(eNull);
        case 7: {
            // One to six words, so a typed array made here is never empty. The same words serve as
            // unsigned or as int, while the float array takes its values from Float() and so stays
            // finite.
            std::vector<std::uint32_t> words(1 + Below(6));
            for (auto& w : words) w = static_cast<std::uint32_t>(mRandom());
            const unsigned int kind = Below(3);
            if (kind == 0) return res.Create(words.data(), static_cast<unsigned>(words.size()));
            if (kind == 1)
                return res.Create(reinterpret_cast<const int*>(words.data()), static_cast<unsigned>(words.size()));
            std::vector<float> floats(words.size());
            for (auto& f : floats) f = Float();
            return res.Create(floats.data(), static_cast<unsigned>(floats.size()));
        }
        // Draws 8, 9 and 10 all land here, which makes binary arrays three scalars in eleven. The
        // byte count is a multiple of the element size, so the division below is exact: size 3 and
        // 5 elements give 15 bytes and a count of 5. A draw of no elements gives an empty array.
        default: {
            const unsigned int size = 1 + Below(9);
            std::vector<unsigned char> bytes(size * Below(40));
            for (auto& b : bytes) b = static_cast<unsigned char>(mRandom());
            return res.Create(BinArray(bytes.data(), size, static_cast<std::uint32_t>(bytes.size() / size)));
        }
        }
    }

    EditResRef Value(EditRes& res, unsigned int depth)
    {
        // From depth 4 on the pick is fixed at 9, which falls through to Scalar and ends the
        // recursion. Above that, picks 0 to 2 of 12 make containers, so at most four of them nest
        // below the root.
        const unsigned int pick = depth >= 4 ? 9 : Below(12);
        EditResRef cell;
        if (pick == 0) {
            cell = res.Create(Dict());
            FillDict(res, cell, depth + 1);
        } else if (pick == 1) {
            cell = res.Create(Array());
            for (unsigned int n = Below(8); n > 0; --n) EXPECT_TRUE(cell.Add(Value(res, depth + 1)));
        } else if (pick == 2) {
            cell = res.Create(FnHnd(Id()));
            for (unsigned int n = Below(6); n > 0; --n) EXPECT_TRUE(cell.Add(Value(res, depth + 1)));
        } else {
            cell = Scalar(res);
        }
        return cell;
    }

    // The depth goes on to Value unchanged, because Value has already added one before it fills a
    // nested dictionary.
    void FillDict(EditRes& res, EditResRef& dict, unsigned int depth)
    {
        for (unsigned int n = Below(7); n > 0; --n) {
            EditResRef key = Below(4) == 0 ? res.Create(static_cast<unsigned int>(Below(100))) : res.Create(Id());
            // A repeated key is passed over, so the dictionary may end up with fewer entries than
            // drawn. The key cell just created is then not added to the tree, one reason why cell
            // indexes do not follow the tree's shape.
            if (!dict.Find(key).IsEmpty()) continue;
            EXPECT_TRUE(dict.AddPair(key, Value(res, depth)));
        }
    }

    // References to cells reachable from the root through dictionaries and
    // arrays, put into random containers.
    void AddReferences(EditRes& res)
    {
        // Taken once before the loop, so the references and keys created below do not widen the
        // range that targets and holders are drawn from.
        const std::uint32_t cells = res.GetCellCount();
        for (unsigned int n = Below(4); n > 0; --n) {
            const std::uint32_t target = Below(cells);
            EditResRef ref = res.CreateRef(EditResRef(&res, target));
            // Keys and cells outside the tree have no path from the root.
            if (ref.IsEmpty()) continue;
            // Resolving the new reference at once checks its path before any text is involved, so
            // a fault in CreateRef is not mistaken for one in the writer or parser.
            std::uint32_t named = 0;
            EXPECT_TRUE(res.ResolveRef(ref.GetCell(), false, named));
            EXPECT_EQ(named, target);
            const std::uint32_t holder = Below(cells);
            const TEditCell* h = res.GetCell(holder);
            // A holder must be a plain container inside the tree. With any other draw the
            // reference is not added, so fewer may be placed than the loop creates. Cell 0, the
            // root, is let through below without the parent test.
            if (h->IsPlainArray() && h->mParent != TEditCell::kDetached) {
                ASSERT_TRUE(EditResRef(&res, holder).Add(ref));
            } else if (h->IsPlainDict() && (holder == 0 || h->mParent != TEditCell::kDetached)) {
                // The loop counter differs in each round, so these keys can clash only with a
                // generated key, which the Find below catches.
                EditResRef key = res.Create(HStr(("ref" + std::to_string(n)).c_str()));
                EditResRef dict(&res, holder);
                if (dict.Find(key).IsEmpty()) ASSERT_TRUE(dict.AddPair(key, ref));
            }
        }
    }

    std::mt19937 mRandom;
};

// A canonical text of the tree below `index`, with references shown as the
// place of their target in the walk order, so that two trees print the same
// exactly when they hold the same cells and their references name the same
// places.
class CCanon {
public:
    // Numbers the whole tree before any text is made, so a reference can be printed even when its
    // target comes later in the walk. The resource is held by reference and must outlive this
    // object.
    explicit CCanon(const EditRes& res) : mRes(res) { Number(0); }

    std::string Text(std::uint32_t index)
    {
        const TEditCell* c = mRes.GetCell(index);
        char buf[64];
        switch (c->mType) {
        case TEditCell::kTypeUnsigned:
        case TEditCell::kTypeInt:
        case TEditCell::kTypeFloat: {
            // The type goes in front so that an int 5 and an unsigned 5 print differently. A count
            // of zero means a single value held in mValue; otherwise mValue is the start of a run
            // in mTypedArrayData. The closing # keeps a one-element array apart from a single
            // value.
            std::string s = std::to_string(c->mType >> 28) + ":";
            if (c->mCount == 0) return s + std::to_string(c->mValue);
            for (std::uint32_t i = 0; i < c->mCount; ++i)
                s += std::to_string(mRes.mTypedArrayData[c->mValue + i]) + ",";
            return s + "#";
        }
        case TEditCell::kTypeString: return "s\"" + std::string(mRes.mStrData.data() + c->mValue, c->mCount) + "\"";
        case TEditCell::kTypeId:
            // The address of the name's item stands for the name. This relies on equal names
            // sharing one item, so the texts can be compared only within one run.
            std::snprintf(buf, sizeof buf, "id%p", static_cast<void*>(mRes.mContext.GetID(c->mValue)->GetItem()));
            return buf;
        case TEditCell::kTypeFileId: {
            const qor::resFileId* f = mRes.mContext.GetFile(c->mValue);
            std::snprintf(buf, sizeof buf, "file%p|%p|%p", static_cast<void*>(f->GetFolder().GetItem()),
                          static_cast<void*>(f->GetName().GetItem()), static_cast<void*>(f->GetExtension().GetItem()));
            return buf;
        }
        case TEditCell::kTypeNull: return "null";
        case TEditCell::kTypeDict: {
            std::string s = "{";
            for (std::uint32_t i = 0; i < c->mCount; ++i) s += Text(c->Key(i)) + "=" + Text(c->Value(i)) + " ";
            return s + "}";
        }
        case TEditCell::kTypeArray: {
            // A nonzero mParam is the element size of a binary array, whose block is mCount *
            // mParam bytes long. The length is passed explicitly so that zero bytes inside the
            // block are kept.
            if (c->mParam) {
                const auto& block = mRes.mRawData[c->mValue];
                return "bin" + std::to_string(c->mParam) + ":" +
                       std::string(reinterpret_cast<const char*>(block.data()), c->mCount * c->mParam);
            }
            std::string s = "[";
            for (std::uint32_t i = 0; i < c->mCount; ++i) s += Text(c->Value(i)) + " ";
            return s + "]";
        }
        case TEditCell::kTypeFunction: {
            std::snprintf(buf, sizeof buf, "(%p", static_cast<void*>(mRes.mContext.GetFn(c->mParam)->mName.GetItem()));
            std::string s = buf;
            for (std::uint32_t i = 0; i < c->mCount; ++i) s += " " + Text(c->Value(i));
            return s + ")";
        }
        // A reference is printed as a number and not followed, so the walk ends even when the
        // target is a container around the reference itself.
        case TEditCell::kTypeRef: {
            std::uint32_t target = 0;
            if (!mRes.ResolveRef(c, false, target)) return "ref?";
            const auto it = mOrder.find(target);
            return "ref@" + (it == mOrder.end() ? std::string("outside") : std::to_string(it->second));
        }
        default: return "?";
        }
    }

private:
    // Numbers cells in walk order, parent first, then each key before its value: a root with one
    // entry gives root 0, key 1, value 2. The numbers depend on the tree's shape and not on cell
    // indexes, which may differ between the written tree and the one read back.
    void Number(std::uint32_t index)
    {
        mOrder.emplace(index, static_cast<unsigned int>(mOrder.size()));
        const TEditCell* c = mRes.GetCell(index);
        if (c->IsPlainDict()) {
            for (std::uint32_t i = 0; i < c->mCount; ++i) {
                Number(c->Key(i));
                Number(c->Value(i));
            }
        } else if (c->IsPlainArray() || c->IsFunction()) {
            for (std::uint32_t i = 0; i < c->mCount; ++i) Number(c->Value(i));
        }
    }

    const EditRes& mRes;
    std::map<std::uint32_t, unsigned int> mOrder;
};

// Returns whatever was written even when Save fails, so the caller can show the partial text in
// its failure message.
std::string Write(const EditResRef& ref, bool& ok)
{
    qor::vyn::CDynamicMemOutputStream out(1024);
    ok = CTextParser::Save(&out, ref);
    return std::string(reinterpret_cast<const char*>(out.mData), out.mSize);
}

} // namespace

TEST(TextRoundTrip, GeneratedTreesReadBackAsWritten)
{
    unsigned int references = 0;
    for (unsigned int seed = 1; seed <= 150; ++seed) {
        EditRes original;
        CGenerator(seed).Fill(original);
        // Counts references that sit in the tree; those created but not placed in a container are
        // still detached and do not reach the text.
        for (std::uint32_t i = 0; i < original.GetCellCount(); ++i)
            references += original.GetCell(i)->IsRef() && original.GetCell(i)->mParent != TEditCell::kDetached;

        bool ok = false;
        const std::string text = Write(original.GetRoot(), ok);
        ASSERT_TRUE(ok) << "seed " << seed << "\n" << text;

        EditRes back;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        TTextError error;
        ASSERT_TRUE(CTextParser::Load(&in, back, &error))
            << "seed " << seed << " at " << error.mLine << ":" << error.mColumn << " " << error.mReason << "\n"
            << text;
        ASSERT_EQ(CCanon(original).Text(0), CCanon(back).Text(0)) << "seed " << seed << "\n" << text;

        // The text of the tree read back is the same text.
        EXPECT_EQ(Write(back.GetRoot(), ok), text) << "seed " << seed;
    }
    EXPECT_GT(references, 20u); // the generator does exercise references
}
