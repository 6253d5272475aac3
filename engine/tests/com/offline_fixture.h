#pragma once
// The offline stores' tests: a temporary save folder, a pump that runs the
// query managers of a store and of its system, and a standard file system
// whose writes can be made to fail at their close, as a full disk or an
// interrupted write does.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com_test_system.h"

#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor::comtest {

class TTempFolder {
public:
    TTempFolder()
    {
        char pattern[] = "/tmp/qor_com_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        mPath = made ? made : "";
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const char* c_str() const { return mPath.c_str(); }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document of a file, for reading its keys.
inline res::CUnmanagedRes FileDocument(const std::string& path)
{
    const std::vector<char> bytes = FileBytes(path);
    res::CUnmanagedRes document;
    EXPECT_TRUE(res::LoadResFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<std::uint32_t>(bytes.size()), document))
        << path;
    return document;
}

// Forwards to the real standard file system, except that while `mFailWrites`
// is set a write goes to memory and its close reports failure: the file on
// disk is never touched. Counts the looks for a file (`mExistsAsked`).
class CFailingFiles : public vyn::io::IStdFilesystem {
public:
    CFailingFiles()
    {
        mFiles = vyn::io::CFileSystem::GetInstance();
        mReal = mFiles->mStdFileSystem;
        mFiles->mStdFileSystem = this;
    }
    ~CFailingFiles() override { mFiles->mStdFileSystem = mReal; }

    vyn::IInputStream* OpenInputStream(const vyn::io::CFileId& id) override { return mReal->OpenInputStream(id); }
    bool CloseInputStream(vyn::IInputStream* s) override { return mReal->CloseInputStream(s); }
    vyn::IOutputStream* OpenOutputStream(const vyn::io::CFileId& id, vyn::io::EOpenMode mode) override
    {
        if (!mFailWrites) return mReal->OpenOutputStream(id, mode);
        mScratch.push_back(std::make_unique<vyn::CDynamicMemOutputStream>());
        return mScratch.back().get();
    }
    bool CloseOutputStream(vyn::IOutputStream* s) override
    {
        for (auto& scratch : mScratch)
            if (scratch.get() == s) return false;
        return mReal->CloseOutputStream(s);
    }
    bool RemoveFile(const vyn::io::CFileId& id) override { return mReal->RemoveFile(id); }
    bool FileExists(const vyn::io::CFileId& id) override
    {
        ++mExistsAsked;
        return mReal->FileExists(id);
    }
    bool GetUniqueId(const vyn::io::CFileId& id, vyn::io::TFileUniqueId* out) override
    {
        return mReal->GetUniqueId(id, out);
    }
    bool GetFileMD5(const vyn::io::CFileId& id, vyn::THashValue<4>& out) override { return mReal->GetFileMD5(id, out); }
    bool GetFileModifiedTime(const vyn::io::CFileId& id, vyn::TDateTime& out) override
    {
        return mReal->GetFileModifiedTime(id, out);
    }
    bool GetFileSize(const vyn::io::CFileId& id, unsigned int& out) override { return mReal->GetFileSize(id, out); }
    bool EnumeratePath(const vyn::io::CPath& folder, dtl::vector<vyn::io::CFileName>& files,
                       dtl::vector<vyn::io::CPath>& folders) const override
    {
        return mReal->EnumeratePath(folder, files, folders);
    }
    vyn::io::CPath GetWorkingFolder() const override { return mReal->GetWorkingFolder(); }
    bool CreateFolder(const vyn::io::CPath& folder) override { return mReal->CreateFolder(folder); }
    bool DeleteFolder(const vyn::io::CPath& folder, bool recursive) override
    {
        return mReal->DeleteFolder(folder, recursive);
    }
    int GetDriveCount() override { return mReal->GetDriveCount(); }
    vyn::io::CPath GetDrivePath(int index) override { return mReal->GetDrivePath(index); }
    vyn::io::CFile* OpenFile(const vyn::io::CFileId& id, vyn::io::EOpenMode mode) override
    {
        return mReal->OpenFile(id, mode);
    }
    bool CloseFile(vyn::io::CFile* file) override { return mReal->CloseFile(file); }

    bool mFailWrites = false;
    int mExistsAsked = 0;

private:
    vyn::io::CFileSystem* mFiles = nullptr;
    vyn::io::IStdFilesystem* mReal = nullptr;
    std::vector<std::unique_ptr<vyn::CDynamicMemOutputStream>> mScratch;
};

} // namespace qor::comtest
