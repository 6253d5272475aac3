// qimg and the data build's generated sources: text images read into
// pixels, refused with their line when malformed; the data build turns
// .qmesh and .qtex sources into meshes and textures, and stops on a source
// that tries to name a path or that its tool refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngImage.h"
#include "TextImage.h"
#include "ToolRunner.h"

using namespace qor::tools;
using tooltest::CTemp;
using tooltest::RunTool;
using tooltest::TRun;

// Reads a small text image straight through ReadTextImage, without the tool, and compares the
// decoded bytes. The asserts stop the test when reading fails, so the later checks look only at an
// image that was filled in.
TEST(TextImage, ReadsRowsTopFirstThroughItsColours)
{
    // The comment line, the qtex options line and the blank line after the rows must not disturb
    // the reading: the picture is still two rows of two pixels. The space and the dot show two
    // points apart: a colour's character may be punctuation, and it stands unseparated in a row.
    const std::string text = "# two by two\n"
                             "qtex -f R8G8B8 --wrap Clamp\n"
                             "size 2 2\n"
                             "colour r ff0000\n"
                             "colour . 00ff0080\n"
                             "pixels\n"
                             "r.\n"
                             ".r\n"
                             "\n";
    TRgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadTextImage(text, image, error)) << error;
    EXPECT_EQ(image.mWidth, 2u);
    EXPECT_EQ(image.mHeight, 2u);
    // Four bytes per pixel, red, green, blue, alpha, starting at the top left. Six hex digits give
    // alpha 255, so ff0000 becomes 255, 0, 0, 255; eight digits carry their own, so 00ff0080 ends
    // in 0x80, which is 128. Rows "r." and ".r" put red first and last.
    const std::vector<unsigned char> expected = {255, 0, 0, 255, 0, 255, 0, 128, 0, 255, 0, 128, 255, 0, 0, 255};
    EXPECT_EQ(image.mPixels, expected);
}

// Gives the reader one faulty text after another and checks three things for each: it returns
// false, the error holds the expected words, and the caller's image keeps its width.
TEST(TextImage, MalformedTextIsRefusedWithItsLine)
{
    // mSays is only a part of the message, searched for anywhere in it, so the rest of the wording
    // may change without breaking a case. mWhat just labels a failure.
    struct TCase {
        const char* mWhat;
        const char* mText;
        const char* mSays;
    };
    // Lines count from 1, and comments on the limits follow from the rows: 256 is the largest
    // side, so 257 is refused. The twenty-digit size exceeds even an unsigned 64-bit number and
    // must be refused, not wrapped to a small one. Missing rows or pixels show only at the end of
    // the text, so those cases expect no line number.
    const TCase cases[] = {
        {"no size", "colour a 000000\npixels\n", "line 2: pixels before size"},
        {"size 0", "size 0 1\n", "line 1: size needs"},
        {"size above 256", "size 257 1\n", "line 1: size needs"},
        {"size too large a number", "size 99999999999999999999 1\n", "line 1: size needs"},
        {"a third size word", "size 1 1 1\n", "line 1: size needs"},
        {"a second size", "size 1 1\nsize 2 2\n", "line 2: a second size"},
        {"a short colour", "size 1 1\ncolour a fff\n", "line 2: colour needs"},
        {"a colour of two characters", "size 1 1\ncolour ab ffffff\n", "line 2: colour needs"},
        {"not hex", "size 1 1\ncolour a ggffff\n", "line 2: colour needs"},
        {"an unknown line", "size 1 1\nfill a\n", "line 2: unknown line"},
        {"an unknown character", "size 2 1\ncolour a 000000\npixels\nab\n", "line 4: the character 'b'"},
        {"a short row", "size 2 1\ncolour a 000000\npixels\na\n", "line 4: a row of 1"},
        {"a long row", "size 2 1\ncolour a 000000\npixels\naaa\n", "line 4: a row of 3"},
        {"too few rows", "size 1 2\ncolour a 000000\npixels\na\n", "1 rows, the size says 2"},
        {"too many rows", "size 1 1\ncolour a 000000\npixels\na\na\n", "line 5: more rows"},
        {"no pixels", "size 1 1\ncolour a 000000\n", "no pixels"},
        {"nothing", "", "no pixels"},
    };
    for (const TCase& c : cases) {
        TRgbaImage image;
        // A marker no case could produce, set before the call: if the reader wrote to the target
        // before finding the fault, the 7 would be gone.
        image.mWidth = 7;
        std::string error;
        EXPECT_FALSE(ReadTextImage(c.mText, image, error)) << c.mWhat;
        EXPECT_NE(error.find(c.mSays), std::string::npos) << c.mWhat << ": " << error;
        EXPECT_EQ(image.mWidth, 7u) << c.mWhat << ": the target is left as it was";
    }
}

