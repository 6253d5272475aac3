#include "res/CQDFFactory.h"

#include "res/CResContext.h"
#include "res/util_io.h"

namespace qor::res {

namespace {

// What a loaded document costs, roughly: its tables, nodes and data area
// (texts are not counted) and its context's ids and file ids.
std::uint32_t EstimateSize(const CRes& res)
{
    const TResCounts counts = res.GetCounts();
    std::uint64_t bytes =
        8ull * counts.mNodeCount + 4ull * counts.mDataPtrCount + 4ull * counts.mStrPtrCount + counts.mDataSize;
    if (const CResContext* context = res.GetContext())
        bytes += 4ull * context->mIDHnd.size() + 12ull * context->mFileHnd.size();
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

} // namespace

CQDFFactory::CQDFFactory(vyn::io::CFileSystem* files) : CResFactory("CQDFFactory"), mFiles(files) {}

vyn::io::CFileSystem* QDFFileSystemOf(CResManager* manager)
{
    const CQDFFactory* factory = manager ? manager->FindFactory<CQDFFactory>() : nullptr;
    return factory ? factory->GetFileSystem() : nullptr;
}

bool CQDFFactory::LoadRaw(const CQDFDesc& desc, CRawRes& raw)
{
    // The descriptor resolved its name when it was made: open that.
    return desc.mFiles && LoadRes(*desc.mFiles, desc.mSource, raw);
}

bool CQDFFactory::Save(const TKey* key, CRes& res)
{
    if (!key) return false;
    const CQDFDesc& desc = key->second;
    const vyn::io::CFileId& target = desc.mPackaged ? desc.mId.mFile : desc.mId.mContainer;
    // The writer opens the file id in the letter case it was found under.
    resFileId file;
    file.SetFileId(target);
    return desc.mFiles && SaveRes(*desc.mFiles, file, res, eCompressionNone, true);
}

void CQDFFactory::DumpLoadedResources() const
{
    TLoadedTable table;
    GetLoadedResources(table);
}

void CQDFFactory::GetLoadedResources(TLoadedTable& out) const
{
    out.clear();
    for (const TEntry& entry : mEntries) {
        const vyn::io::CFileName& name = entry.first.second.mId.mFile.mFileName;
        // The extension as the file name splits it: a dot in a folder name
        // is not an extension.
        if (name.mExt.IsEmpty()) continue;
        // Extensions group without regard to letter case, as the loader
        // opens names.
        dtl::string key(".");
        for (const char* c = name.mExt.c_str(); *c; ++c) {
            const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
            key.append(&lower, 1);
        }
        dtl::pair<std::uint32_t, std::uint32_t>* counters = out.get_or_insert(key);
        if (!counters) continue;
        ++counters->first;
        if (const CRes* res = entry.second) counters->second += EstimateSize(*res);
    }
}

} // namespace qor::res
