// The package browser over packages the tests write: its tree (each level's
// folders first, each expanded before the next, then its files), the files'
// indices and types, what "[Open]" hands the receiver and under which
// working folder, a second listing replacing the first, and damaged folder
// lists cut instead of followed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingGuiDebugObj.h"
#include "gut/app/modules/dbg/PakNavigator.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/Desktop.h"
#include "vyn/dbg/dsk/TreeView.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor {
namespace {

using vyn::io::CFileId;
using vyn::io::CPath;
using Lines = std::vector<std::string>;

// The tree's nodes in pre-order, each indented by two spaces per level,
// files followed by their index.
void Dump(const vyn::dbg::dsk::CTreeItemCtrl* node, int level, Lines& out)
{
    // The cast is there only to reach the child list from a const node; the walk changes nothing.
    for (vyn::dbg::dsk::ICtrl* c = const_cast<vyn::dbg::dsk::CTreeItemCtrl*>(node)->GetChildList().GetFirstChild(); c;
         c = c->GetNextSibling()) {
        const auto* item = dynamic_cast<const vyn::dbg::dsk::CTreeItemCtrl*>(c);
        if (!item) continue;
        // Level 2 gives four spaces, as in "    d.scn #0".
        std::string line(static_cast<size_t>(level) * 2, ' ');
        line += item->GetName();
        // The user data is the file's index stored as a pointer, so index 0 looks the same as a
        // folder's null. A dot in the name settles it, which is why the trees compared here use
        // dotted file names and folder names without dots.
        if (item->GetUserData() || std::string(item->GetName()).find('.') != std::string::npos)
            line += " #" + std::to_string(reinterpret_cast<std::uintptr_t>(item->GetUserData()));
        out.push_back(line);
        Dump(item, level + 1, out);
    }
}

// Interned names keep the spelling the program met first: compared in
// lower case.
Lines LowerCase(Lines lines)
{
    // The step through unsigned char matters because tolower is undefined for negative values,
    // which a plain char beyond ASCII may have.
    for (std::string& line : lines)
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lines;
}

class PakNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The string manager is started ahead of the file ids that the tests build.
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        vyn::dbg::AddGuiDebug(&mDraw);
        // A writable array, since mkdtemp replaces the X's in place.
        char folder[] = "/tmp/qorpaknav.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        // Package names are appended directly, so the slash has to be part of the folder.
        mFolder = std::string(folder) + "/";
        mStack = vyn::io::CFileSystem::GetInstance();
        ASSERT_NE(mStack, nullptr);
    }
    void TearDown() override
    {
        // The browser goes first: it closes its own window, so the desktop must still exist, and
        // its listing refers to the package destroyed next.
        mNavigator.reset();
        vyn::io::DestroyPackagerFilesystem(mPackage);
        vynGetDebugDesktop().Destroy();
        vyn::dbg::RemoveGuiDebug(&mDraw);
        // The overload with an error code does not throw, so a failed removal cannot break the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // A package holding empty files of these names.
    void Make(const std::vector<std::string>& files)
    {
        // One package exists at a time. The browser's listing is still that of the old one until
        // ResetTree is called on the new one.
        vyn::io::DestroyPackagerFilesystem(mPackage);
        // The counter gives each package a name of its own (pkg0, pkg1 and so on), so a second
        // Make in a test does not write over the first one's files.
        mPackage = vyn::io::CreatePackagerFilesystemForWritting(
            *mStack, CFileId((mFolder + "pkg" + std::to_string(mMade++)).c_str()), 0);
        ASSERT_NE(mPackage, nullptr);
        for (const std::string& name : files) {
            vyn::IOutputStream* out = mPackage->OpenOutputStream(CFileId(name.c_str()), vyn::io::OM_WRITE);
            ASSERT_NE(out, nullptr) << name;
            // One byte is enough, as the tests look at names, order and types but not at contents.
            ASSERT_EQ(out->Write("x", 1), 1u);
            ASSERT_TRUE(mPackage->CloseOutputStream(out)) << name;
        }
    }
    Lines Tree() const
    {
        Lines out;
        auto* widget = mNavigator->GetWindow().Get();
        // A missing window or a content that is no tree view leaves the result empty.
        auto* tree = widget ? dynamic_cast<vyn::dbg::dsk::CTreeViewCtrl*>(widget->GetContent()) : nullptr;
        // The root itself is not printed; its children are level 0.
        if (tree) Dump(tree->GetRoot(), 0, out);
        return out;
    }
    unsigned Windows() const
    {
        // Only direct children of the desktop are counted, by title. A desktop that does not exist
        // counts as zero windows.
        unsigned n = 0;
        const vyn::dbg::dsk::CDesktopCtrl* desktop = vynGetDebugDesktop().Get();
        for (vyn::dbg::dsk::ICtrl* c = desktop ? desktop->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
            const auto* w = dynamic_cast<const vyn::dbg::dsk::CWidgetCtrl*>(c);
            if (w && std::string(w->GetTitle()) == "Pak Navigator") ++n;
        }
        return n;
    }

    ::qortest::CRecordingGuiDebugObj mDraw;
    std::string mFolder;
    // The shared file system instance; the fixture does not destroy it.
    vyn::io::CFileSystem* mStack = nullptr;
    // Owned by the fixture: made in Make, destroyed by the next Make or by TearDown.
    vyn::io::IFileSystem* mPackage = nullptr;
    unsigned mMade = 0;
    // Held by pointer so that a test can destroy the browser early and see its window close.
    std::unique_ptr<CPakNavigator> mNavigator = std::make_unique<CPakNavigator>();
};