// Takes a text image through the qimg program and back through ReadPng, then checks the exit
// statuses: 0 for success and for help, 1 for a refused input, 2 for a wrong command line.
TEST(TextImage, QimgWritesAPngThatReadsBack)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("a.txt", "size 3 1\ncolour a 102030\ncolour b 405060ff\npixels\naba\n");
    TRun run = RunTool(QOR_QIMG, {dir / "a.txt", dir / "a.png"}, dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    const std::string png = dir.Get("a.png");
    TRgbaImage image;
    std::string error;
    // The file comes back as a std::string, which can hold zero bytes, so pointer and size are
    // passed together; the cast only changes the character type ReadPng expects.
    ASSERT_TRUE(ReadPng(reinterpret_cast<const unsigned char*>(png.data()), png.size(), image, error)) << error;
    EXPECT_EQ(image.mWidth, 3u);
    // The hex pairs in decimal: 10, 20, 30 are 16, 32, 48 and 40, 50, 60 are 64, 80, 96. Colour a
    // has no alpha digits and colour b spells out ff, and both must read back as 255.
    EXPECT_EQ(image.mPixels, (std::vector<unsigned char>{16, 32, 48, 255, 64, 80, 96, 255, 16, 32, 48, 255}));

    // No colour is declared for z, so the fault lies on the third line. The message must name the
    // file as well as the line, and no PNG may be left behind.
    dir.Put("bad.txt", "size 1 1\npixels\nz\n");
    run = RunTool(QOR_QIMG, {dir / "bad.txt", dir / "bad.png"}, dir);
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_NE(run.mErr.find("bad.txt: line 3"), std::string::npos) << run.mErr;
    EXPECT_FALSE(CTemp::Exists(dir / "bad.png"));
    // One file name without an output is a fault of the command line, not of the image, hence 2
    // and not 1.
    EXPECT_EQ(RunTool(QOR_QIMG, {dir / "a.txt"}, dir).mStatus, 2);
    EXPECT_EQ(RunTool(QOR_QIMG, {"--help"}, dir).mStatus, 0);
}

// Mask authoring: each pixel becomes the index of the first key colour equal
// to it (the skin key 0, cloth keys 1 to 19), any other colour 255; the keys
// come from a customiser configuration and a document without them stops.
TEST(TextImage, QimgMakesAColourKeyedImageASlotMask)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    std::string cloth = "[";
    // Builds the nineteen keys as decimal numbers: slots 1 to 17 get 0x010000 to 0x110000, which
    // differ only in red, while 18 and 19 both get 0x0000FF to set up the tie.
    for (int k = 1; k <= 19; ++k) cloth += " " + std::to_string(k >= 18 ? 0x0000FF : k * 0x10000);
    cloth += " ]";
    // 16764057 is 0xFFCC99, the same colour that the image below declares as s.
    dir.Put("keys.txt", "{ .skin_mask 16764057 .cloth_masks " + cloth + " }");
    // Slots 18 and 19 share a key: the first of them is taken.
    dir.Put("m.txt", "size 5 2\ncolour s ffcc99\ncolour a 010000\ncolour b 020000\ncolour t 0000ff\n"
                     "colour n 123456\npixels\nsabtn\nnnsaa\n");
    TRun run = RunTool(QOR_QIMG, {"--mask", dir / "keys.txt", dir / "m.txt", dir / "m.msk"}, dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    // One byte per pixel, row after row, with nothing before or after. Row "sabtn" gives 0, 1, 2,
    // 0x12 (slot 18) and 0xff for the unmatched n; "nnsaa" gives ff, ff, 0, 1, 1. The length 10
    // must be given because the first byte is zero and would otherwise end the string at once.
    EXPECT_EQ(dir.Get("m.msk"), std::string("\x00\x01\x02\x12\xff\xff\xff\x00\x01\x01", 10));

    // Each case spoils one thing in the keys: the skin key is absent, one cloth key is missing,
    // the skin key is 16777216, one more than the largest 24-bit value 0xFFFFFF, or the document
    // breaks off.
    const struct {
        const char* what;
        std::string keys;
    } refused[] = {
        {"no skin key", "{ .cloth_masks " + cloth + " }"},
        {"18 cloth keys", "{ .skin_mask 1 .cloth_masks [ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ] }"},
        {"a key beyond 24 bits", "{ .skin_mask 16777216 .cloth_masks " + cloth + " }"},
        {"not a document", "{ .skin_mask"},
    };
    for (const auto& r : refused) {
        dir.Put("bad.txt", r.keys);
        run = RunTool(QOR_QIMG, {"--mask", dir / "bad.txt", dir / "m.txt", dir / "bad.msk"}, dir);
        EXPECT_EQ(run.mStatus, 1) << r.what;
        // The image is the good one here, so the message has to blame the keys file.
        EXPECT_NE(run.mErr.find("bad.txt"), std::string::npos) << r.what << ": " << run.mErr;
        EXPECT_FALSE(CTemp::Exists(dir / "bad.msk")) << r.what;
    }
    EXPECT_EQ(RunTool(QOR_QIMG, {dir / "m.txt", dir / "x.msk", "--mask"}, dir).mStatus, 2);
}

