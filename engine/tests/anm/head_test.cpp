// Head readers: walking a head, offsets, characters, comparison, and heads
// that claim more than they hold.
#include <string>
#include <vector>

#include "anim_fixture.h"

#include "anm/util/anmGID.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmAPI.h"
#include "anm/api/anmHeadChunk.h"
#include "anm/util/THeadUtils.h"

namespace {
namespace head_test {

using namespace anmtest;
using qor::anmHeadChunk;
using qor::anm::THeadUtils;
using qor::res::CResLock;

// Root(0) -> Character(2) -> Skeleton(4) -> Hips(6) -> {Spine(8), LegL(10)};
// Root -> Camera(12). 14 elements.
HNode Body()
{
    // Each node takes two elements, its name and then its info dictionary, written in pre-order,
    // so node n has its name at 2n and its info at 2n + 1. Hips is node 3: name at 6, info at 7.
    // The tests below index by these numbers, so adding or moving a node here shifts them all.
    return HNode{"Root",
                 {},
                 {HNode{"Character",
                        {},
                        {HNode{"Skeleton",
                               {},
                               {HNode{"Hips",
                                      {{"Positions", U(0)}, {"Rotations", U(0)}},
                                      {HNode{"Spine", {{"Rotations", U(1)}, {"Color", U(0)}}},
                                       HNode{"LegL", {{"Rotations", U(2)}}}}}}}}},
                  HNode{"Camera", {{"Fov", U(0)}}, {}, "Camera"}}};
}

class HeadTest : public AnmModuleTest {
protected:
    // An animation over `head`, kept for the test's length.
    anmHeadChunk Open(const CTree& head)
    {
        // The animation goes into mAnims before it is loaded, and the vector holds pointers, so a
        // later Open may grow the vector without moving animations that earlier readers still
        // point into.
        mAnims.emplace_back(new CTestAnim);
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(LoadAnim(AnimDoc(Props(30, 2), head, D({}), D({})), *mAnims.back(), Parts(), FileOf("a")));
        return anmHeadChunk(CResLock(mAnims.back().get()));
    }
    // Tests compare heads from several Open calls, so the animations stay until the fixture goes.
    // back() is the one opened last.
    std::vector<std::unique_ptr<CTestAnim>> mAnims;
};

// Follows NextChunk until it gives an empty reader. There is no bound of its own here, so the loop
// ends only if NextChunk ends, which the damaged heads below rely on.
std::vector<std::string> Names(anmHeadChunk c)
{
    std::vector<std::string> out;
    for (; !c.IsEmpty(); c = c.NextChunk()) out.push_back(c.GetName().c_str());
    return out;
}

TEST_F(HeadTest, AReaderWalksTheHeadInPreOrder)
{
    const anmHeadChunk root = Open(HeadArray({Body()}));
    ASSERT_FALSE(root.IsEmpty());
    // GetCount counts array elements, two for each of the 7 nodes, while GetSize below counts the
    // nodes of the subtree, the node itself included.
    EXPECT_EQ(root.GetCount(), 14u);
    EXPECT_EQ(Names(root),
              (std::vector<std::string>{"Root", "Character", "Skeleton", "Hips", "Spine", "LegL", "Camera"}));
    EXPECT_EQ(root.GetSize(), 7u);

    const anmHeadChunk character = root.FirstChild();
    EXPECT_EQ(character.GetIndex(), 2u);
    EXPECT_EQ(character.GetParentId(), 0u);
    // Character's subtree holds 5 nodes, so its next sibling lies at 2 + 2 * 5 = 12.
    EXPECT_EQ(character.NextSibling().GetName(), Name("Camera"));
    EXPECT_EQ(root.FindChunk(Name("Camera")).GetType(), Name("Camera"));
    EXPECT_TRUE(character.FindChunk(Name("Camera")).IsEmpty()) << "outside Character's subtree";

    const anmHeadChunk spine = root.FindChunk(Name("Spine"));
    EXPECT_EQ(spine.GetIndex(), 8u);
    // The sibling search begins with the node it is called on, so Spine finds itself.
    EXPECT_EQ(spine.FindSibling(Name("Spine")).GetIndex(), 8u);
    EXPECT_EQ(spine.FindSibling(Name("LegL")).GetIndex(), 10u);
    EXPECT_TRUE(spine.FirstChild().IsEmpty());
    // LegL is Hips' last child: Camera follows it but is no sibling.
    EXPECT_TRUE(spine.NextSibling().NextSibling().IsEmpty());
    // The static helpers answer the element count, 14, for "none". Stepping over LegL gives 10 + 2
    // * 1 = 12, which is inside the array, but that node's parent is Root and not Hips.
    EXPECT_EQ(THeadUtils::NextSibling(root.GetHead(), 10), 14u);

    std::uint32_t offset = 99;
    EXPECT_TRUE(spine.FindOffset(Name("Rotations"), offset));
    EXPECT_EQ(offset, 1u);
    // Only the node's own offsets are searched: Hips, the parent, has "Positions", and Spine does
    // not inherit it.
    EXPECT_FALSE(spine.FindOffset(Name("Positions"), offset));
    EXPECT_EQ(THeadUtils::FindChunkWithParent(root.GetHead(), 0, Name("Spine"), Name("Hips")), 8u);
    EXPECT_EQ(THeadUtils::FindChunkWithParent(root.GetHead(), 0, Name("Camera"), Name("Hips")), 14u);
    // This is the same "none" answer as above, since an empty head has a count of 0. A result must
    // be compared with the count before it is used as an index.
    EXPECT_EQ(THeadUtils::FindChunk(CResLock(), 0, Name("Hips")), 0u) << "an empty head answers 0";
}

TEST_F(HeadTest, PropertyOffsetsAreThoseBeyondTheTransforms)
{
    const anmHeadChunk root = Open(HeadArray({Body()}));
    // Hips has nothing but "Positions" and "Rotations". Spine's "Color" and Camera's "Fov" are
    // what make the other two answer true.
    EXPECT_FALSE(root.FindChunk(Name("Hips")).HasPropOffsets());
    EXPECT_TRUE(root.FindChunk(Name("Spine")).HasPropOffsets());
    EXPECT_TRUE(root.FindChunk(Name("Camera")).HasPropOffsets());
    EXPECT_FALSE(root.HasPropOffsets()) << "no offsets at all";
}

// A head is a character when a Character node, either first or directly below the first node, has
// Skeleton as its child. The false cases each lack one part of that chain.
TEST_F(HeadTest, CharactersAreRecognisedByTheirFirstNodes)
{
    const struct {
        const char* what;
        HNode head;
        bool character;
    } cases[] = {
        {"Root, Character, Skeleton", HNode{"Root", {}, {HNode{"Character", {}, {HNode{"Skeleton"}}}}}, true},
        {"Character, Skeleton", HNode{"Character", {}, {HNode{"Skeleton"}}}, true},
        {"Root, Skeleton", HNode{"Root", {}, {HNode{"Skeleton"}}}, false},
        {"Character alone", HNode{"Character"}, false},
        {"Character, Bones", HNode{"Character", {}, {HNode{"Bones"}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Open(HeadArray({c.head})).IsCharacter(), c.character);
    }
}

TEST_F(HeadTest, AReaderStartsWhereItsLockPoints)
{
    const anmHeadChunk root = Open(HeadArray({Body()}));
    const CResLock animRoot(mAnims.back().get());
    const CResLock header = animRoot(qor::anm::gid_AnmHeader);
    // A lock on the head array starts the reader at the first node, just as a lock on the
    // animation does.
    EXPECT_EQ(anmHeadChunk(header).GetIndex(), 0u);
    // On the info dictionary of Hips (element 7): the reader starts at Hips.
    const anmHeadChunk hips(header.ArrayVal(7));
    EXPECT_EQ(hips.GetName(), Name("Hips"));
    // The lock was on element 7, yet the index is 6: a reader gives the position of the node's
    // name, not that of its info dictionary.
    EXPECT_EQ(hips.GetIndex(), 6u);

    // A plain document is not an animation.
    CTestDoc doc;
    // The same head array under the same key is not enough; the lock must belong to an animation.
    ASSERT_TRUE(Install(D({{"AnmHeader", HeadArray({Body()})}}), doc));
    EXPECT_TRUE(anmHeadChunk(CResLock(&doc)).IsEmpty());
    EXPECT_TRUE(anmHeadChunk(CResLock()).IsEmpty());

    // A "NodeId" that names no node opens nothing.
    for (std::uint32_t badId : {7u, 14u, 0xFFFFFFFEu}) {
        CTree head = HeadArray({Body()});
        // InfoValue takes a node number, so 3 is Hips, whose info is element 7. Of the ids tried,
        // 7 is odd and so falls on an info element, 14 is just past the end, and the last is even
        // but far outside.
        InfoValue(head, 3, THeadUtils::eInfoNodeId) = U(badId);
        const anmHeadChunk reopened = Open(head);
        const CResLock info = CResLock(mAnims.back().get())(qor::anm::gid_AnmHeader).ArrayVal(7);
        EXPECT_TRUE(anmHeadChunk(info).IsEmpty()) << badId;
        // The damage is confined to entry through that info dictionary; opening the head from its
        // animation still works.
        EXPECT_FALSE(reopened.IsEmpty());
    }
}

TEST_F(HeadTest, HeadsCompareByNamesSizesAndOffsets)
{
    const anmHeadChunk base = Open(HeadArray({Body()}));
    EXPECT_TRUE(base == base);
    // Two empty readers are equal, but an empty one never equals a head with nodes.
    EXPECT_TRUE(anmHeadChunk() == anmHeadChunk());
    EXPECT_FALSE(base == anmHeadChunk());

    HNode retyped = Body();
    // children[1] is Camera in each of the variants here, and each starts from a fresh Body(), so
    // only one thing differs at a time.
    retyped.children[1].type = "Light";
    EXPECT_TRUE(base == Open(HeadArray({retyped}))) << "types are not compared";

    HNode moved = Body();
    moved.children[1].offsets[0].second = U(5);
    EXPECT_FALSE(base == Open(HeadArray({moved})));

    HNode renamedKey = Body();
    renamedKey.children[1].offsets[0].first = "AspectRatio";
    EXPECT_FALSE(base == Open(HeadArray({renamedKey})));

    HNode grouped = Body();
    grouped.children[1].offsets[0].second = D({{"Fov", U(0)}});
    const anmHeadChunk g1 = Open(HeadArray({grouped}));
    EXPECT_FALSE(base == g1);
    EXPECT_TRUE(g1 == Open(HeadArray({grouped}))) << "nested groups compare recursively";

    // The same subtree found at another place of another head.
    const anmHeadChunk character = base.FirstChild();
    const anmHeadChunk alone = Open(HeadArray({Body().children[0]}));
    // Character sits at index 2 in one head and 0 in the other, so equality cannot depend on
    // absolute positions or on what follows the subtree: Camera comes after it only in base.
    EXPECT_TRUE(character == alone);
    EXPECT_FALSE(base == alone);

    // A right head that ends inside the left subtree differs.
    CTree cut = HeadArray({Body().children[0]});
    // Six elements leave Character, Skeleton and Hips. The first node's size is lowered to 3 to
    // match, while the left side goes on to Spine and LegL.
    cut.elems.resize(6);
    InfoValue(cut, 0, THeadUtils::eInfoTreeSize) = U(3);
    EXPECT_FALSE(character == Open(cut));
}

// Heads come from documents: sizes and ids may claim anything.
// A head array without elements has no node to open: every way in reads it
// as no head, never as a node at index 0.
TEST_F(HeadTest, AnEmptyHeadReadsAsNoHead)
{
    mAnims.emplace_back(new CTestAnim);
    // Loading succeeds even though the head array is empty, so the readers have to cope with it
    // themselves.
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2), A({}), D({}), D({})), *mAnims.back(), Parts(), FileOf("empty")));
    const CResLock lock(mAnims.back().get());
    std::uint32_t index = 7;
    EXPECT_TRUE(Module()->mHeadManager->GetHeader(index, lock).IsEmpty());
    const anmHeadChunk head(lock);
    EXPECT_TRUE(head.IsEmpty());
    EXPECT_EQ(head.GetCount(), 0u);
    // Moving on from an empty reader gives another empty reader, so chained calls need no check in
    // between.
    EXPECT_TRUE(head.NextChunk().IsEmpty());
    EXPECT_TRUE(head.FindChunk(Name("Root")).IsEmpty());
}

