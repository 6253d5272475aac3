// The game application: start-up from a configuration document, the service
// registry, the second application, and shut-down.
#include "app_fixture.h"

#include "gut/app/Engine.h"
#include "gut/app/DbuildService.h"
#include "res/CResManager.h"
#include "sal/platform/MainParams.h"

namespace qor::apptest {
namespace {

// Runs whole game applications through start-up, service lookup, frames and shut-down, and checks
// what each leaves visible from outside. A case writes the configuration it needs through the
// fixture, gets an application from Start, then reads its name, configuration, services or
// resource manager back. The two service classes give the registry something to find by type and
// by name, and the first can also count its destructions. Cases that run several applications in
// turn call End on each one, since an application started while another runs does not become the
// running one.
class CNamedService : public CAppService<CNamedService> {
public:
    explicit CNamedService(const char* name, int* destroyed = nullptr) : mName(name), mDestroyed(destroyed) {}
    ~CNamedService() override
    {
        // The counter is optional: services made without one pass null and go uncounted.
        if (mDestroyed) ++*mDestroyed;
    }
    HStrNS GetName() const override { return mName; }
    HStrNS mName;
    // Not owned. The int must outlive the service, which may be destroyed as late as the
    // application's End.
    int* mDestroyed;
};

// A second service class, so that a lookup by type has to tell two types apart.
class COtherService : public CAppService<COtherService> {
public:
    HStrNS GetName() const override { return HStrNS("Other"); }
};

using GameApp = CAppFixture;

TEST_F(GameApp, EmptyDocumentStartsWithEveryDefault)
{
    WriteText("app.cfg", "{ }");
    CGameApp* app = Start("app.cfg");
    ASSERT_TRUE(app->IsTheApplication());
    EXPECT_TRUE(app->Init());
    // Empty braces still parse to a document. This is what separates the case from a missing or
    // unparsable file, where the same defaults apply but the configuration is empty.
    EXPECT_FALSE(app->GetConfig().IsEmpty());
    EXPECT_STREQ(app->GetApplicationName(), "Qor_Application");
    EXPECT_EQ(app->GetPakFS(), nullptr);
    EXPECT_TRUE(app->GetPakFile().IsEmpty());
    EXPECT_NE(app->GetEngine(), nullptr);
    // Asking twice must give the same engine, not a new one per call.
    EXPECT_EQ(app->GetEngine(), app->GetEngine());
    EXPECT_NE(app->GetModuleManager(), nullptr);
    EXPECT_NE(app->GetGuiSystem(), nullptr);
    EXPECT_NE(app->GetServiceFromName(HStrNS("DbgCommands")), nullptr);
    EXPECT_NE(app->GetServiceFromName(HStrNS("CGfxDbgCommands")), nullptr);
    // Without a data build nothing is built, so the service is left out.
    EXPECT_EQ(app->GetServiceFromName(HStrNS("DbuildService")), nullptr);
    // The three document factories, each once.
    ASSERT_NE(app->GetResManager(), nullptr);
    EXPECT_EQ(app->GetResManager()->GetFactoryCount(), 3u);
}

TEST_F(GameApp, MissingConfigurationIsNoFailure)
{
    // Two ways to have no configuration: a name without a file, and no name at all. The cast gives
    // both list elements the type const char*, without which the list's type could not be deduced.
    for (const char* config : {"absent.cfg", static_cast<const char*>(nullptr)}) {
        CGameApp* app = Start(config);
        EXPECT_TRUE(app->Init()) << (config ? config : "none");
        EXPECT_TRUE(app->GetConfig().IsEmpty());
        EXPECT_STREQ(app->GetApplicationName(), "Qor_Application");
        // Ends the application within the pass. Otherwise the next Start would make a second
        // application, whose Init returns false.
        app->End();
        EXPECT_FALSE(CGameApp::HasApplication());
    }
}

TEST_F(GameApp, UnparsableConfigurationGivesDefaults)
{
    // The value and the closing brace are missing, so nothing of the half-read document may be
    // kept.
    WriteText("bad.cfg", "{ .AppName ");
    CGameApp* app = Start("bad.cfg");
    EXPECT_TRUE(app->Init());
    EXPECT_TRUE(app->GetConfig().IsEmpty());
    EXPECT_STREQ(app->GetApplicationName(), "Qor_Application");
}

TEST_F(GameApp, NameComesFromTheConfiguration)
{
    WriteText("app.cfg", "{ .AppName \"Rink Rush\" }");
    CGameApp* app = Start("app.cfg");
    // Init has not been called here: the name is already known once Start returns.
    EXPECT_STREQ(app->GetApplicationName(), "Rink Rush");
}

TEST_F(GameApp, ServicesAreFoundByTypeAndByName)
{
    CGameApp* app = Start(nullptr);
    // The application registers services of its own, so counts and positions below are measured
    // from this number.
    const unsigned int before = app->GetServiceCount();
    auto* first = vyn::mem::New<CNamedService>("FirstOne");
    auto* second = vyn::mem::New<CNamedService>("Second");
    auto* other = vyn::mem::New<COtherService>();
    app->RegisterService(nullptr);
    EXPECT_EQ(app->GetServiceCount(), before);
    app->RegisterService(first);
    app->RegisterService(second);
    app->RegisterService(other);
    // Both named services have this type; the one registered first answers.
    EXPECT_EQ(app->GetServiceFromType(CNamedService::GetClassType()), first);
    EXPECT_EQ(app->GetService<COtherService>(), other);
    // Names are matched without regard to case.
    EXPECT_EQ(app->GetServiceFromName(HStrNS("firstONE")), first);
    EXPECT_EQ(app->GetServiceFromName(HStrNS("SECOND")), second);
    EXPECT_EQ(app->GetServiceFromName(HStrNS("Third")), nullptr);
    EXPECT_EQ(app->GetServiceFromType(dtl::TypeId<int>()), nullptr);

    // The position counts from 0: first sits at before, second at before + 1 and other at before +
    // 2.
    EXPECT_EQ(app->FindService(second), static_cast<int>(before) + 1);
    app->UnregisterService(first);
    // A service that is not registered is reported as the count, one past the last position. The
    // others keep their order and close the gap, so second moves from before + 1 down to before.
    EXPECT_EQ(app->FindService(first), static_cast<int>(app->GetServiceCount()));
    EXPECT_EQ(app->FindService(second), static_cast<int>(before));
    // With the first one gone the next of its type answers.
    EXPECT_EQ(app->GetServiceFromType(CNamedService::GetClassType()), second);
    // Removing it again is harmless. Unregistering does not destroy the service, so the test
    // deletes it, while second and other stay with the registry.
    app->UnregisterService(first);
    vyn::mem::Delete(first);
}

TEST_F(GameApp, RegisteredServicesAreDestroyedWithTheApplication)
{
    int destroyed = 0;
    CGameApp* app = Start(nullptr);
    app->RegisterService(vyn::mem::New<CNamedService>("A", &destroyed));
    app->RegisterService(vyn::mem::New<CNamedService>("B", &destroyed));
    // Ended by hand so that the count can be read afterwards, while the int both services point to
    // is still alive.
    app->End();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(GameApp, EndCallsTheExitHandlerFirst)
{
    struct THandler {
        void OnExit(CGameApp* app)
        {
            mSeen = app;
            // Asked during the callback, because after End there is no application left to ask.
            mWasInstance = app->IsTheApplication();
        }
        CGameApp* mSeen = nullptr;
        bool mWasInstance = false;
    } handler;
    CGameApp* app = Start(nullptr);
    // The callback points at the local handler, which therefore has to live until End returns.
    app->SetExitCallback(CGameApp::TExitCallback(&handler, &THandler::OnExit));
    app->End();
    EXPECT_EQ(handler.mSeen, app);
    EXPECT_TRUE(handler.mWasInstance);
    EXPECT_FALSE(CGameApp::HasApplication());
}

TEST_F(GameApp, SecondApplicationNeitherStartsNorStopsAnything)
{
    // A file to look up later: it can be found only if the second application's End left the file
    // system running.
    WriteText("probe.txt", "x");
    CGameApp* app = Start(nullptr);
    CGameApp* second = Start(nullptr);
    EXPECT_TRUE(app->IsTheApplication());
    EXPECT_FALSE(second->IsTheApplication());
    EXPECT_FALSE(second->Init());
    EXPECT_EQ(second->GetResManager(), nullptr);
    second->End();
    // The running application keeps its runtime and file system.
    EXPECT_TRUE(app->IsTheApplication());
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->FileExists(vyn::io::CFileId("probe.txt")));
    EXPECT_TRUE(app->Update());
}

TEST_F(GameApp, RepeatedPassKeepsOneOfEverything)
{
    WriteText("app.cfg", "{ }");
    CGameApp* app = Start("app.cfg");
    const unsigned int services = app->GetServiceCount();
    res::CResManager* manager = app->GetResManager();
    // Goes through start-up again. Anything registered twice would show as a higher service count,
    // another manager or more than three factories.
    app->Initialize();
    EXPECT_TRUE(app->Init());
    EXPECT_EQ(app->GetServiceCount(), services);
    EXPECT_EQ(app->GetResManager(), manager);
    EXPECT_EQ(manager->GetFactoryCount(), 3u);
}

TEST_F(GameApp, ExitRequestStopsTheFrame)
{
    CGameApp* app = Start(nullptr);
    EXPECT_TRUE(app->Update());
    const unsigned int before = app->GetScheduler().GetLastUpdateTime();
    app->RequestExit();
    EXPECT_FALSE(app->Update());
    // The refused frame must not have moved the scheduler's time either.
    EXPECT_EQ(app->GetScheduler().GetLastUpdateTime(), before);
    EXPECT_STREQ(vyn::CApplicationBase::GetCommandLine(), "");
}

// The configuration named by the "cfg" start-up parameter is read only from
// below the data folder.
TEST_F(GameApp, ConfigParameterStaysInTheDataFolder)
{
    // Holds a real configuration, so a path that reached it would show as the name FromOutside and
    // not just as a failed read.
    CTempFolder outside;
    CTempFolder::Write(outside / "evil.cfg", "{ .AppName \"FromOutside\" }");
    WriteText("app.cfg", "{ .AppName \"FromDefault\" }");
    WriteText("sub/other.cfg", "{ .AppName \"FromParameter\" }");
    struct TCase {
        std::string cfg;
        const char* name;
    };
    // The name tells which file was read. In "sub/../../evil.cfg" the first ".." only undoes
    // "sub"; the second leaves the data folder.
    const TCase cases[] = {
        {"sub/other.cfg", "FromParameter"},
        {outside / "evil.cfg", "FromDefault"},
        {"../" + Sibling(outside) + "evil.cfg", "FromDefault"},
        {"sub/../../evil.cfg", "FromDefault"},
        // Too long for the parameter's buffer: the default stays.
        {std::string(600, 'a') + ".cfg", "FromDefault"},
    };
    for (const TCase& c : cases) {
        // The arguments are plain char*, so they need writable strings. These live for one pass,
        // and the parameters are cleared before they go.
        std::string prog = "prog", flag = "-cfg", value = c.cfg;
        char* argv[] = {prog.data(), flag.data(), value.data(), nullptr};
        sal::app::SetMainParams(3, argv);
        CGameApp* app = Start("app.cfg");
        EXPECT_STREQ(app->GetApplicationName(), c.name) << c.cfg;
        app->End();
        sal::app::SetMainParams(0, nullptr);
    }
}

TEST_F(GameApp, DataBuildServiceIsRegisteredWhenALibraryIsNamed)
{
    WriteText("app.cfg", "{ .DBuild { .cfg @\"build/dbuild.cfg\" .buildset Phone .dll @\"/usr/lib/evil.so\" } }");
    CGameApp* app = Start("app.cfg");
    ASSERT_TRUE(app->Init());
    auto* build = app->GetService<CDbuildService>();
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build, app->GetServiceFromName(HStrNS("dbuildservice")));
    EXPECT_TRUE(build->HasLibrary());
    // Naming a library is enough to register the service, but not to build with it.
    EXPECT_FALSE(build->BuildAll()) << "the library is never loaded, so nothing builds";
    EXPECT_EQ(build->GetBuildSet(), HStrNS("phone"));
}

} // namespace
} // namespace qor::apptest
