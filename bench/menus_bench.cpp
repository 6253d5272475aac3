// A screen change of the front end: the game modes menu's UI file read from
// a package (the binary document the data build makes of
// data/pak/ui/gamemodes.ui.txt), and laid out: its controls made by the
// control factory with the game's widgets, its configuration chosen and its
// springs solved, nothing drawn.
// Peer (RapidJSON): the same layout written as JSON, parsed into a DOM and
// read into one plain record per control (type, name, place, size, text,
// action, picture, alpha, focusable, enabled) and one per spring, from memory.
// Both sides are checked once to give the same number of controls.
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRequire.h"
#include "gui/GameWidgets.h"
#include "gui/base/CLayout.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/LayoutHost.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/widgets/StockWidgets.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/resFileId.h"
#include "res/util_io.h"
#include "sound/SoundManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

#include <rapidjson/document.h>

namespace {

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Used both as the entry name when the package is written and as the id LoadScreen asks for, so
// the two always agree. The text source is read from its own path under the source folder.
constexpr const char* kUIFile = "ui/gamemodes.ui";

// A loaded document that frees its data; nothing registers or saves it.
class CDoc final : public res::CBinRes {
public:
    // LoadScreen makes one of these on every call, so the freeing here keeps repeated iterations
    // from piling up loaded documents.
    ~CDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// The GUI without graphics: the game's widget types on a factory, settings
// to bind to, no canvases.
class CHost final : public gui::ILayoutHost {
public:
    CHost()
    {
        // The services point at members of this host and are themselves handed to the widget
        // registration by address, so the host has to stay where it was built. The fixture keeps
        // it on the heap and passes it by pointer.
        mServices.mSound = &mSound;
        mServices.mSettings = &mSettings;
        (void)gui::RegisterStockWidgets(mFactory);
        (void)gui::RegisterGameWidgets(mFactory, &mServices);
        (void)mData.AddProvider(&mSettings);
    }
    gui::CContext* GetContext() const override { return nullptr; }
    // The interface's getters are const yet hand out mutable objects. The casts are well defined
    // because the host itself is not created const.
    gui::CGameDataManager* GetGameDataManager() const override { return const_cast<gui::CGameDataManager*>(&mData); }
    gui::CControlFactory* GetControlFactory() const override { return const_cast<gui::CControlFactory*>(&mFactory); }
    gfxGui* GetGfxGui() const override { return nullptr; }
    gui::CCanvas* GetNewCanvas(gfxGuiLayer, GVec2<float>, GVec2<float>, GVec2<float>) override { return nullptr; }
    // GetNewCanvas never hands one out, so there is nothing to release and clearing the caller's
    // pointer is enough.
    void FreeCanvas(gui::CCanvas*& canvas) override { canvas = nullptr; }
    void SetClearActive(bool, const gal::TColor&) override {}
    void RaiseAction(const HStrNS&) override {}
    void LayoutFocusNext() override {}
    void LayoutFocusBack() override {}

private:
    CSoundManager mSound;
    gui::TGameWidgetServices mServices;
    gui::CControlFactory mFactory;
    gui::CGameDataManager mData;
    gui::CSettings mSettings{HStrNS("Option")};
};

// The resource tree as JSON: dictionaries as objects, arrays as arrays,
// ids, texts and file names as strings, numbers as numbers.
void ToJson(const res::CResLock& node, std::string& out)
{
    // Holds numbers only; names and texts are appended straight to the string and may have any
    // length.
    char buf[64];
    switch (node.GetType()) {
    case res::eDict:
        out += '{';
        for (std::uint32_t i = 0; i < node.GetCount(); ++i) {
            // The comma goes before every element but the first, so three elements get two commas
            // and an empty dictionary comes out as {}.
            if (i) out += ',';
            out += '"';
            out += node.DictKey(i).AsChar("");
            out += "\":";
            ToJson(node.DictVal(i), out);
        }
        out += '}';
        break;
    case res::eArray:
        out += '[';
        for (std::uint32_t i = 0; i < node.GetCount(); ++i) {
            if (i) out += ',';
            ToJson(node.ArrayVal(i), out);
        }
        out += ']';
        break;
    case res::eInt:
    case res::eUnsigned:
        std::snprintf(buf, sizeof buf, "%d", node.AsInt(0));
        out += buf;
        break;
    case res::eFloat:
        // Nine significant digits are enough to get the same float back: 0.1f is written as
        // 0.100000001. A whole value such as 2.0f is written as 2, which RapidJSON reads as an
        // integer, so Num must accept any number.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(node.AsFloat(0.0f)));
        out += buf;
        break;
    default:
        out += '"';
        out += node.AsChar("");
        out += '"';
        break;
    }
}

// Owns copies of its strings, so it stays valid after ParseJson has destroyed the DOM they came
// from.
struct TControlRecord {
    std::string mType, mName, mText, mAction, mFile;
    float mX = 0, mY = 0, mWidth = 0, mHeight = 0, mAlpha = 1;
    bool mFocusable = true, mEnabled = true;
};
struct TSpringRecord {
    std::string mType, mA, mB;
};

const char* Str(const rapidjson::Value& object, const char* key)
{
    // FindMember is used because operator[] asserts on a missing key, and controls may leave keys
    // out. The returned pointer is either into the DOM or a literal, so it must be copied before
    // the document goes away.
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}
float Num(const rapidjson::Value& object, const char* key, float def)
{
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsNumber() ? it->value.GetFloat() : def;
}
bool Flag(const rapidjson::Value& object, const char* key, bool def)
{
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return def;
    // Only the exact text "true" counts as set; any other string is false, not the default. ToJson
    // never writes JSON booleans, so strings and numbers are the forms to handle.
    if (it->value.IsString()) return std::string(it->value.GetString()) == "true";
    return it->value.IsNumber() ? it->value.GetFloat() != 0 : def;
}

// The peer's screen change: the first configuration's controls and springs.
std::size_t ParseJson(const std::string& json, std::vector<TControlRecord>& controls,
                      std::vector<TSpringRecord>& springs)
{
    // A new document on each call, so every iteration pays for building the DOM.
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    // Cleared before the error check, so a failed parse leaves no old records behind. The vectors
    // keep their capacity, and later calls do not grow them again.
    controls.clear();
    springs.clear();
    if (doc.HasParseError() || !doc.IsObject()) return 0;
    const rapidjson::Value& names = doc["configurations"];
    // The first entry of "configurations" is the name of another top-level key, which holds that
    // configuration's layout and springs.
    const rapidjson::Value& config = doc[names[0].GetString()];
    for (const rapidjson::Value& c : config["layout"].GetArray()) {
        TControlRecord r;
        r.mType = Str(c, "type");
        r.mName = Str(c, "name");
        r.mText = Str(c, "text");
        r.mAction = Str(c, "action");
        r.mFile = Str(c, "file");
        r.mX = Num(c, "x", 0);
        r.mY = Num(c, "y", 0);
        r.mWidth = Num(c, "width", 0);
        r.mHeight = Num(c, "height", 0);
        r.mAlpha = Num(c, "alpha", 1);
        r.mFocusable = Flag(c, "focusable", true);
        r.mEnabled = Flag(c, "enabled", true);
        controls.push_back(std::move(r));
    }
    for (const rapidjson::Value& s : config["springs"].GetArray()) {
        TSpringRecord r;
        r.mType = Str(s, "type");
        // The ends are either left and right or top and bottom, and each is looked up on its own.
        // A spring with top and bottom gives mA the top name and mB the bottom one.
        r.mA = Str(s, s.HasMember("left") ? "left" : "top");
        r.mB = Str(s, s.HasMember("right") ? "right" : "bottom");
        springs.push_back(std::move(r));
    }
    return controls.size();
}

// Prepares the input of both sides from one parsed tree: JSON text in memory for the peer, a
// mounted package for the engine. None of this work is timed.
struct TFixture {
    std::string mFolder;
    std::string mJson;
    vyn::io::IFileSystem* mPackage = nullptr;
    CHost* mHost = nullptr;

