// qpak as a user runs it: packages built from folder trees and read back,
// an existing package kept or replaced whole, files added and removed,
// unpacking that never writes outside its folder, damaged packages left
// untouched, and command lines that are not understood.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/streams/CMD5.h"

using namespace tooltest;

namespace {

// Path of the tool under test, set by the build.
const std::string kQpak = QOR_QPAK;

// Each test gets a temporary folder of its own. Pak runs the tool and returns its status and both
// output streams, and P turns a name into a path in that folder, so packages and trees do not
// carry over between tests.
class Qpak : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(mTemp.Ok()); }

    TRun Pak(const std::vector<std::string>& args) const { return RunTool(kQpak, args, mTemp); }
    std::string P(const std::string& name) const { return mTemp / name; }

    // The names column of "qpak list".
    std::vector<std::string> Names(const std::string& pkg) const
    {
        // The package may be named with or without its .pakh ending; the tests use both.
        const TRun r = Pak({"list", P(pkg)});
        EXPECT_EQ(r.mStatus, 0) << r.mErr;
        std::vector<std::string> names;
        std::istringstream lines(r.mOut);
        // Each row is read as three words, so this works only for names without spaces: a space
        // would shift the columns of the rows after it. The order is the tool's own and is not
        // sorted here.
        std::string size, digest, name;
        while (lines >> size >> digest >> name) names.push_back(name);
        return names;
    }

    void PutTree(const std::string& root, const std::map<std::string, std::string>& files) const
    {
        for (const auto& [name, content] : files) mTemp.Put(root + "/" + name, content);
    }

    std::vector<std::string> DataFiles(const std::string& folder, const std::string& base) const
    {
        std::vector<std::string> out;
        // Tries the numbers 000 to 019 without stopping at a gap, so a stray later file of an old
        // package is still found when those before it are gone.
        for (int i = 0; i < 20; ++i) {
            char name[64];
            snprintf(name, sizeof name, "%s.pakd%03d", base.c_str(), i);
            if (CTemp::Exists(P(folder + "/" + name))) out.push_back(name);
        }
        return out;
    }

    CTemp mTemp;
};

// The length of c/y.dat is given because its content starts with a zero byte, which would
// otherwise end the string at once: 3 control bytes, 6 letters and 0xff make 10.
const std::map<std::string, std::string> kTree = {
    {"a/b/x.txt", "hello"},
    {"c/y.dat", std::string("\0\1\2binary\xff", 10)},
    {"top.txt", "hello"}, // same content as a/b/x.txt: stored once
    {"empty.bin", ""},
    // A folder named like a file in it, in another letter case: each keeps
    // its own spelling in listings and when unpacked.
    {"Menu/menu.txt", "m"},
};

