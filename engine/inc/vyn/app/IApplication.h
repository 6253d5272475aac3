#pragma once
// The interface the platform shell drives: Init once, Update once per display
// frame, End at shut-down.

namespace qor::sal {
class CReferenceResolution;
class IDisplay;
} // namespace qor::sal

namespace qor::vyn::app {

class IApplication {
public:
    virtual ~IApplication() = default;

    // Starts the application; true when it can run frames.
    [[nodiscard]] virtual bool Init() = 0;
    // Runs one frame; false when the application no longer runs frames.
    [[nodiscard]] virtual bool Update() = 0;
    // Shuts down. The game application also destroys and frees itself here,
    // so the shell must not touch the object afterwards.
    virtual void End() = 0;
    // The application's name; the text lives as long as the application.
    virtual const char* GetApplicationName() const = 0;
    // The display the application draws on, for the shell that shows and
    // reads its frames; null without one (the default).
    virtual sal::IDisplay* GetDisplay() const { return nullptr; }
    // The reference resolution of that display: what touches are scaled to
    // and the text field is placed in; null without one (the default).
    virtual const sal::CReferenceResolution* GetReferenceResolution() const { return nullptr; }
    // Size change notice; nothing by default.
    virtual void Resize(int width, int height)
    {
        (void)width;
        (void)height;
    }

    // Supplied by the game: builds the application from the process
    // arguments (null when it cannot), and chooses two start-up flags before
    // the system layer starts.
    [[nodiscard]] static IApplication* Create(int argc, char** argv);
    static void GetParams(bool& defaultLogger, bool& defaultProfiler);
};

} // namespace qor::vyn::app