    TFixture()
    {
        // Has to come first, as the parsing, the names and the file system below rely on the
        // runtime.
        BenchRequire(vyn::Init(nullptr), "runtime");
        std::ifstream in(QOR_SOURCE_DIR "/data/pak/ui/gamemodes.ui.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        CDoc parsed;
        vyn::CMemInputStream stream(source.data(), static_cast<unsigned int>(source.size()));
        BenchRequire(res::CTextParser::Load(&stream, parsed), "the game modes' layout parses");
        ToJson(res::CResLock(&parsed), mJson);
        vyn::CDynamicMemOutputStream bytes;
        BenchRequire(res::SaveResToMemory(bytes, parsed), "the layout binarized");

        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qormenubench.XXXXXX";
        BenchRequire(::mkdtemp(pattern) != nullptr, "temporary folder");
        mFolder = std::string(pattern) + "/";
        auto& stack = *vyn::io::CFileSystem::GetInstance();
        vyn::io::IFileSystem* writing =
            vyn::io::CreatePackagerFilesystemForWritting(stack, vyn::io::CFileId((mFolder + "game").c_str()), 0);
        BenchRequire(writing != nullptr, "package made");
        vyn::IOutputStream* out = writing->OpenOutputStream(vyn::io::CFileId(kUIFile), vyn::io::OM_WRITE);
        BenchRequire(out != nullptr, "package entry");
        out->Write(bytes.mData, bytes.mSize);
        BenchRequire(writing->CloseOutputStream(out), "package entry written");
        // A second folder, so the package's root stays its root (a root of
        // one folder is read as that folder).
        vyn::IOutputStream* other = writing->OpenOutputStream(vyn::io::CFileId("sound/none.txt"), vyn::io::OM_WRITE);
        BenchRequire(other != nullptr && other->Write("-", 1) == 1 && writing->CloseOutputStream(other),
                     "second package entry");
        // The writer is gone before the same package is opened for reading below.
        vyn::io::DestroyPackagerFilesystem(writing);
        BenchRequire(stack.Init(vyn::io::CPath(mFolder.c_str(), true)), "working folder");
        mPackage = vyn::io::CreatePackagerFilesystemForReading(stack, vyn::io::CFileId((mFolder + "game").c_str()),
                                                               vyn::io::CPath());
        BenchRequire(mPackage != nullptr, "package mounted");
        // The temporary folder has no loose copy of the layout, so LoadScreen can find it only
        // through this mounted package.
        stack.AddFileSystem(mPackage);
        // Kept for all loads, so registering the widgets is not part of the measured time.
        mHost = new CHost;
    }
    ~TFixture()
    {
        // The package is closed before its folder is deleted. The walk then visits contents before
        // their directory, since remove fails on a directory that is not empty, and does not
        // follow symbolic links out of the folder.
        vyn::io::DestroyPackagerFilesystem(mPackage);
        ::nftw(
            mFolder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};

TFixture& Fixture()
{
    // Built on the first call, which main makes before any benchmark runs, and destroyed at exit,
    // when the temporary folder is removed.
    static TFixture fixture;
    return fixture;
}

// The engine's screen change: read, load, lay out; the number of controls.
std::uint32_t LoadScreen(TFixture& f)
{
    // Declared before the layout, so it is destroyed after it; the layout works on a lock of this
    // document.
    CDoc doc;
    if (!res::LoadRes(*vyn::io::CFileSystem::GetInstance(), resFileId(kUIFile), doc)) return 0;
    gui::CLayout layout(res::CResLock(&doc), gfxGuiLayer(), f.mHost);
    std::uint32_t count = 0;
    // The configuration is chosen only if loading succeeded. If either step fails the count stays
    // 0, which main treats as an error.
    if (layout.Load() && layout.ChooseConfiguration(960, 640, dtl::vector<gui::CLayout::HStrNS>()))
        count = layout.GetControlCount();
    // Runs after a failed load too, and only once the count has been taken.
    layout.Done();
    return count;
}

void BM_GameModesScreenChange(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) benchmark::DoNotOptimize(LoadScreen(f));
}
BENCHMARK(BM_GameModesScreenChange)->Unit(benchmark::kMicrosecond);

void BM_JsonControlRecords(benchmark::State& state)
{
    TFixture& f = Fixture();
    std::vector<TControlRecord> controls;
    std::vector<TSpringRecord> springs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseJson(f.mJson, controls, springs));
        // DoNotOptimize covers just the returned count; this makes the compiler treat the stored
        // records as observed as well.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_JsonControlRecords)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    TFixture& f = Fixture();
    std::vector<TControlRecord> controls;
    std::vector<TSpringRecord> springs;
    const std::size_t json = ParseJson(f.mJson, controls, springs);
    const std::uint32_t engine = LoadScreen(f);
    // The zero test is needed because both sides return 0 on failure, and two failures would
    // otherwise compare equal. The peer takes the first configuration while the engine chooses one
    // for 960 by 640, so a differing count can also mean that they picked different ones.
    if (engine == 0 || engine != json) {
        std::fprintf(stderr, "the screen change made %u controls, the JSON peer %zu\n", engine, json);
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the arguments it knows, so whatever is left is a mistyped
    // option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