TEST_F(Qpak, PacksAFolderTreeAndReadsEveryFileBack)
{
    PutTree("src", kTree);
    // The folder out does not exist yet, so this also shows that create makes it.
    const TRun made = Pak({"create", P("out/game"), P("src")});
    ASSERT_EQ(made.mStatus, 0) << made.mErr;
    EXPECT_EQ(made.mErr, "");
    PutTree("one", {{"top.txt", "x"}, {"gui/menu.txt", "y"}});
    // A lone folder at the top draws a warning but the package is still built. The tree above has
    // several folders there, which is why its stderr has to be empty.
    const TRun oneFolder = Pak({"create", P("one"), P("one")});
    EXPECT_EQ(oneFolder.mStatus, 0);
    EXPECT_NE(oneFolder.mErr.find("warning: " + P("one") + ": the only folder at the top, 'gui'"), std::string::npos)
        << oneFolder.mErr;
    EXPECT_TRUE(CTemp::Exists(P("out/game.pakh")));

    // Names come in byte order, where capitals sort before small letters, so Menu is first.
    EXPECT_EQ(Names("out/game.pakh"),
              (std::vector<std::string>{"Menu/menu.txt", "a/b/x.txt", "c/y.dat", "empty.bin", "top.txt"}));
    const TRun listed = Pak({"list", P("out/game")});
    // The size column is padded on the left; 10 is the length of c/y.dat, counted with its zero
    // byte.
    EXPECT_NE(listed.mOut.find("        10  "), std::string::npos) << listed.mOut;

    for (const auto& [name, content] : kTree) {
        // Without -o the content goes to stdout and nothing else may, since the output is compared
        // whole, zero bytes and the empty file included.
        const TRun r = Pak({"extract", P("out/game"), name});
        EXPECT_EQ(r.mStatus, 0) << name << ": " << r.mErr;
        EXPECT_EQ(r.mOut, content) << name;
    }
    ASSERT_EQ(Pak({"extract", P("out/game"), "A/B/X.TXT", "-o", P("x.out")}).mStatus, 0)
        << "names match without regard to letter case";
    EXPECT_EQ(mTemp.Get("x.out"), "hello");

    const TRun unpacked = Pak({"unpack", P("out/game"), P("un")});
    ASSERT_EQ(unpacked.mStatus, 0) << unpacked.mErr;
    for (const auto& [name, content] : kTree) EXPECT_EQ(mTemp.Get("un/" + name), content) << name;

    const TRun missing = Pak({"extract", P("out/game"), "nope.txt"});
    EXPECT_EQ(missing.mStatus, 1);
    EXPECT_NE(missing.mErr.find("no file 'nope.txt'"), std::string::npos) << missing.mErr;
}

TEST_F(Qpak, AnExistingPackageIsKeptOrReplacedWhole)
{
    PutTree("big", {{"one.bin", std::string(3000, 'a')},
                    {"two.bin", std::string(3000, 'b')},
                    {"three.bin", std::string(3000, 'c')}});
    // Incompressible enough that each content fills its own small data file.
    std::string noise(3000, '\0');
    // Looks random to a compressor but is the same in each run: i = 1 gives 2654435761 >> 13 =
    // 324027, whose low byte is 187. The other three files are runs of one letter and shrink to
    // almost nothing.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    mTemp.Put("big/noise.bin", noise);
    ASSERT_EQ(Pak({"create", "--max-data-size", "1000", P("game"), P("big")}).mStatus, 0);
    ASSERT_GE(DataFiles("", "game").size(), 2u);
    // Kept to compare with after each refused command: equal bytes mean the header was not
    // rewritten.
    const std::string header = mTemp.Get("game.pakh");

    const TRun refused = Pak({"create", P("game"), P("big")});
    EXPECT_EQ(refused.mStatus, 1);
    EXPECT_NE(refused.mErr.find("--force"), std::string::npos) << refused.mErr;
    EXPECT_EQ(mTemp.Get("game.pakh"), header);

    // A build that fails half-way leaves the old package as it was.
    PutTree("bad", {{"fine.txt", "x"}, {"we\\ird.txt", "y"}});
    // The backslash in the second name makes the build fail, although the first file is fine. With
    // --force given, only the failure itself can have saved the old package.
    EXPECT_EQ(Pak({"create", "--force", P("game"), P("bad")}).mStatus, 1);
    EXPECT_EQ(mTemp.Get("game.pakh"), header);
    EXPECT_EQ(Names("game").size(), 4u);

    // The new package needs one data file where the old one had at least two, so the extra ones
    // must be removed along with the old header.
    PutTree("small", {{"only.txt", "just one"}});
    const TRun small = Pak({"create", "--force", P("game"), P("small")});
    ASSERT_EQ(small.mStatus, 0);
    EXPECT_EQ(small.mErr, "");
    EXPECT_EQ(Names("game"), (std::vector<std::string>{"only.txt"}));
    EXPECT_EQ(DataFiles("", "game"), (std::vector<std::string>{"game.pakd000"})) << "no data file of the old package";
    EXPECT_EQ(Pak({"extract", P("game"), "only.txt"}).mOut, "just one");

    // Nothing of the building is left beside the package.
    std::vector<std::string> left = mTemp.List("");
    // Sorted so that the order in which the folder is read does not matter. The two .run files
    // hold the captured output of the tool's own run.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".run.err", ".run.out", "bad", "big", "game.pakd000", "game.pakh", "small"}));
}

