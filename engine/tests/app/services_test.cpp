// The application services: settings, translation and format providers, the
// data-build service and its inspector actions, and the animation
// state-machine service.
#include "app_fixture.h"
#include "vyn/dbg/DebugServices.h"

#include "gui/game/GameDataQuery.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/DbuildService.h"
#include "gut/app/Engine.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/app/services/StateMachineSrv.h"
#include "vyn/bindings/Expose.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/writer/CTextWriter.h"

namespace qor::apptest {
namespace {

using Services = CAppFixture;

TEST_F(Services, ProvidersJoinTheGameDataManagerAndTheRegistry)
{
    CGameApp* app = Start(nullptr);
    gui::CGameDataManager* data = app->GetGameDataManager();
    ASSERT_NE(data, nullptr);
    // The three are made on the heap and handed to the application, and this test does not delete
    // them. The test further down that deletes its service unregisters it first.
    auto* settings = vyn::mem::New<CSettings>(data, HStrNS("Option"));
    auto* translate = vyn::mem::New<CTranslate>(data);
    auto* format = vyn::mem::New<CFormat>(data);
    app->RegisterService(settings);
    app->RegisterService(translate);
    app->RegisterService(format);

    // The settings are found under the id given to the constructor, the other two under fixed
    // names, and letter case does not matter. The casts give the base type that FindProvider
    // returns.
    EXPECT_EQ(data->FindProvider(HStrNS("option")), static_cast<gui::IGameDataProvider*>(settings));
    EXPECT_EQ(data->FindProvider(HStrNS("translate")), static_cast<gui::IGameDataProvider*>(translate));
    EXPECT_EQ(data->FindProvider(HStrNS("format")), static_cast<gui::IGameDataProvider*>(format));
    EXPECT_EQ(format->GetGameDataManager(), data);
    EXPECT_EQ(translate->GetDataManager(), data);
    // The services are the real providers: what game code writes, a query reads.
    settings->SetTReal(HStrNS("volume"), 0.5f);
    // Filled in by hand, so the read goes from the query straight to the provider. 0.5 is exact in
    // binary, which allows a plain comparison.
    gui::CGameDataQuery query;
    query.mProvider = settings;
    query.mKey = HStrNS("volume");
    EXPECT_EQ(query.QueryTReal(), 0.5f);

    EXPECT_EQ(app->GetServiceFromName(HStrNS("CTranslate")), translate);
    // As a service the object goes by its class name, and as a data provider by "Option". These
    // are two separate lookups.
    EXPECT_EQ(app->GetServiceFromName(HStrNS("csettings")), settings);
    EXPECT_EQ(app->GetService<CFormat>(), format);
    EXPECT_EQ(app->GetServiceFromName(HStrNS("CFormat")), format);
    EXPECT_NE(CSettings::GetClassType(), CTranslate::GetClassType());
}

TEST_F(Services, NullManagerLeavesTheProvidersOut)
{
    // With no manager to join, the providers can live on the stack. The settings still keep the id
    // they were given.
    CSettings settings(nullptr, HStrNS("Option"));
    CFormat format(nullptr);
    EXPECT_EQ(format.GetGameDataManager(), nullptr);
    EXPECT_EQ(settings.GetId(), HStrNS("Option"));
}

TEST_F(Services, DumpSettingsCommandIsRegisteredForTheSettingsLifetime)
{
    const HStrNS name("DumpSettings");
    // Must be up before the settings are made, because their constructor registers the command,
    // and must outlast them, because their destructor takes it out again.
    vyn::dbg::CDebugServices debug;
    ASSERT_EQ(debug.Init(nullptr), 1);
    {
        CSettings settings(nullptr, HStrNS("Option"));
        // The command object is the settings object itself, seen through its command base.
        ASSERT_EQ(vynDebugCommand_Find(name), static_cast<vyn::dbg::IDbgCommand*>(&settings));

        vyn::CTextWriter out;
        EXPECT_TRUE(out.Init());
        // Nothing has been set yet, and the writer stays empty.
        settings.CommandExecute(name, res::CResLock(), &out);
        EXPECT_EQ(out.GetLineCount(), 0);
        // Help for another command's name writes nothing, so the count is still 0. For its own
        // name it adds two lines, a title and a description that starts with a tab.
        settings.CommandHelp(HStrNS("Other"), &out);
        EXPECT_EQ(out.GetLineCount(), 0);
        settings.CommandHelp(name, &out);
        ASSERT_EQ(out.GetLineCount(), 2);
        EXPECT_STREQ(out.GetLine(0).mText, "DumpSettings");
        EXPECT_EQ(out.GetLine(0).mType, vyn::CTextWriter::TLineInfo::eTittle);
        EXPECT_STREQ(out.GetLine(1).mText, "\tHace un log los settings actuales");
        // A null writer must be accepted, even for the name that does have help.
        settings.CommandHelp(name, nullptr);
    }
    EXPECT_EQ(vynDebugCommand_Find(name), nullptr);
}

// Actions run through the bindings registry, as the inspector runs them.
bool Act(CDbuildService& service, const char* action)
{
    // False comes back both when an action fails and when there is no such action, so a false
    // result alone does not tell the two apart.
    return vyn::DoAction(CDbuildService::GetClassType(), CPropTable(), &service, HStrNS(action));
}

TEST_F(Services, DataBuildWithoutSectionBuildsNothing)
{
    CGameApp* app = Start(nullptr);
    // Started without a configuration, the application has no "DBuild" section, and the service is
    // made from an empty lock.
    CDbuildService service(app->GetConfig()(HStrNS("DBuild")));
    EXPECT_FALSE(service.BuildAll());
    EXPECT_FALSE(service.HasLibrary());
    EXPECT_TRUE(service.GetConfigFile().IsEmpty());
    // Nothing was built or loaded, and the inspector is told so.
    EXPECT_FALSE(Act(service, "Build All"));
    EXPECT_FALSE(Act(service, "reload dll"));
    EXPECT_FALSE(Act(service, "Format Disk"));
    // Calls the bindings directly with the type id of int, which does not match the service, so
    // the action must be refused. The next line does the same with a null object.
    EXPECT_FALSE(CDbuildService::TBindings::DoAction(dtl::TypeId<int>(), CPropTable(), &service, HStrNS("Build All")));
    EXPECT_FALSE(vyn::DoAction(CDbuildService::GetClassType(), CPropTable(), nullptr, HStrNS("Build All")));

    CPropTable actions;
    ASSERT_TRUE(vyn::GetActions(CDbuildService::GetClassType(), actions, &service));
    // Three entries for two actions: the first holds the category the inspector groups them under,
    // and its value is "DBuild".
    ASSERT_EQ(actions.GetSize(), 3u);
    EXPECT_EQ(actions.GetName(0), HStrNS("Category"));
    EXPECT_EQ(actions.GetValue<HStrNS>(HStrNS("Category"), HStrNS()), HStrNS("DBuild"));
    EXPECT_EQ(actions.GetName(1), HStrNS("Build All"));
    EXPECT_EQ(actions.GetName(2), HStrNS("Reload DLL"));
}

TEST_F(Services, DataBuildRecordsItsSetUp)
{
    struct TCase {
        const char* section;
        bool library;
    };
    // A library counts as named when the section has its cfg, buildset and dll, as in the first
    // row. The cfg alone is not enough, and neither are the other two without it.
    const TCase cases[] = {
        {".DBuild { .cfg @\"build/set.cfg\" .buildset Phone .dll @\"tools/dbuild.so\" }", true},
        {".DBuild { .cfg @\"build/set.cfg\" }", false},
        {".DBuild { .buildset Phone .dll @\"tools/dbuild.so\" }", false},
    };
    for (const TCase& c : cases) {
        WriteText("app.cfg", std::string("{ ") + c.section + " }");
        CGameApp* app = Start("app.cfg");
        {
            // Counted before the service exists, because its constructor attaches it to the
            // inspector and raises the count by one.
            const unsigned int attached = vynExpose::GetAttachedCount();
            CDbuildService service(app->GetConfig()(HStrNS("DBuild")));
            EXPECT_EQ(service.HasLibrary(), c.library) << c.section;
            // A named library is only recorded: nothing builds or loads.
            EXPECT_FALSE(service.BuildAll()) << c.section;
            EXPECT_FALSE(service.ReloadLibrary()) << c.section;
            EXPECT_EQ(vynExpose::GetAttachedCount(), attached + 1);
            EXPECT_FALSE(Act(service, "Reload DLL"));
        }
        // The service is already gone, as its scope has closed. The application is ended so that
        // the next turn can start it with the rewritten app.cfg.
        app->End();
    }
}

TEST_F(Services, DataBuildLeavesTheInspectorWhenDestroyed)
{
    Start(nullptr);
    const unsigned int attached = vynExpose::GetAttachedCount();
    // On the heap, so that the moment of destruction is plain to see between the two counts.
    auto* service = vyn::mem::New<CDbuildService>(res::CResLock());
    EXPECT_EQ(vynExpose::GetAttachedCount(), attached + 1);
    vyn::mem::Delete(service);
    EXPECT_EQ(vynExpose::GetAttachedCount(), attached);
}

// Another kind of controller than a state machine.
class CLayerList : public gfx::IAnimController {
public:
    // Its own type id lets the service tell it from a CStateMachine.
    dtl::TTypeId GetType() const override { return dtl::TypeId<CLayerList>(); }
    // Keeps a plain pointer and takes no reference to the object.
    void RegisterObj(gfx::CScnObj* object) override { mObj = object; }
    gfx::CScnObj* GetObj() const override { return mObj; }
    void Update(int) override {}
    void GetRootDisplacement(GMat3x4<float>&) const override {}
    gfx::CScnObj* mObj = nullptr;
};

TEST_F(Services, StateMachineServiceMakesIndependentControllers)
{
    CGameApp* app = Start(nullptr);
    // Over the manager the application made for its engine.
    CStateMachineMgr* mgr = app->GetStateMachines().Get();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(app->GetEngine()->GetStateMachines(), mgr);
    CKalvexSrv* service = CStateMachineSrv::CreateKalvexSrv(app->GetStateMachines());
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->GetMachines().Get(), mgr);
    app->RegisterService(service);
    // Looked up by the base class, although the registered object is a CKalvexSrv.
    EXPECT_EQ(app->GetService<CStateMachineSrv>(), service);
    EXPECT_EQ(app->GetServiceFromName(HStrNS("statemachinesrv")), service);

