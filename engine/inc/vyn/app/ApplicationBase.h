#pragma once
// The engine's smallest complete application: it owns the scheduler on which
// every periodic process of the engine runs and the command-line parameters,
// and starts and stops the runtime core, the file system and the scheduler in
// a fixed order. The game application (gut/app/GameApp.h) derives from it.
//
//   Init:   parameters from the platform, runtime core (vyn/vyn.h), file
//           system on GetDataPath(), AddLoggers(), scheduler, numeric tables.
//   Update: once an exit was requested, only the runtime tasks, and only
//           while the remote debugging tools' connections are closing;
//           else runtime tasks, input hand-over with the clock in
//           milliseconds, one scheduler pass.
//   End:    system events dropped, scheduler ended, RemoveLoggers(), file
//           system destroyed, parameters ended, runtime core stopped.
//
// Main thread only.
#include "vyn/app/AppParams.h"
#include "vyn/app/IApplication.h"
#include "vyn/time/CScheduler.h"

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor::vyn {

class CApplicationBase : public app::IApplication {
public:
    // Exit flag false, scheduler constructed, parameters not initialised.
    CApplicationBase() = default;
    // Ends the parameters and destroys the scheduler; does not call End.
    ~CApplicationBase() override;
    CApplicationBase(const CApplicationBase&) = delete;
    CApplicationBase& operator=(const CApplicationBase&) = delete;

    // False when the runtime core, the file system or the scheduler cannot
    // start, or the numeric tables cannot be filled. A failure neither logs
    // nor undoes the steps before it.
    bool Init() override;
    // False, doing nothing, once RequestExit was called; true otherwise.
    bool Update() override;
    void End() override;
    // "Qor_Application".
    const char* GetApplicationName() const override;

    // From now on Update answers false and the frame stands still (once
    // the remote debugging tools' connections have closed).
    virtual void RequestExit() { mExitRequested = true; }
    // The folder the file system starts in; a derived application answers it.
    virtual const char* GetDataPath() const = 0;
    // Hooks for a derived application's log sinks; empty here.
    virtual void AddLoggers() {}
    virtual void RemoveLoggers() {}

    // The process-wide command-line text when one was set, else "".
    static const char* GetCommandLine();
    // Sets that text (null: none). Nothing in the program sets it.
    static void SetCommandLine(const char* text);
    void LogMemoryData(unsigned int) {}

    bool IsExitRequested() const { return mExitRequested; }
    time::CScheduler& GetScheduler() { return mScheduler; }
    // The file-system stack Init started on the data folder; null before.
    // The application hands it to the parts that read files.
    io::CFileSystem* GetFileSystem() const { return mFileSystem; }
    const CAppParams& GetAppParams() const { return mParams; }

protected:
    bool mExitRequested = false;

private:
    // Reached through GetScheduler. Made before and destroyed after the
    // parameters, as declared.
    time::CScheduler mScheduler;

protected:
    CAppParams mParams;
    io::CFileSystem* mFileSystem = nullptr; // the process's stack, not owned
};

} // namespace qor::vyn