TEST_F(Qpak, FilesAreAddedReplacedAndRemoved)
{
    PutTree("src", {{"keep.txt", "keep"}, {"gone.txt", "gone"}});
    ASSERT_EQ(Pak({"create", P("game"), P("src")}).mStatus, 0);
    mTemp.Put("new.txt", "new");
    mTemp.Put("newer.txt", "newer");

    // The name stored is the path as typed, so this test has to work from inside the folder. The
    // working directory belongs to the whole process and is put back right after; the check in
    // between is an EXPECT, which does not return before that.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(P("").c_str()), 0);
    EXPECT_EQ(Pak({"add", P("game"), "./new.txt"}).mStatus, 0) << "a path as given, less a leading ./";
    ASSERT_EQ(chdir(cwd), 0);
    // Has the same last part as keep.txt but another folder, so it is a separate entry and must
    // not replace it.
    EXPECT_EQ(Pak({"add", "--as", "sub/keep.txt", P("game"), P("newer.txt")}).mStatus, 0);
    EXPECT_EQ(Pak({"add", "--as", "keep.txt", P("game"), P("newer.txt")}).mStatus, 0) << "replaces";
    EXPECT_EQ(Pak({"remove", P("game"), "gone.txt"}).mStatus, 0);

    EXPECT_EQ(Names("game"), (std::vector<std::string>{"keep.txt", "new.txt", "sub/keep.txt"}));
    EXPECT_EQ(Pak({"extract", P("game"), "keep.txt"}).mOut, "newer");

    const std::string header = mTemp.Get("game.pakh");
    // 1 means the request was understood but refused or failed, 2 that the command line itself is
    // wrong: one --as name cannot serve two files.
    const std::pair<std::vector<std::string>, int> refused[] = {
        {{"remove", P("game"), "gone.txt"}, 1},
        {{"add", "--as", "../out.txt", P("game"), P("new.txt")}, 1},
        {{"add", "--as", "/abs.txt", P("game"), P("new.txt")}, 1},
        {{"add", P("game"), P("new.txt")}, 1}, // an absolute path needs --as
        {{"add", P("game"), P("missing.txt")}, 1},
        {{"add", "--as", "x", P("game"), P("new.txt"), P("newer.txt")}, 2},
    };
    for (const auto& [args, status] : refused) {
        const TRun r = Pak(args);
        EXPECT_EQ(r.mStatus, status) << args[0] << " " << args.back() << ": " << r.mErr;
        EXPECT_FALSE(r.mErr.empty());
    }
    EXPECT_EQ(mTemp.Get("game.pakh"), header) << "a refused change touches nothing";
}

