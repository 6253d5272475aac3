// The engine service: what exists of it before the graphics and sound
// subsystems, and its resource access.
#include "gut/app/Engine.h"

#include "anm/api/CManager.h"
#include "gut/app/GameApp.h"
#include "res/CQDFFactory.h"
#include "res/CQDFTextFactory.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"

namespace qor {

namespace {

// `id`'s file id with a relative folder placed under the stack's working
// folder, as the stack itself resolves relative ids.
vyn::io::CFileId StdFileId(const resFileId& id, const vyn::io::CFileSystem& stack)
{
    vyn::io::CFileId file = id;
    if (file.mPath.IsRelative() && !stack.GetWorkingFolder().IsEmpty()) {
        vyn::io::CPath full = stack.GetWorkingFolder();
        full.Compose(file.mPath);
        file.mPath = full;
    }
    return file;
}

// Opens `id` on the standard file system only and reads it with `read`.
template <class Reader>
res::CResRef ReadFromStdFS(const resFileId& id, res::CUnmanagedRes& res, Reader read)
{
    vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
    if (!stack || !stack->mStdFileSystem)
        return res::CResRef(&res);
    vyn::io::IStdFilesystem* plain = stack->mStdFileSystem;
    vyn::IInputStream* stream = plain->OpenInputStream(StdFileId(id, *stack));
    if (stream) {
        read(stream, res);
        plain->CloseInputStream(stream);
    }
    return res::CResRef(&res);
}

res::CResLock RootOf(const res::CResRef& ref) { return res::CResLock(static_cast<const res::CRes*>(ref.GetRes())); }

} // namespace

CEngine::~CEngine() { End(); }

CEngine* CEngine::GetService() { return CGameApp::mInstance ? CGameApp::mInstance->mEngine : nullptr; }

bool CEngine::Init(vyn::time::CScheduler* scheduler, res::CResManager* resManager, const res::CResLock& config)
{
    if (!scheduler || !resManager) {
        End();
        return false;
    }
    mScheduler = scheduler;
    mResManager = resManager;
    mConfig = config;
    return true;
}

void CEngine::End()
{
    mConfig.Reset();
    mResolutions.clear();
    mScheduler = nullptr;
    mResManager = nullptr;
}

bool CEngine::OnKeyboardEvent(const vyn::input::TKeyboardEvent&) { return false; }

bool CEngine::OnMouseEvent(const vyn::input::TMouseEvent&) { return false; }

void CEngine::SetResolution(int width, int height, bool)
{
    mResolution.mWidth = width;
    mResolution.mHeight = height;
}

void CEngine::PushResolution() { mResolutions.push_back(mResolution); }

void CEngine::PopResolution()
{
    if (mResolutions.size() == 0)
        return;
    mResolution = mResolutions[mResolutions.size() - 1];
    mResolutions.pop_back();
}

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
    if (lock.GetType() != res::eFileId)
        return lock;
    const res::CResRef ref = GetRes(lock.AsFile(resFileId()));
    return RootOf(ref);
}

res::CResRef CEngine::GetAsRes(const res::CResRef& ref) { return GetAsRes(res::CResLock(ref)); }

res::CResLock CEngine::GetAsTextRes(const res::CResLock& lock)
{
    if (lock.GetType() != res::eFileId)
        return lock;
    const res::CResRef ref = GetTextRes(lock.AsFile(resFileId()));
    return RootOf(ref);
}

res::CResRef CEngine::GetAsTextRes(const res::CResRef& ref) { return GetAsTextRes(res::CResLock(ref)); }

res::CResRef CEngine::GetResFromStdFS(const resFileId& id, res::CUnmanagedRes& res)
{
    return ReadFromStdFS(id, res, [](vyn::IInputStream* stream, res::CUnmanagedRes& out) {
        res::LoadRes(stream, out);
    });
}

res::CResRef CEngine::GetTextResFromStdFS(const resFileId& id, res::CUnmanagedRes& res)
{
    return ReadFromStdFS(id, res, [](vyn::IInputStream* stream, res::CUnmanagedRes& out) {
        // A text that does not parse must not leave half a document behind.
        res::CUnmanagedRes parsed;
        if (res::CTextParser::Load(stream, parsed))
            out = parsed;
    });
}

res::CResRef CEngine::GetAnim(const resFileId& id) { return anmManager::GetAnim(id); }

} // namespace qor