    // The test writes no such file, yet two separate controllers come back. They have no bundle,
    // which the debug-object check below makes use of.
    const vyn::io::CFileId file("characters/skater.kxb");
    dtl::CRefPtr<gfx::IAnimController> a(service->CreateControllerFromFile(file));
    dtl::CRefPtr<gfx::IAnimController> b(service->CreateControllerFromFile(file));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->GetType(), dtl::TypeId<CStateMachine>());

    gfxScnObj none;
    EXPECT_EQ(service->CreateControllerFromFile(none, file), nullptr); // nothing would hold it
    gfxScnObj object(vyn::mem::New<gfx::CScnObj>());
    gfx::IAnimController* held = service->CreateControllerFromFile(object, file);
    EXPECT_EQ(object.GetAnimController(), held);
    // One reference, and it belongs to the scene object. The returned pointer is plain and adds
    // none.
    EXPECT_EQ(held->GetRefCount(), 1);

    // A controller of another kind, or a state machine without a bundle,
    // gets no debug object and is not set.
    gfxScnObj other(vyn::mem::New<gfx::CScnObj>());
    gfxScnGrp group;
    dtl::CRefPtr<gfx::IAnimController> layers(dtl::NewRefCounted<CLayerList>());
    // Three controllers that must be refused: one of another type, a state machine without a
    // bundle, and null. A single accepted one would show up as the controller of `other`.
    service->CreateDbgObj(HStrNS("dbg"), other, group, layers.get());
    service->CreateDbgObj(HStrNS("dbg"), other, group, a.get());
    service->CreateDbgObj(HStrNS("dbg"), other, group, nullptr);
    EXPECT_EQ(other.GetAnimController(), nullptr);

    // Taken out of the application before it is deleted, so that the application does not go on
    // holding it.
    app->UnregisterService(service);
    // Counted right before the deletion, so the drop by one can be put down to the service alone.
    const int holders = mgr->GetRefCount();
    vyn::mem::Delete(service);
    EXPECT_EQ(mgr->GetRefCount(), holders - 1) << "the service let its manager go";
    // Controllers outlive the service.
    EXPECT_EQ(a->GetType(), dtl::TypeId<CStateMachine>());
}

} // namespace
} // namespace qor::apptest