// A package may come from anywhere: its names are checked before anything
// is written, and links planted in the target folder are not followed.
TEST_F(Qpak, UnpackNeverWritesOutsideItsFolder)
{
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        using namespace qor::vyn::io;
        // The tool refuses to add a name that leads upwards, as the test above shows, so the
        // package is written through the library instead.
        IFileSystem* fs = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(),
                                                              CFileId(P("hostile.pakh").c_str()), 0);
        ASSERT_NE(fs, nullptr);
        for (const char* name : {"../evil.txt", "ok/fine.txt"}) {
            qor::vyn::IOutputStream* out = fs->OpenOutputStream(CFileId(name), OM_WRITE);
            ASSERT_NE(out, nullptr) << name;
            ASSERT_EQ(out->Write("bad", 3), 3u);
            // Each stream is closed before the package is flushed, and the flush is checked before
            // the file system is destroyed, so the package is complete when the tool opens it.
            ASSERT_TRUE(fs->CloseOutputStream(out));
        }
        ASSERT_TRUE(fs->Flush());
        DestroyPackagerFilesystem(fs);
    }

    // Unpacked one level down, so that '../evil.txt' would land in dest, still inside the
    // temporary folder, where the test can look for it.
    const TRun r = Pak({"unpack", P("hostile"), P("dest/inner")});
    EXPECT_EQ(r.mStatus, 1);
    EXPECT_NE(r.mErr.find("'../evil.txt' would lead out"), std::string::npos) << r.mErr;
    EXPECT_FALSE(CTemp::Exists(P("dest/evil.txt")));
    EXPECT_EQ(mTemp.Get("dest/inner/ok/fine.txt"), "bad") << "the other names are still written";

    mkdir(P("outside").c_str(), 0777);
    mkdir(P("dest2").c_str(), 0777);
    // Here the link stands in place of the folder ok. The status would be 1 for the '../' name
    // alone, so it is the absence of outside/fine.txt that shows the link was not followed.
    ASSERT_EQ(symlink(P("outside").c_str(), P("dest2/ok").c_str()), 0);
    EXPECT_EQ(Pak({"unpack", P("hostile"), P("dest2")}).mStatus, 1);
    EXPECT_FALSE(CTemp::Exists(P("outside/fine.txt")));

    mTemp.Put("victim.txt", "mine");
    mkdir(P("dest3").c_str(), 0777);
    mkdir(P("dest3/ok").c_str(), 0777);
    // This time ok is a real folder and the link stands in place of the file itself.
    ASSERT_EQ(symlink(P("victim.txt").c_str(), P("dest3/ok/fine.txt").c_str()), 0);
    EXPECT_EQ(Pak({"unpack", P("hostile"), P("dest3")}).mStatus, 1);
    EXPECT_EQ(mTemp.Get("victim.txt"), "mine") << "a link in the place of a file is replaced, not written through";
    EXPECT_EQ(mTemp.Get("dest3/ok/fine.txt"), "bad");
}

TEST_F(Qpak, ADamagedPackageIsReportedAndLeftAlone)
{
    PutTree("src", {{"a.txt", "a"}});
    ASSERT_EQ(Pak({"create", P("game"), P("src")}).mStatus, 0);
    std::string header = mTemp.Get("game.pakh");
    // Flips one bit in the middle of the header, which changes the byte whatever it was and keeps
    // the length.
    header[header.size() / 2] ^= 0x40;
    mTemp.Put("game.pakh", header);
    mTemp.Put("b.txt", "b");

    // Covers commands that only read the package and commands that change it. b.txt exists, so add
    // can fail only because of the package, and the one comparison after the loop covers all four
    // runs.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list", P("game")},
                                                 {"add", "--as", "b.txt", P("game"), P("b.txt")},
                                                 {"remove", P("game"), "a.txt"},
                                                 {"unpack", P("game"), P("un")}}) {
        const TRun r = Pak(args);
        EXPECT_EQ(r.mStatus, 1) << args[0];
        EXPECT_NE(r.mErr.find("damaged"), std::string::npos) << args[0] << ": " << r.mErr;
    }
    EXPECT_EQ(mTemp.Get("game.pakh"), header);
}

