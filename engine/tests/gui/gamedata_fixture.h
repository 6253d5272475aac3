#pragma once
// What the game-data tests share: documents written in the text notation,
// language tables written to a folder of their own, a resource manager with
// the binary document factory to load them, and a clock driven by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BinDoc.h"
#include "dtl/type_id.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

namespace qor::guitest {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A document parsed from text; Root() locks its root.
class CTextDoc {
public:
    explicit CTextDoc(const char* text)
    {
        vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        mLoaded = res::CTextParser::Load(&in, mDoc);
        EXPECT_TRUE(mLoaded) << text;
    }
    res::CResLock Root() const { return mLoaded ? res::CResLock(&mDoc) : res::CResLock(); }

private:
    ::qortest::CBinDoc mDoc;
    bool mLoaded = false;
};

// A folder under the system's temporary folder, removed with its files.
class CTempFolder {
public:
    CTempFolder()
    {
        char name[] = "/tmp/qor_gdata_XXXXXX";
        const char* made = ::mkdtemp(name);
        EXPECT_NE(made, nullptr);
        mPath = made ? made : "";
    }
    ~CTempFolder()
    {
        const std::string cmd = "rm -rf '" + mPath + "'";
        (void)std::system(cmd.c_str());
    }
    std::string File(const char* name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

using TEntries = std::vector<std::pair<const char*, const char*>>;

// Writes a language table { keys [...] offsets [...] data <bytes> } holding
// `entries` to `path`; the texts lie in "data" in order.
inline bool WriteLanguageTable(const std::string& path, const TEntries& entries)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    res::EditResRef keys = root.AddPair(HStrNS("keys"), res::Array()).mVal;
    res::EditResRef offsets = root.AddPair(HStrNS("offsets"), res::Array()).mVal;
    std::vector<char> data;
    for (const auto& [key, text] : entries) {
        if (!keys.Add(HStrNS(key)) || !offsets.Add(static_cast<unsigned>(data.size()))) return false;
        data.insert(data.end(), text, text + std::strlen(text) + 1);
    }
    if (data.empty()) data.push_back(0);
    if (!root.AddPair(HStrNS("data"), res::BinArray(data.data(), 1, static_cast<std::uint32_t>(data.size()))))
        return false;
    res::CUnmanagedRes binary;
    return doc.Binarize(binary) && res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()),
                                                binary, res::eCompressionNone, false);
}

// A resource manager that loads binary documents.
class CDocManager {
public:
    CDocManager()
    {
        EXPECT_TRUE(mManager.Init());
        EXPECT_NE(mManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                      vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
    }
    ~CDocManager() { mManager.Done(); }
    res::CResManager* Get() { return &mManager; }

private:
    res::CResManager mManager;
};

// A clock that starts at 1 s and moves only when told.
class CHandClock {
public:
    CHandClock() : mSource(1000000000ull), mScope(mSource) {}
    void Advance(unsigned ms) { mSource.AdvanceMili(ms); }
    // The engine clock's reading: the frame time a test hands the GUI.
    std::uint32_t Now() const { return static_cast<std::uint32_t>(vyn::time::GetCurrentMili()); }

private:
    vyn::time::CManualTimeSource mSource;
    vyn::time::CScopedTimeSource mScope;
};

} // namespace qor::guitest
