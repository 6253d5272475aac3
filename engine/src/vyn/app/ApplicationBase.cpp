// The application base: start, frame and end of the smallest application.
#include "vyn/app/ApplicationBase.h"

#include "numeric/init.h"
#include "sal/platform/MainParams.h"
#include "sal/event/SysEvents.h"
#include "vyn/dbg/DebugMgr.h"
#include "vyn/input/Input.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/Path.h"
#include "vyn/time/clock.h"
#include "vyn/vyn.h"

namespace qor::vyn {

namespace {
const char* sCommandLine = nullptr;
} // namespace

CApplicationBase::~CApplicationBase() { mParams.End(); }

const char* CApplicationBase::GetApplicationName() const { return "Qor_Application"; }

const char* CApplicationBase::GetCommandLine() { return sCommandLine ? sCommandLine : ""; }

void CApplicationBase::SetCommandLine(const char* text) { sCommandLine = text; }

bool CApplicationBase::Init()
{
    int count = 0;
    char** vars = nullptr;
    sal::app::GetMainParams(&count, &vars);
    // A process whose arguments cannot be read runs with none.
    static_cast<void>(mParams.Init(count, vars));

    if (!vyn::Init(this)) {
        AddLoggers();
        return false;
    }
    // The one place the process's file-system stack is reached: from here
    // on it is handed to whoever reads files.
    mFileSystem = io::CFileSystem::GetInstance();
    const bool filesUp = mFileSystem && mFileSystem->Init(io::CPath(GetDataPath(), true));
    // Log sinks come up even when the file system did not, so the failure
    // can be reported somewhere.
    AddLoggers();
    if (!filesUp) return false;
    // A repeated pass (the game application retries its start-up) finds the
    // scheduler already running and keeps it with its processes.
    if (!mScheduler.IsInitialized() && !mScheduler.Init()) return false;
    return numeric::init_tables();
}

bool CApplicationBase::Update()
{
    if (mExitRequested) {
        // The runtime stands still only once the remote debugging tools'
        // connections have closed in order: until then its tasks keep the
        // network running (the scheduler and input stay still).
        dbg::CDebugMgr* debug = dbg::CDebugMgr::s_pDefaultInstance;
        if (debug && debug->CloseForExit()) vyn::Update();
        return false;
    }
    vyn::Update();
    // One clock reading for the frame: the input gathered and every process
    // of the scheduler's pass go by the same time.
    const auto now = static_cast<unsigned int>(time::GetCurrentMili());
    input::GatherPendingEvents(now, GetDisplay(), GetReferenceResolution());
    mScheduler.Update(now);
    return true;
}

void CApplicationBase::End()
{
    sal::FlushEvents(true);
    mScheduler.End();
    RemoveLoggers();
    io::CFileSystem::End();
    mFileSystem = nullptr;
    mParams.End();
    vyn::End();
}

} // namespace qor::vyn