TEST_F(Qpak, NamesThatThePackageWouldStoreAsOneAreRefused)
{
    // The first pair differs only in letter case; in the second a trailing dot is dropped, so
    // 't/x.' would be stored as 't/x'.
    const std::pair<std::string, std::string> clashes[] = {{"t/A.txt", "t/a.txt"}, {"t/x", "t/x."}};
    for (const auto& [first, second] : clashes) {
        // A fresh folder for each pair, so a package from one cannot be mistaken for the other's.
        CTemp temp;
        temp.Put("src/" + first, "one");
        temp.Put("src/" + second, "two");
        const TRun r = RunTool(kQpak, {"create", temp / "game", temp / "src"}, temp);
        EXPECT_EQ(r.mStatus, 1) << first;
        EXPECT_NE(r.mErr.find("'" + first + "'"), std::string::npos) << r.mErr;
        EXPECT_NE(r.mErr.find("'" + second + "'"), std::string::npos) << r.mErr;
        EXPECT_FALSE(CTemp::Exists(temp / "game.pakh")) << "nothing is written";
    }
    {
        // Alone, "x." would be stored, and extracted, as "x".
        CTemp temp;
        temp.Put("src/t/x.", "one");
        const TRun r = RunTool(kQpak, {"create", temp / "game", temp / "src"}, temp);
        EXPECT_EQ(r.mStatus, 1);
        EXPECT_NE(r.mErr.find("'t/x.' would be stored as 't/x'"), std::string::npos) << r.mErr;
        EXPECT_FALSE(CTemp::Exists(temp / "game.pakh"));
    }
    PutTree("src", {{"a.txt", "a"}});
    ASSERT_EQ(Pak({"create", P("game"), P("src")}).mStatus, 0);
    const std::string header = mTemp.Get("game.pakh");
    mTemp.Put("B.txt", "B");
    mTemp.Put("b.txt", "b");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(P("").c_str()), 0);
    // The result is kept and checked only after the working directory is back, so a failure cannot
    // leave the process in the wrong folder.
    const TRun added = Pak({"add", P("game"), "B.txt", "b.txt"});
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(added.mStatus, 1) << "two files of one name in one add";
    EXPECT_EQ(mTemp.Get("game.pakh"), header);
}

// add and remove on a package whose data files do not hold what the header
// lists: refused, and every file of the package stays as it was.
TEST_F(Qpak, APackageWithDamagedDataFilesIsNotWritten)
{
    std::string noise(4000, '\0');
    // Hard to compress, so the data file keeps enough bytes for the cut at half and the change at
    // a third to fall inside stored content.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    PutTree("src", {{"a.txt", noise}, {"b.txt", "bee"}});
    mTemp.Put("new.txt", std::string(5000, 'n'));
    ASSERT_EQ(Pak({"create", P("good"), P("src")}).mStatus, 0);
    const std::string header = mTemp.Get("good.pakh");
    const std::string data = mTemp.Get("good.pakd000");

    // mData is used only when mMissing is false.
    struct TCase {
        const char* mWhat;
        bool mMissing;
        std::string mData;
    };
    std::string flipped = data;
    // XOR with a value other than 0 is certain to change the byte.
    flipped[data.size() / 3] ^= 0x5a;
    const TCase cases[] = {
        {"missing", true, ""},
        {"truncated", false, data.substr(0, data.size() / 2)},
        {"damaged", false, flipped},
    };
    for (const TCase& c : cases) {
        // Both commands start from the same state: the header and the data file are put back
        // before each run, so what one does cannot affect the next.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"add", "--as", "c.txt", P("game"), P("new.txt")},
              {"remove", P("game"), "b.txt"}}) {
            mTemp.Put("game.pakh", header);
            ::unlink(P("game.pakd000").c_str());
            if (!c.mMissing) mTemp.Put("game.pakd000", c.mData);
            const TRun r = Pak(args);
            EXPECT_EQ(r.mStatus, 1) << c.mWhat << " " << args[0];
            EXPECT_NE(r.mErr.find("damaged"), std::string::npos) << c.mWhat << " " << args[0] << ": " << r.mErr;
            EXPECT_EQ(mTemp.Get("game.pakh"), header) << c.mWhat << " " << args[0];
            // A missing data file must stay missing, and no second one may appear: add has to find
            // the damage before it stores new content.
            EXPECT_EQ(CTemp::Exists(P("game.pakd000")), !c.mMissing) << c.mWhat << " " << args[0];
            if (!c.mMissing) EXPECT_EQ(mTemp.Get("game.pakd000"), c.mData) << c.mWhat << " " << args[0];
            EXPECT_FALSE(CTemp::Exists(P("game.pakd001"))) << c.mWhat << " " << args[0];
        }
    }
}

