#pragma once
// The application's initialisation, tried again at once when a pass fails
// (a device or a file that was busy), a bounded number of passes in all: a
// failure that persists (a configuration the engine refuses) ends the start
// instead of repeating it for ever.
namespace qorhockey {

inline constexpr int kInitPasses = 3;

// `app` answers Init() (the first call runs the first pass; every call says
// whether it is initialised) and runs one more pass on Initialize(). Runs
// passes until it is initialised, at most `passes` in all; true when it is.
template <class TApp> [[nodiscard]] bool InitialiseInPasses(TApp& app, int passes = kInitPasses)
{
    for (int pass = 1; !app.Init() && pass < passes; ++pass) app.Initialize();
    return app.Init();
}

} // namespace qorhockey
