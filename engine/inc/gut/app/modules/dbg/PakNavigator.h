#pragma once
// The package browser: the folders and files of a package file system as a
// "Pak Navigator" tree view on the debug desktop, each level's folders first
// (each expanded before the next), then its files, each file with an
// "[Open]" button. Opening a file hands its id and a type decided from its
// extension to the owner's receiver, while the file system's working folder
// is the package's.
//
// A package's folder lists come from its header, which may be damaged or
// hostile (a folder naming itself or its parent would loop): the walk stops
// at kMaxDepth levels and kMaxEntries nodes, and a cut listing says so in the
// log and in a last node of the tree.
//
// Owned by its creator (the graphics debug module); main thread only.
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/io/FileId.h"

namespace qor::vyn::io {
class IFileSystem;
}

namespace qor {

class CPakNavigator {
public:
    enum EFileType { eGroupFile = 0, eAnimFile = 1, eOtherFile = 2 };
    using TOnOpen = dtl::delegate<void(const vyn::io::CFileId&, EFileType)>;

    static constexpr unsigned kMaxDepth = 32;
    static constexpr unsigned kMaxEntries = 20000;
    static constexpr const char* kCutNode = "(listing cut: too deep or too many entries)";

    CPakNavigator() = default;
    ~CPakNavigator();
    CPakNavigator(const CPakNavigator&) = delete;
    CPakNavigator& operator=(const CPakNavigator&) = delete;

    // Closes the open window, opens a new one and lists the whole package
    // (null: an empty window). The receiver is kept.
    void ResetTree(vyn::io::IFileSystem* package);
    // Lists the folder `path` of the package under the node `parent`, and
    // its subfolders below it, `depth` levels down from the top.
    void FillTree(vyn::io::IFileSystem* package, const vyn::io::CPath& path, unsigned parent, unsigned depth = 0);
    // The "[Open]" button: `user` is the file's index in the list. Nothing
    // without a receiver or for an index past the list.
    void OnOpen(void* user);

    // The type of a file by its extension, without letter case.
    static EFileType TypeOf(const vyn::io::CFileId& file);

    void SetOnOpen(const TOnOpen& onOpen) { mOnOpen = onOpen; }
    const vynDebugWidget& GetWindow() const { return mWindow; }
    unsigned GetFileCount() const { return mFiles.size(); }
    const vyn::io::CFileId& GetFile(unsigned i) const { return mFiles[i]; }
    // Whether the last listing was cut short.
    bool IsCut() const { return mCut; }

private:
    void CloseWindow();

    vynDebugWidget mWindow;
    TOnOpen mOnOpen;
    dtl::svector<vyn::io::CFileId> mFiles;
    vyn::io::IFileSystem* mPackage = nullptr; // not owned
    unsigned mEntries = 0;
    bool mCut = false;
};

} // namespace qor
