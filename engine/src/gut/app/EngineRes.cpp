// The engine service's resource access: documents, file references,
// documents read past the packages, keyframe animations.
#include "gut/app/Engine.h"

#include "anm/api/CManager.h"
#include "anm/api/anmAPI.h"
#include "res/CQDFFactory.h"
#include "res/CQDFTextFactory.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"

namespace qor {

namespace {

// Opens `id` on the standard file system only and reads it with `read`.
template <class Reader>
res::CResRef ReadFromStdFS(vyn::io::CFileSystem* stack, const resFileId& id, res::CUnmanagedRes& res, Reader read)
{
    if (!stack || !stack->mStdFileSystem) return res::CResRef(&res);
    vyn::io::IStdFilesystem* plain = stack->mStdFileSystem;
    // Past the stack, a relative name is still placed under its working folder.
    vyn::io::CFileId file = id;
    file.mPath = stack->FullPath(file.mPath);
    vyn::IInputStream* stream = plain->OpenInputStream(file);
    if (stream) {
        read(stream, res);
        static_cast<void>(plain->CloseInputStream(stream)); // read already; nothing to lose
    }
    return res::CResRef(&res);
}

res::CResLock RootOf(const res::CResRef& ref) { return res::CResLock(static_cast<const res::CRes*>(ref.GetRes())); }

} // namespace

// ---- Resource access --------------------------------------------------------

res::CResRef CEngine::GetRes(const resFileId& id)
{
    res::CResIdQDF<res::CBinRes> loader(mResManager, id);
    return res::CResRef(loader.Load());
}

res::CResRef CEngine::GetTextRes(const resFileId& id)
{
    res::CResIdQDFText<res::CBinRes> loader(mResManager, id);
    return res::CResRef(loader.Load());
}

res::CResLock CEngine::GetAsRes(const res::CResLock& lock)
{
    if (lock.GetType() != res::eFileId) return lock;
    const res::CResRef ref = GetRes(lock.AsFile(resFileId()));
    return RootOf(ref);
}

res::CResRef CEngine::GetAsRes(const res::CResRef& ref) { return GetAsRes(res::CResLock(ref)); }

res::CResLock CEngine::GetAsTextRes(const res::CResLock& lock)
{
    if (lock.GetType() != res::eFileId) return lock;
    const res::CResRef ref = GetTextRes(lock.AsFile(resFileId()));
    return RootOf(ref);
}

res::CResRef CEngine::GetAsTextRes(const res::CResRef& ref) { return GetAsTextRes(res::CResLock(ref)); }

res::CResRef CEngine::GetResFromStdFS(const resFileId& id, res::CUnmanagedRes& res)
{
    return ReadFromStdFS(mFileSystem, id, res, [](vyn::IInputStream* stream, res::CUnmanagedRes& out) {
        // A document that does not load leaves `out` as it was: the caller
        // reads an empty resource, as for a missing file.
        (void)res::LoadRes(stream, out);
    });
}

res::CResRef CEngine::GetTextResFromStdFS(const resFileId& id, res::CUnmanagedRes& res)
{
    return ReadFromStdFS(mFileSystem, id, res, [](vyn::IInputStream* stream, res::CUnmanagedRes& out) {
        // A text that does not parse must not leave half a document behind.
        res::CUnmanagedRes parsed;
        if (res::CTextParser::Load(stream, parsed)) out = parsed;
    });
}

res::CResRef CEngine::GetAnim(const resFileId& id)
{
    return mAnimation && mAnimation->mManager ? mAnimation->mManager->GetAnim(id) : res::CResRef();
}

} // namespace qor