TEST_F(PakNavigatorTest, FoldersComeFirstEachExpandedBeforeTheNextThenTheFiles)
{
    Make({"a.grp", "b.anm", "chars/c.obj", "chars/deep/d.scn", "rink/e.png"});
    mNavigator->ResetTree(mPackage);
    // Indices are given as files are reached, so the deepest file is 0 and the root's own files
    // come last, as 3 and 4.
    EXPECT_EQ(Tree(),
              (Lines{"chars", "  deep", "    d.scn #0", "  c.obj #1", "rink", "  e.png #2", "a.grp #3", "b.anm #4"}));
    ASSERT_EQ(mNavigator->GetFileCount(), 5u);
    EXPECT_STRCASEEQ(mNavigator->GetFile(0).GetFullName().c_str(), "chars/deep/d.scn");
    EXPECT_STRCASEEQ(mNavigator->GetFile(3).GetFullName().c_str(), "a.grp");
    EXPECT_FALSE(mNavigator->IsCut());

    // Each level by name, without letter case first, whatever order the
    // package's header keeps.
    Make({"zeta.anm", "Mid2/a.obj", "Alpha.grp", "mid/b.obj", "beta.grp"});
    mNavigator->ResetTree(mPackage);
    // A plain byte comparison would put "Mid2" before "mid", since 'M' is less than 'm'. Without
    // case, "mid" is the shorter beginning of "mid2" and comes first.
    EXPECT_EQ(LowerCase(Tree()),
              (Lines{"mid", "  b.obj #0", "mid2", "  a.obj #1", "alpha.grp #2", "beta.grp #3", "zeta.anm #4"}));

    // Again on another package: one window, the second listing only.
    Make({"z.anm"});
    mNavigator->ResetTree(mPackage);
    EXPECT_EQ(Tree(), (Lines{"z.anm #0"}));
    EXPECT_EQ(Windows(), 1u);
    // An empty package must clear the tree, not leave z.anm from the listing before.
    Make({});
    mNavigator->ResetTree(mPackage);
    EXPECT_TRUE(Tree().empty());
    mNavigator.reset();
    EXPECT_EQ(Windows(), 0u) << "the browser closes its window";
}

TEST_F(PakNavigatorTest, OpenHandsTheFileAndItsTypeUnderThePackagesWorkingFolder)
{
    Make({"a.GRP", "b.ANM", "c.obj", "d.scn", "e.png", "f", "g.anm"});
    const CPath before("/some/where/");
    // A recognisable working folder, so that both the switch during a call and the return
    // afterwards can be seen.
    ASSERT_TRUE(mStack->Init(before));
    mNavigator->ResetTree(mPackage);
    mNavigator->OnOpen(nullptr); // no receiver yet: nothing

    struct TOpened {
        std::string mFile;
        CPakNavigator::EFileType mType;
        std::string mWorking;
    };
    struct TReceiver {
        void Receive(const CFileId& file, CPakNavigator::EFileType type)
        {
            // The working folder is copied during the call, because it is the package's only until
            // the receiver returns.
            mOpened.push_back({file.GetFullName().c_str(), type, mStack->GetWorkingFolder().c_str()});
        }
        vyn::io::CFileSystem* mStack;
        std::vector<TOpened> mOpened;
    } receiver{mStack, {}};
    std::vector<TOpened>& opened = receiver.mOpened;
    // The receiver is a local bound by address, so it has to outlive the last OnOpen.
    mNavigator->SetOnOpen(CPakNavigator::TOnOpen(&receiver, &TReceiver::Receive));
    // All files lie in the root and are already in name order, so index i is the i-th name given
    // to Make. Eight calls on seven files must give seven records.
    for (std::uintptr_t i = 0; i < 8; ++i) mNavigator->OnOpen(reinterpret_cast<void*>(i)); // 7: past the list
    const struct {
        const char* file;
        CPakNavigator::EFileType type;
    } expect[] = {{"a.GRP", CPakNavigator::eGroupFile}, {"b.ANM", CPakNavigator::eAnimFile},
                  {"c.obj", CPakNavigator::eGroupFile}, {"d.scn", CPakNavigator::eGroupFile},
                  {"e.png", CPakNavigator::eOtherFile}, {"f", CPakNavigator::eOtherFile},
                  {"g.anm", CPakNavigator::eAnimFile}};
    ASSERT_EQ(opened.size(), std::size(expect));
    for (size_t i = 0; i < opened.size(); ++i) {
        EXPECT_STRCASEEQ(opened[i].mFile.c_str(), expect[i].file) << i;
        EXPECT_EQ(opened[i].mType, expect[i].type) << expect[i].file;
        EXPECT_EQ(opened[i].mWorking, mPackage->GetWorkingFolder().c_str()) << "the package's folder while receiving";
    }
    EXPECT_EQ(std::string(mStack->GetWorkingFolder().c_str()), "/some/where/") << "restored after";
    // The instance is shared beyond this test, so the folder set above is not left behind.
    ASSERT_TRUE(mStack->Init(CPath()));
}

TEST_F(PakNavigatorTest, DeepListingsAreCutAndSaySo)
{
    std::string deep;
    // Four levels more than the limit, so bottom.grp stays out of reach whatever value kMaxDepth
    // has.
    for (unsigned i = 0; i < CPakNavigator::kMaxDepth + 4; ++i) deep += "d/";
    Make({deep + "bottom.grp", "top.grp"});
    mNavigator->ResetTree(mPackage);
    EXPECT_TRUE(mNavigator->IsCut());
    const Lines tree = Tree();
    ASSERT_FALSE(tree.empty());
    // The marker carries no indent and follows top.grp: it closes the whole listing instead of
    // standing at the depth where the walk stopped.
    EXPECT_EQ(tree.back(), CPakNavigator::kCutNode);
    EXPECT_EQ(mNavigator->GetFileCount(), 1u) << "only top.grp is reached";
}

} // namespace
} // namespace qor
