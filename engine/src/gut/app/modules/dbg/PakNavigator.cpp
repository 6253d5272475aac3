// The package browser.
#include "gut/app/modules/dbg/PakNavigator.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "gfx/api/CFrameDbg.h"
#include "sal/DebugLog.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/IFileSystem.h"

namespace qor {

namespace {

using vyn::io::CFileId;
using vyn::io::CFileName;
using vyn::io::CPath;

// The working folder of the file-system stack, swapped for one scope. The
// stack takes a folder only through Init, which reads the empty path as the
// standard file system's own folder: a stack never given one comes back
// with that, the folder relative names resolve in anyway.
class CWorkingFolderSwap {
public:
    CWorkingFolderSwap(vyn::io::CFileSystem* stack, const CPath& folder) : mStack(stack)
    {
        if (!mStack) return;
        mSaved = mStack->GetWorkingFolder();
        (void)mStack->Init(folder);
    }
    ~CWorkingFolderSwap()
    {
        if (mStack) (void)mStack->Init(mSaved);
    }
    CWorkingFolderSwap(const CWorkingFolderSwap&) = delete;
    CWorkingFolderSwap& operator=(const CWorkingFolderSwap&) = delete;

private:
    vyn::io::CFileSystem* mStack;
    CPath mSaved;
};

// The order of a level's entries: by name without letter case, then with
// it. A package's header lists them in whatever order its tables hold,
// which changes with the names the program has seen, so the listing sorts
// them itself.
template <class T, class TName> dtl::svector<unsigned> NameOrder(const dtl::vector<T>& entries, TName name)
{
    dtl::svector<unsigned> order;
    dtl::svector<decltype(name(std::declval<const T&>()))> names;
    if (!order.reserve(entries.size()) || !names.reserve(entries.size())) return order;
    for (unsigned i = 0; i < entries.size(); ++i) {
        (void)order.push_back(i);
        (void)names.push_back(name(entries[i]));
    }
    const auto text = [&](unsigned i) { return names[i].c_str() ? names[i].c_str() : ""; };
    std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        const int folded = strcasecmp(text(a), text(b));
        return folded != 0 ? folded < 0 : std::strcmp(text(a), text(b)) < 0;
    });
    return order;
}

} // namespace

CPakNavigator::~CPakNavigator()
{
    CloseWindow();
    mFiles.destroyall();
}

void CPakNavigator::CloseWindow()
{
    if (!gfx::DbgWindowAlive(mWindow)) return;
    vynDebugWidget closing = mWindow;
    mWindow = vynDebugWidget();
    (void)closing.Destroy();
}

CPakNavigator::EFileType CPakNavigator::TypeOf(const CFileId& file)
{
    const vyn::io::CFileName::HStr ext = file.mFileName.GetExtension();
    const char* text = ext.c_str();
    if (!text) return eOtherFile;
    for (const char* group : {"obj", "grp", "scn"})
        if (strcasecmp(text, group) == 0) return eGroupFile;
    return strcasecmp(text, "anm") == 0 ? eAnimFile : eOtherFile;
}

void CPakNavigator::ResetTree(vyn::io::IFileSystem* package)
{
    CloseWindow();
    vynDebugWidget::TParams params;
    params.mFlags = 1;
    params.mColor = GVec4<float>{0.0f, 0.0f, 0.0f, 0.25f};
    mWindow = vynGetDebugDesktop().CreateTreeView(vynDebugDesktop::HashString("Pak Navigator"), params, 32);
    mFiles.clear();
    mEntries = 0;
    mCut = false;
    mPackage = package;
    if (!package) return;
    CPath root;
    root.Set("", true);
    FillTree(package, root, 0, 0);
    if (mCut) {
        QOR_LOG(eLibGut, eLogWarning, "%s",
                "package browser: the package's folders go too deep or hold too many "
                "entries; the listing is cut\n");
        (void)vynDebugWidgetTreeView(mWindow.Get()).Add(kCutNode, nullptr, 0);
    }
}

void CPakNavigator::FillTree(vyn::io::IFileSystem* package, const CPath& path, unsigned parent, unsigned depth)
{
    mPackage = package;
    if (!package) return;
    if (depth >= kMaxDepth) {
        mCut = true;
        return;
    }
    dtl::vector<CFileName> files;
    dtl::vector<CPath> folders;
    (void)package->EnumeratePath(path, files, folders); // what it listed before failing is shown
    vynDebugWidgetTreeView tree(mWindow.Get());
    const dtl::svector<unsigned> folderOrder = NameOrder(folders, [](const CPath& p) { return p.GetName(); });
    const dtl::svector<unsigned> fileOrder = NameOrder(files, [](const CFileName& f) { return f.GetFullName(); });
    for (const unsigned at : folderOrder) {
        const CPath& folder = folders[at];
        if (mEntries >= kMaxEntries) {
            mCut = true;
            return;
        }
        ++mEntries;
        const unsigned node = tree.Add(folder.GetName().c_str(), nullptr, parent);
        CPath below = path;
        below.Compose(folder);
        // A folder that names no deeper path (empty, "." or "..") would list
        // its own level again, or one above.
        if (!below.IsChildOf(path)) {
            mCut = true;
            continue;
        }
        if (node != vynDebugWidgetTreeView::kNotFound) FillTree(package, below, node, depth + 1);
    }
    (void)mFiles.reserve(mFiles.size() + files.size());
    for (const unsigned at : fileOrder) {
        const CFileName& file = files[at];
        if (mEntries >= kMaxEntries) {
            mCut = true;
            return;
        }
        ++mEntries;
        const unsigned index = mFiles.size();
        if (!mFiles.push_back(CFileId(path, file))) return;
        const unsigned node =
            tree.Add(file.GetFullName().c_str(), reinterpret_cast<void*>(std::uintptr_t(index)), parent);
        if (node != vynDebugWidgetTreeView::kNotFound)
            (void)tree.AddButton(node, "[Open]", dtl::bind_method<&CPakNavigator::OnOpen>(this));
    }
}

void CPakNavigator::OnOpen(void* user)
{
    const auto index = reinterpret_cast<std::uintptr_t>(user);
    if (!mOnOpen || index >= mFiles.size()) return;
    // The receiver may reset the browser: it gets its own copy of the id.
    const CFileId file = mFiles[static_cast<unsigned>(index)];
    const CWorkingFolderSwap swap(vyn::io::CFileSystem::GetInstance(),
                                  mPackage ? mPackage->GetWorkingFolder() : CPath());
    mOnOpen(file, TypeOf(file));
}

} // namespace qor