TEST_F(HeadTest, DamagedHeadsEndEveryWalkInsideTheArray)
{
    {
        // A node claiming an empty subtree must not make sibling walks spin.
        CTree head = HeadArray({Body()});
        // Node 4 is Spine. A sibling step is twice the subtree size, so a size of 0 would stay at
        // index 8 for ever; the walk ends there instead of going on to LegL.
        InfoValue(head, 4, THeadUtils::eInfoTreeSize) = U(0);
        const anmHeadChunk root = Open(head);
        const anmHeadChunk spine = root.FindChunk(Name("Spine"));
        EXPECT_TRUE(spine.NextSibling().IsEmpty());
        EXPECT_TRUE(spine.FindSibling(Name("LegL")).IsEmpty());
        // A search covers as many nodes as the size claims, so with a size of 0 it does not even
        // find the node it starts from.
        EXPECT_TRUE(spine.FindChunk(Name("Spine")).IsEmpty());
    }
    {
        // Sizes far past the array, also ones whose doubling wraps 32 bits.
        for (std::uint32_t huge : {1000u, 0x80000001u, 0xFFFFFFFFu}) {
            CTree head = HeadArray({Body()});
            InfoValue(head, 0, THeadUtils::eInfoTreeSize) = U(huge);
            // Node 5 is LegL. Doubling 0x80000001 in 32 bits gives 2, which would put the end of
            // Root's subtree at element 2 and hide Camera at 12; the size has to be limited before
            // it is doubled.
            InfoValue(head, 5, THeadUtils::eInfoTreeSize) = U(huge);
            const anmHeadChunk root = Open(head);
            EXPECT_EQ(root.FindChunk(Name("Camera")).GetIndex(), 12u) << huge;
            EXPECT_TRUE(root.FindChunk(Name("Nobody")).IsEmpty());
            EXPECT_TRUE(root.FindChunk(Name("LegL")).NextSibling().IsEmpty());
            EXPECT_TRUE(root == root.FindChunk(Name("Root")));
            // The pre-order walk is bounded by the array and not by the claimed sizes, so it still
            // yields the 7 names.
            EXPECT_EQ(Names(root).size(), 7u);
        }
    }
    {
        // Numbers stored as other nodes read as 0; names that are no ids
        // read as empty; references are followed once.
        CTree head = HeadArray({Body()});
        InfoValue(head, 1, THeadUtils::eInfoTreeSize) = D({{"x", U(1)}});
        InfoValue(head, 1, THeadUtils::eInfoParentId) = F(0);
        // Element 12 is Camera's name. With a number there the node can no longer be found as
        // "Camera" but answers to the empty name below.
        head.elems[12] = U(5);
        const anmHeadChunk root = Open(head);
        const anmHeadChunk character = root.FirstChild();
        EXPECT_EQ(character.GetSize(), 0u);
        EXPECT_EQ(character.GetParentId(), 0u);
        // Skeleton still follows in the array, but a size of 0 leaves Character without children.
        EXPECT_TRUE(character.FirstChild().IsEmpty());
        EXPECT_TRUE(root.FindChunk(Name("Camera")).IsEmpty());
        EXPECT_EQ(root.FindChunk(Name("")).GetIndex(), 12u);
    }
    {
        // Elements may be references; a reader follows one step.
        CTree doc = D({{"Shared", D({{"Type", Id("Bone")},
                                     {"NodeId", U(0)},
                                     {"ParentId", U(0)},
                                     {"TreeSize", U(2)},
                                     {"Offset", D({{"Positions", U(4)}})}})},
                       {"Properties", Props(30, 2)},
                       {"AnmHeader", A({Id("Root"), RefTo({"Shared"}), Id("Tip"), RefTo({"Shared"})})}});
        mAnims.emplace_back(new CTestAnim);
        ASSERT_TRUE(LoadAnim(doc, *mAnims.back(), Parts(), FileOf("shared")));
        const anmHeadChunk root{CResLock(mAnims.back().get())};
        EXPECT_EQ(root.GetSize(), 2u);
        std::uint32_t offset = 0;
        EXPECT_TRUE(root.FirstChild().FindOffset(Name("Positions"), offset));
        EXPECT_EQ(offset, 4u);
        // Both nodes share one dictionary with "NodeId" 0, yet the walk gets from Root to Tip and
        // stops there: it advances by array position, not by the stored id.
        EXPECT_EQ(Names(root), (std::vector<std::string>{"Root", "Tip"}));
    }
    {
        // An info element that is no dictionary gives an empty node.
        CTree head = HeadArray({Body()});
        // Element 7 is the info of Hips. Its name at 6 is untouched, so the node is still found by
        // name and only its values read as empty.
        head.elems[7] = A({U(1), U(2)});
        const anmHeadChunk root = Open(head);
        const anmHeadChunk hips = root.FindChunk(Name("Hips"));
        EXPECT_EQ(hips.GetSize(), 0u);
        EXPECT_TRUE(hips.GetOffsets().IsEmpty());
        EXPECT_FALSE(hips.HasPropOffsets());
    }
}

} // namespace head_test
} // namespace
