// Character documents: what the skater reads of them, what it refuses, the
// level names and "lod" values, the team textures, and the three packed
// characters.
#include <string>

#include "game/GameDocs.h"
#include "game/entities/CharacterDoc.h"
#include "packed_fixture.h"

namespace character_doc_test {

namespace {

using namespace qor;
using playtest::HStr;

using CharacterDoc = playtest::CPlayTest;

TEST_F(CharacterDoc, ReadsLevelsAndTheirTextures)
{
    // The first level carries both optional lists and the second only its binary, so one document
    // covers a full level and a bare one.
    TCharacterDesc d;
    ASSERT_TRUE(ReadCharacterDoc(Doc(R"({
        .name skater
        .lods
        [
            { .binary @"c/s0.scn"
              .customizer [ { .visual jersey .material cloth .texture 1 } ]
              .texture_subst [ { .visual body .material helmet .texture_by_team [ @"c/t0.tex" @"c/t1.tex" ] } ] }
            { .binary @"c/s1.scn" }
        ]
        .textures [ { .a 1 } { .b 2 } ]
    })"),
                                 "skater.chr", d));
    EXPECT_STREQ(d.mName, "skater");
    ASSERT_EQ(d.mLODs.size(), 2u);
    // A resource is named without its folder and extension: "c/s1.scn" gives "s1".
    EXPECT_STREQ(d.mLODs[1].mBinary.GetName().c_str(), "s1");
    ASSERT_EQ(d.mLODs[0].mCustomizer.size(), 1u);
    EXPECT_EQ(d.mLODs[0].mCustomizer[0].mVisual, HStr("jersey"));
    EXPECT_EQ(d.mLODs[0].mCustomizer[0].mMaterial, HStr("cloth"));
    EXPECT_EQ(d.mLODs[0].mCustomizer[0].mTexture, 1u);
    EXPECT_EQ(d.mLODs[1].mTextureSubst.size(), 0u) << "a level without team textures";
    // The customizer's texture index, 1, is the last one below this count of 2; the packed
    // characters are held to the same bound.
    EXPECT_EQ(TexturesToGenerate(d), 2u);

