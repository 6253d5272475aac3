#pragma once
// The graphics root a fuzz target's scenes stand on, made once per process:
// a render API on the stand-in display and GL (NullGraphics.h), and a
// resource manager over a scratch folder that is the data's working folder
// and holds a shader ("unlit.shd", the game's) and a mesh ("quad.geo", a
// seed of the mesh target) for visuals to name.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "FuzzDoc.h"
#include "NullGraphics.h"
#include "dtl/type_id.h"
#include "gal/RenderAPI.h"
#include "gfx/root/CAPI.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/Notify.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace qorfuzz {

namespace gfxroot {

using namespace qor;

inline void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

// A file of the source tree; empty when it cannot be read (visuals that
// name the staged files are then refused, which a target survives as well).
inline std::vector<std::uint8_t> ReadSource(const char* relative)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* in = std::fopen((std::string(QOR_SOURCE_DIR "/") + relative).c_str(), "rb")) {
        std::uint8_t chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) != 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(in);
    }
    return bytes;
}

class CGfxRoot {
public:
    explicit CGfxRoot(const char* scratch)
    {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        if (!vyn::Init(nullptr)) return;
        if (!CPropDef::mHolder && !CPropHolder::StartGlobal()) return;
        qorfuzz::InstallNullGL();
        std::string name = std::string("/tmp/") + scratch + ".XXXXXX";
        if (!::mkdtemp(name.data())) return;
        mFolder = name + "/";
        Stage();
        mRender = vyn::mem::New<gal::CRenderAPI>(&mDisplay);
        if (!mRender || !mRender->IsValid() || !mManager.Init() ||
            !mManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                 vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance())) ||
            !vyn::io::CFileSystem::GetInstance()->Init(vyn::io::CPath(mFolder.c_str())))
            return;
        mApi = gfx::CAPI::Create(mRender, &mManager, qor::vyn::io::CFileSystem::GetInstance());
    }
    ~CGfxRoot()
    {
        mApi.reset();
        while (mManager.IsInitialized() && mManager.Garbage(-1) != 0) {}
        if (mManager.IsInitialized()) mManager.Done();
        vyn::mem::Delete(mRender);
        qorfuzz::RemoveScratchFolder(mFolder);
    }
    gfx::CAPI* Get() const { return mApi.get(); }
    // The working folder of the data, with its trailing slash.
    const std::string& Folder() const { return mFolder; }
    // Writes a resource document given as text into the folder as `name`
    // (binary, as the engine reads it). False when it does not read or
    // cannot be written.
    bool WriteDoc(const char* name, const std::string& text) const
    {
        res::CUnmanagedRes doc;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        return !mFolder.empty() && !text.empty() && res::CTextParser::Load(&in, doc) &&
               res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId((mFolder + name).c_str()), doc,
                            res::eCompressionNone, true);
    }

private:
    void Stage()
    {
        const std::vector<std::uint8_t> shader = ReadSource("data/pak/shaders/unlit.shd.txt");
        (void)WriteDoc("unlit.shd", std::string(shader.begin(), shader.end()));
        const std::vector<std::uint8_t> mesh = ReadSource("fuzz/corpus/geometryres/quads.bin");
        const std::vector<unsigned char> file = qorfuzz::WithDigest(mesh.data(), mesh.size());
        if (FILE* out = mesh.empty() ? nullptr : std::fopen((mFolder + "quad.geo").c_str(), "wb")) {
            (void)std::fwrite(file.data(), 1, file.size(), out);
            std::fclose(out);
        }
    }

    qorfuzz::CNullDisplay mDisplay;
    res::CResManager mManager;
    gal::CRenderAPI* mRender = nullptr;
    dtl::CRefPtr<gfx::CAPI> mApi;
    std::string mFolder;
};

} // namespace gfxroot

using gfxroot::CGfxRoot;

} // namespace qorfuzz