// The digest column is the MD5 of the bytes that extract gives, also for a
// resource document, which the package keys by the digest it carries.
TEST_F(Qpak, ListPrintsTheMD5OfEachContent)
{
    // A document of 60 bytes: a 4-byte mark, 40 bytes of filler and a 16-byte MD5 of those 44. The
    // MD5 of the whole file is a different value, and that is the one list must print.
    std::string document = "1FDQ" + std::string(40, 'd');
    qor::vyn::THashValue<4> trailer;
    qor::vyn::ComputeMD5(reinterpret_cast<const unsigned char*>(document.data()),
                         static_cast<unsigned int>(document.size()), trailer);
    unsigned char bytes[16];
    trailer.ToBytes(bytes);
    document.append(reinterpret_cast<const char*>(bytes), 16);
    PutTree("src", {{"doc.qdf", document}, {"plain.txt", "plain"}});
    ASSERT_EQ(Pak({"create", P("game"), P("src")}).mStatus, 0);

    const TRun r = Pak({"list", P("game")});
    ASSERT_EQ(r.mStatus, 0) << r.mErr;
    std::istringstream lines(r.mOut);
    std::string size, digest, name;
    int seen = 0;
    while (lines >> size >> digest >> name) {
        const std::string content = mTemp.Get("src/" + name);
        qor::vyn::THashValue<4> md5;
        qor::vyn::ComputeMD5(reinterpret_cast<const unsigned char*>(content.data()),
                             static_cast<unsigned int>(content.size()), md5);
        md5.ToBytes(bytes);
        std::string hex;
        // Room for two hex digits and the terminator. The width of 2 keeps a leading zero, so 7
        // becomes 07 and the digest has 32 digits.
        char two[3];
        for (unsigned char b : bytes) {
            snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(digest, hex) << name;
        // The size is that of the content, not of what it takes up in the package.
        EXPECT_EQ(size, std::to_string(content.size())) << name;
        ++seen;
    }
    // Without this a list that printed nothing would pass, since the loop would not run.
    EXPECT_EQ(seen, 2);
}

TEST_F(Qpak, CommandLines)
{
    const TRun help = Pak({"--help"});
    EXPECT_EQ(help.mStatus, 0);
    // rfind from position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(help.mOut.rfind("Usage: qpak", 0), 0u) << help.mOut;
    EXPECT_EQ(Pak({"list", "--help"}).mStatus, 0);

    // P("") is a folder that exists, so in the two size cases only the size can be at fault. As
    // elsewhere, 2 marks a command line that is wrong and 1 an operation that fails.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"create", P("game")}, 2},
        {{"create", "--max-data-size", "lots", P("game"), P("")}, 2},
        {{"create", "--max-data-size", "-5", P("game"), P("")}, 2},
        {{"list", "--long", P("game")}, 2},
        {{"extract", P("game")}, 2},
        {{"list", P("missing")}, 1},
        {{"create", P("game"), P("no-such-folder")}, 1},
    };
    for (const auto& [args, status] : cases) {
        const TRun r = Pak(args);
        // The first case has no arguments, so args[0] may be read only after the check for empty.
        EXPECT_EQ(r.mStatus, status) << (args.empty() ? "(none)" : args[0]) << ": " << r.mErr;
        EXPECT_EQ(r.mErr.rfind("qpak: error: ", 0), 0u) << r.mErr;
    }
    // The package was named without an ending, and the message gives the header file that was
    // looked for.
    EXPECT_NE(Pak({"list", P("missing")}).mErr.find("missing.pakh: no such package"), std::string::npos);
}

} // namespace