    // The team indexes the list; a team beyond it keeps the level's texture.
    const struct {
        // 2 is the first index past the two-entry list, and 0xFFFFFFFF is the largest, which would
        // wrap to 0 if the bound were tested by adding one.
        unsigned int mTeam;
        bool mFound;
        const char* mName;
    } teams[] = {{0, true, "t0"}, {1, true, "t1"}, {2, false, ""}, {0xFFFFFFFFu, false, ""}};
    for (const auto& t : teams) {
        resFileId file;
        EXPECT_EQ(TeamTexture(d.mLODs[0].mTextureSubst[0], t.mTeam, file), t.mFound) << t.mTeam;
        // The file is compared only when a texture was found; for a team beyond the list just the
        // false answer counts.
        if (t.mFound) EXPECT_STREQ(file.GetName().c_str(), t.mName);
    }
}

TEST_F(CharacterDoc, RefusesDocumentsItCannotBuildFromWithTheirName)
{
    // The last four rows have, in order: a customizer entry with only its visual, a negative
    // texture index, a substitution without its list of team textures, and a list where the
    // document's dictionary belongs.
    const char* const bad[] = {
        "{ .lods [ { .binary @\"a.scn\" } ] }",                              // no name
        "{ .name x }",                                                       // no lods
        "{ .name x .lods [ ] }",                                             // no level
        "{ .name x .lods [ { .file @\"a.scn\" } ] }",                        // a level without binary
        "{ .name x .lods [ { .binary @\"a.scn\" } { .file @\"b.scn\" } ] }", // a good level, then a bad one
        "{ .name x .lods [ 3 ] }",                                           // not a dictionary
        "{ .name x .lods [ { .binary @\"a.scn\" .customizer [ { .visual v } ] } ] }",
        "{ .name x .lods [ { .binary @\"a.scn\" .customizer [ { .visual v .material m .texture -1 } ] } ] }",
        "{ .name x .lods [ { .binary @\"a.scn\" .texture_subst [ { .visual v .material m } ] } ] }",
        "[ 1 2 ]",
    };
    for (const char* text : bad) {
        // A new log and description for each row, so neither a message nor a level left by an
        // earlier row can satisfy the checks.
        playtest::CLogCapture log;
        TCharacterDesc d;
        EXPECT_FALSE(ReadCharacterDoc(Doc(text), "odd.chr", d)) << text;
        EXPECT_TRUE(log.Has({"odd.chr"})) << text;
        // A refusal leaves no levels behind. The row with a good level before a bad one depends on
        // this: its first level must not remain.
        EXPECT_EQ(d.mLODs.size(), 0u) << text;
    }
}

TEST(CharacterNames, LevelNamesAndLodValues)
{
    // Object names are cut to 15 characters, so the level's digit survives only for names of up to
    // 10: "twelve_chars" (12) plus "-LOD0" ends at "-LO". The "lod" value stops at 3, so level 4
    // gives 3 while its object name still says 4.
    const struct {
        const char* mName;
        unsigned int mLOD;
        const char* mObject;
        std::uint32_t mValue;
    } cases[] = {{"player", 0, "player-LOD0", 0},
                 {"player", 3, "player-LOD3", 3},
                 {"player", 4, "player-LOD4", 3},
                 {"twelve_chars", 0, "twelve_chars-LO", 0},
                 {"averyveryverylongname", 2, "averyveryverylo", 2}};
    for (const auto& c : cases) {
        char out[TCharacterDesc::kNameSize];
        FormatLODName(c.mName, c.mLOD, out);
        EXPECT_STREQ(out, c.mObject);
        EXPECT_EQ(LODMaterialValue(c.mLOD), c.mValue);
    }
}

using PackedCharacters = playtest::CPackedData;

TEST_F(PackedCharacters, TheThreeSkatersRead)
{
    // One log spans all three files; the check that it is empty after the loop covers every read.
    playtest::CLogCapture log;
    for (const char* file : {"characters/player.chr", "characters/goalkeeper.chr", "characters/defender.chr"}) {
        TCharacterDesc d;
        ASSERT_TRUE(LoadCharacterDoc(&mResManager, file, d)) << file;
        EXPECT_GE(d.mLODs.size(), 1u);
        // Four levels are as many as the "lod" values 0 to 3 can tell apart; a fifth would share
        // the fourth's value.
        EXPECT_LE(d.mLODs.size(), 4u);
        for (const TCharacterLOD& lod : d.mLODs)
            for (const TCharacterTexture& t : lod.mCustomizer) EXPECT_LT(t.mTexture, TexturesToGenerate(d)) << file;
    }
    EXPECT_TRUE(log.mLines.empty());
}

// A character named by its file: one that is not in the data, or a
// document that is not a character, is refused naming the file.
TEST_F(PackedCharacters, ByFileIdAMissingOrForeignDocumentIsRefusedWithItsName)
{
    // Both refusals write to this log, so each check looks for its own file name along with the
    // wording for its kind of failure: not loadable, or loaded but refused.
    playtest::CLogCapture log;
    TCharacterDesc d;
    EXPECT_FALSE(LoadCharacterDoc(&mResManager, "characters/nobody.chr", d));
    EXPECT_TRUE(log.Has({"characters/nobody.chr", "cannot be loaded"}));
    EXPECT_FALSE(LoadCharacterDoc(&mResManager, "customizer.config", d));
    EXPECT_TRUE(log.Has({"customizer.config", "refused"}));
    // Without a resource manager the load answers false even for a character that is in the data.
    EXPECT_FALSE(LoadCharacterDoc(nullptr, "characters/player.chr", d));
}

} // namespace

} // namespace character_doc_test