// Atlas packing through qimg --atlas: tallest first, then widest, then by
// name, in rows; each sprite's edge pixels repeated around it; the same
// picture whatever the order of the list; the document names each sprite's
// own pixels.
TEST(TextImage, QimgPacksAListIntoOneAtlasAndItsDocument)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    // The middle pixel differs from both ends, so a border copied from the wrong row shows up in
    // the probes below.
    dir.Put("img/tall.txt", "size 1 3\ncolour r ff0000\ncolour g 00ff00\npixels\nr\ng\nr\n");
    dir.Put("img/wide.txt", "size 2 1\ncolour b 0000ff\npixels\nbb\n");
    dir.Put("img/dot.txt", "size 1 1\ncolour w ffffff80\npixels\nw\n");
    const std::string sprites[] = {"sprite s/dot.tex img/dot.txt\n", "sprite s/wide.tex img/wide.txt\n",
                                   "sprite s/tall.tex img/tall.txt\n"};
    // The two lists hold the same sprites in different orders, and only the first has a comment
    // and a qtex line. Equal PNGs therefore show that neither the order nor those lines affect the
    // picture.
    dir.Put("a.list", "# three\nqtex -f R8G8B8A8\nsize 8 8\n" + sprites[0] + sprites[1] + sprites[2]);
    dir.Put("b.list", "size 8 8\n" + sprites[2] + sprites[0] + sprites[1]);
    TRun run = RunTool(QOR_QIMG, {"--atlas", dir / "a.list", dir / "a.png", dir / "a.doc"}, dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    run = RunTool(QOR_QIMG, {"--atlas", dir / "b.list", dir / "b.png", dir / "b.doc"}, dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_EQ(dir.Get("a.png"), dir.Get("b.png")) << "the list's order does not move a sprite";

    // tall (1 x 3) at 1,1 in a 3 x 5 cell; wide (2 x 1) at 4,1; dot at 7,1
    // would need x 6..8: the next row, below the tallest cell, at 1,6.
    const std::string doc = dir.Get("a.doc");
    // The rectangles leave out the one-pixel border. Wide, for example, fills a cell of x 3 to 6
    // and y 0 to 2, yet its entry gives only its own pixels, from 4,1 and 2 by 1. Single quotes
    // enclose the names, and the last string checks the atlas's own size.
    for (const char* rect :
         {".'s/tall.tex' { .X 1 .Y 1 .Width 1 .Height 3 }", ".'s/wide.tex' { .X 4 .Y 1 .Width 2 .Height 1 }",
          ".'s/dot.tex' { .X 1 .Y 6 .Width 1 .Height 1 }", ".SizeX 8 .SizeY 8"})
        EXPECT_NE(doc.find(rect), std::string::npos) << rect << "\n" << doc;
    const std::string png = dir.Get("a.png");
    TRgbaImage atlas;
    std::string error;
    ASSERT_TRUE(ReadPng(reinterpret_cast<const unsigned char*>(png.data()), png.size(), atlas, error)) << error;
    ASSERT_EQ(atlas.mWidth, 8u);
    ASSERT_EQ(atlas.mHeight, 8u);
    // Copies out the four bytes of one pixel. The row length 8 is fixed here, so the size asserts
    // above must come first; px(1, 2), for instance, reads from byte (2 * 8 + 1) * 4 = 68.
    const auto px = [&](unsigned x, unsigned y) {
        const unsigned char* p = &atlas.mPixels[(y * 8 + x) * 4];
        return std::vector<unsigned char>(p, p + 4);
    };
    const std::vector<unsigned char> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
                                     white = {255, 255, 255, 128}, none = {0, 0, 0, 0};
    // Probes fall on sprite pixels, borders, corners and empty space. The corner at 0,4 repeats
    // tall's lowest pixel, which is red, and the one at 2,7 repeats dot, half-transparent alpha
    // included. Space outside the cells stays zero in all four channels.
    const struct {
        unsigned x, y;
        const std::vector<unsigned char>& colour;
        const char* what;
    } probes[] = {
        {1, 2, green, "tall's middle"},       {0, 2, green, "tall's left border"},
        {2, 2, green, "tall's right border"}, {1, 0, red, "tall's top border"},
        {0, 4, red, "tall's corner border"},  {3, 1, blue, "wide's left border"},
        {6, 0, blue, "wide's corner"},        {5, 2, blue, "wide's bottom border"},
        {3, 3, none, "below wide's cell"},    {1, 6, white, "dot"},
        {2, 7, white, "dot's corner"},        {7, 7, none, "outside every cell"},
    };
    for (const auto& p : probes) EXPECT_EQ(px(p.x, p.y), p.colour) << p.what;

    // Fitting counts the border: tall needs 3 columns and fits an atlas 3 wide, but wide needs 4
    // and is the one named, although it is listed first. Tall also needs 5 rows, so 4 are too few.
    // A quote is refused in a name because the document writes names between quotes.
    const struct {
        const char* what;
        std::string list;
        const char* says;
    } refused[] = {
        {"a sprite that does not fit", "size 3 8\n" + sprites[1] + sprites[2],
         "the sprite s/wide.tex (2 x 1) does not fit the 3 x 8 atlas"},
        {"too short an atlas", "size 8 4\n" + sprites[2], "the sprite s/tall.tex (1 x 3) does not fit"},
        {"a sprite listed twice", "size 8 8\n" + sprites[0] + sprites[1] + sprites[0],
         "line 4: the sprite s/dot.tex is listed twice"},
        {"a picture listed twice", "size 8 8\n" + sprites[0] + "sprite s/again.tex img/dot.txt\n",
         "line 3: the picture img/dot.txt is listed twice"},
        {"no size", sprites[0], "no size"},
        {"a second size", "size 8 8\nsize 4 4\n" + sprites[0], "line 2: a second size"},
        {"a size beyond 4096", "size 4097 8\n" + sprites[0], "line 1: size needs"},
        {"no sprite", "size 8 8\n", "names no sprite"},
        {"a sprite without its file", "size 8 8\nsprite s/dot.tex\n", "line 2: sprite needs"},
        {"a quote in a name", "size 8 8\nsprite s'x img/dot.txt\n", "line 2: sprite needs"},
        {"an unknown line", "size 8 8\nfill 1\n", "line 2: unknown line"},
        {"a malformed image", "size 8 8\nsprite s/bad.tex img/bad.txt\n", "bad.txt: line 1"},
        {"a missing image", "size 8 8\nsprite s/none.tex img/none.txt\n", "none.txt"},
    };
    // Put in place before the loop for the malformed image case: it has pixels before any size.
    // The file none.txt is not created, which makes the missing image case.
    dir.Put("img/bad.txt", "pixels\n");
    for (const auto& r : refused) {
        dir.Put("bad.list", r.list);
        run = RunTool(QOR_QIMG, {"--atlas", dir / "bad.list", dir / "bad.png", dir / "bad.doc"}, dir);
        EXPECT_EQ(run.mStatus, 1) << r.what;
        EXPECT_NE(run.mErr.find(r.says), std::string::npos) << r.what << ": " << run.mErr;
        // A refusal must leave neither output, since a picture without its document, or the
        // reverse, would be half a result.
        EXPECT_FALSE(CTemp::Exists(dir / "bad.png")) << r.what;
        EXPECT_FALSE(CTemp::Exists(dir / "bad.doc")) << r.what;
    }
    EXPECT_EQ(RunTool(QOR_QIMG, {"--atlas", dir / "a.list", dir / "c.png"}, dir).mStatus, 2);
}

namespace {

// Runs the whole-folder data build over `dir`/src into `dir`/out.
TRun BuildData(const CTemp& dir)
{
    // Runs the build script with CMake's -P mode. The -D definitions must stand before -P, or the
    // script would not see them. The tools come in as paths joined to the literals, so the build
    // uses the ones under test.
    return RunTool(QOR_CMAKE,
                   {"-DQRES=" QOR_QRES, "-DQPAK=" QOR_QPAK, "-DQSYNTH=" QOR_QSYNTH, "-DQMESH=" QOR_QMESH,
                    "-DQIMG=" QOR_QIMG, "-DQTEX=" QOR_QTEX, "-DSOURCE=" + (dir / "src"), "-DOUTPUT=" + (dir / "out"),
                    "-P", QOR_BUILD_DATA_SCRIPT},
                   dir);
}

} // namespace

// Builds a good tree once and lists the resulting archive, then builds one faulty tree per case
// and expects the build to stop without an archive.
TEST(DataSources, MeshAndTextureSourcesBecomeDocumentsAndBadOnesStopTheBuild)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("src/pak/version.res.txt", "{ .Version 1 }");
    dir.Put("src/pak/m/box.geo.qmesh", "# a comment\n\nbox --size 1,2,3\n");
    dir.Put("src/pak/t/dot.tex.qtex", "qtex -f R8G8B8 --wrap Clamp\nsize 1 1\ncolour a ffffff\npixels\na\n");
    dir.Put("src/pics/dot.qimg", "size 1 1\ncolour a ffffff\npixels\na\n");
    // The picture's path is taken from the list's own folder: from src/pak/t, two steps up lead to
    // src, then into pics, outside the packed tree. This single source must yield two entries,
    // t/pics.atlas and t/pics.tex.
    dir.Put("src/pak/t/pics.atlas.qatlas", "qtex -f R8G8B8A8\nsize 4 4\nsprite p/dot.tex ../../pics/dot.qimg\n");
    TRun run = BuildData(dir);
    ASSERT_EQ(run.mStatus, 0) << run.mOut << run.mErr;
    const TRun list = RunTool(QOR_QPAK, {"list", dir / "out/game"}, dir);
    ASSERT_EQ(list.mStatus, 0) << list.mErr;
    for (const char* name : {"m/box.geo", "t/dot.tex", "t/pics.atlas", "t/pics.tex", "version.res"})
        EXPECT_NE(list.mOut.find(name), std::string::npos) << name << "\n" << list.mOut;
    // Entries carry the name without the source suffix, so m/box.geo.qmesh is packed as m/box.geo.
    // A suffix found in the list would mean that a source was packed beside its product.
    EXPECT_EQ(list.mOut.find(".qmesh"), std::string::npos) << list.mOut;
    EXPECT_EQ(list.mOut.find(".qatlas"), std::string::npos) << list.mOut;
    EXPECT_EQ(list.mOut.find(".png"), std::string::npos) << "no intermediate PNG is packed\n" << list.mOut;

    struct TCase {
        const char* mWhat;
        const char* mFile;
        const char* mText;
        const char* mSays;
    };
    // Some faults are caught in the arguments' text, such as a path, a second line or an option in
    // the shape's place. Others, such as sphere or NOPE, are well-formed words that the tool
    // itself refuses, and the output must then show the command that failed.
    const TCase cases[] = {
        {"a path among qmesh's arguments", "src/pak/m/box.geo.qmesh", "box /tmp/elsewhere.geo\n", "may hold"},
        {"a second line of arguments", "src/pak/m/box.geo.qmesh", "box\nplane\n", "a second was found"},
        {"no arguments", "src/pak/m/box.geo.qmesh", "# nothing\n", "no qmesh arguments"},
        {"an option for the shape", "src/pak/m/box.geo.qmesh", "--size 1,1,1\n", "not an option"},
        {"a shape qmesh does not know", "src/pak/m/box.geo.qmesh", "sphere\n", "qmesh sphere"},
        {"a path among qtex's options", "src/pak/t/dot.tex.qtex",
         "qtex -f /etc/x\nsize 1 1\ncolour a 000000\npixels\na\n", "may hold"},
        {"a qtex option qtex refuses", "src/pak/t/dot.tex.qtex", "qtex -f NOPE\nsize 1 1\ncolour a 000000\npixels\na\n",
         "qtex -f NOPE"},
        {"a malformed text image", "src/pak/t/dot.tex.qtex", "size 1 1\npixels\nq\n", "line 3"},
    };
    for (const TCase& c : cases) {
        // A fresh folder for each case, so that no earlier source or archive can cause the failure
        // or hide it.
        CTemp bad;
        ASSERT_TRUE(bad.Ok());
        bad.Put("src/pak/version.res.txt", "{ .Version 1 }");
        bad.Put(c.mFile, c.mText);
        run = BuildData(bad);
        EXPECT_NE(run.mStatus, 0) << c.mWhat;
        // Both streams are searched together, so a case does not depend on which of them carries
        // the message.
        EXPECT_NE((run.mOut + run.mErr).find(c.mSays), std::string::npos) << c.mWhat << ":\n" << run.mOut << run.mErr;
        EXPECT_FALSE(CTemp::Exists(bad / "out/game.pakh")) << c.mWhat;
    }
}
