#pragma once
// The binary document factory: loads binary resource documents by their
// descriptor (where the file system says the bytes lie) into resources of
// any class that the factory template accepts (CBinRes, and other modules'
// resource classes built from the same data).
//
// Loading a document, as every data loader does it:
//     CResIdQDF<CBinRes> id(manager, resFileId("characters/goalkeeper.chr"));
//     CResRef ref(id.Load());   // null when the file is missing or malformed
//     CResLock lock(ref);        // an empty lock answers every default

#include <cstdint>

#include "dtl/map.h"
#include "dtl/pair.h"
#include "dtl/string.h"
#include "res/CQDFDesc.h"
#include "res/CResFactory.h"

namespace qor::res {

class CQDFFactory : public CResFactory<CQDFFactory, CQDFDesc> {
public:
    // Extension key (".chr") to (documents, estimated bytes).
    using TLoadedTable = dtl::map<dtl::string, dtl::pair<std::uint32_t, std::uint32_t>>;

    // files: the stack documents are resolved on, read from and written to
    // (null: none can be); not owned, outlives the factory.
    explicit CQDFFactory(vyn::io::CFileSystem* files);

    vyn::io::CFileSystem* GetFileSystem() const { return mFiles; }

    // Opens what `desc` resolved when it was made (its lower-cased full
    // name, on the file system chosen then) and reads it into `raw`. False,
    // `raw` untouched, for an empty descriptor, a file that file system does
    // not hold, a file system unmounted since, or a document the loader
    // rejects.
    [[nodiscard]] bool LoadRaw(const CQDFDesc& desc, CRawRes& raw) override;

    // Writes `res` uncompressed as a binary document. A plain file is
    // written where it was read from. A packaged document is written under
    // its own name through the file-system stack (the package decides
    // whether it takes new content), never over the package itself. False
    // when the writer fails or `key` is null.
    [[nodiscard]] bool Save(const TKey* key, CRes& res);

    // Builds the table of loaded documents by extension and discards it.
    void DumpLoadedResources() const;
    // The same table, into `out` (cleared first): per extension of the
    // requested name, how many entries and their estimated size (8 bytes a
    // node, 4 a data or string pointer, the data area, 4 an id and 12 a
    // file id of the context). Names without an extension are not counted.
    void GetLoadedResources(TLoadedTable& out) const;

private:
    vyn::io::CFileSystem* mFiles = nullptr;
};

} // namespace qor::res
