// libFuzzer target: "settings.dat" documents loaded into the game-data
// providers. The input is read as a text document when it opens with '{'
// past any comments, else as a binary document with its digest appended (so
// mutations reach the providers' checks). Whatever loads is handed to the
// settings, translation, format and community outbox providers; every
// setting is then read, written and translated, and bound as a query with
// the fixed descriptions below and those of the document's own "queries"
// dictionary, which are read, written and read again. What the providers
// then hold is saved and loaded again, in memory and through a file, so a
// document that loads is always used in bounds.
//
// The translation provider has two language tables (written once to a
// folder of this process), so a document's language picks a table that
// answers keys.
//
// Then the input is the save folder's "settings.dat" of the game, read
// through every provider the game's start-up registers (settings over the
// fifty defaults, translations, formats, the game modes' progress, the
// community outbox and the community controller) and saved: a file that is
// read is read whole; a refused one leaves every provider as it was, is
// kept byte for byte as "settings.dat.damaged" and is never overwritten,
// and what is then saved loads again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "ComunityTest/ComunityTestModule.h"
#include "FuzzDoc.h"
#include "Startup/GameDataFile.h"
#include "Startup/GameDefaults.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFGameModes.h"
#include "dtl/type_id.h"
#include "gui/game/Format.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/FileId.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

namespace {

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Bindings every document is read through: each provider, formats of every
// conversion over settings the seeds hold, and translations of keys the
// tables have and have not.
const char* const kQueries[] = {
    "[ Option volume ]",
    "[ Option name ]",
    "[ Option sound ]",
    "[ Option level ]",
    "[ Option missing ]",
    "[ format \"%d of %s (%f)\" [ Option level ] [ Option name ] [ Option volume ] ]",
    "[ format [ translate score ] [ Option level ] [ translate title ] ]",
    "[ format \"%s%%\" [ format \"%d\" [ Option sound ] ] ]",
    "[ translate title ]",
    "[ translate \"score\" ]",
    "[ translate [ Option name ] ]",
    "[ translate language ]",
    "[ translate languagecount ]",
    "[ translate oneof [ title score \"x\" ] [ Option level ] ]",
};
constexpr std::uint32_t kQueryCount = sizeof kQueries / sizeof kQueries[0];

// A challenge list of two challenges, so the game modes' block has
// progress to read.
const char kChallenges[] = "{ .challenges [ { .waves [ { } { } ] .challenge_skates [ 300 200 100 50 ]"
                           "  .timeattack_skates [ 10.0 20.0 30.0 40.0 ] } { .waves [ { } ] } ]"
                           "  .endurance_skates [ 900 600 300 ] }";

// Two language tables of the same keys: { keys [...] offsets [...] data }.
bool WriteTable(const std::string& path, const char* const (&texts)[2])
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    res::EditResRef keys = root.AddPair(HStrNS("keys"), res::Array()).mVal;
    res::EditResRef offsets = root.AddPair(HStrNS("offsets"), res::Array()).mVal;
    const char* const names[2] = {"title", "score"};
    std::string data;
    for (int i = 0; i < 2; ++i) {
        if (!keys.Add(HStrNS(names[i])) || !offsets.Add(static_cast<unsigned>(data.size()))) return false;
        data.append(texts[i], std::strlen(texts[i]) + 1);
    }
    if (!root.AddPair(HStrNS("data"), res::BinArray(data.data(), 1, static_cast<std::uint32_t>(data.size()))))
        return false;
    res::CUnmanagedRes binary;
    return doc.Binarize(binary) && res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()),
                                                binary, res::eCompressionNone, false);
}

struct TWorld {
    TWorld()
    {
        // Every save is synced: in memory (where there is a tmpfs) a sync
        // costs nothing, so the runs spend their time on the inputs.
        char inMemory[] = "/dev/shm/qorsettings.XXXXXX";
        char onDisk[] = "/tmp/qorsettings.XXXXXX";
        const char* made = ::mkdtemp(inMemory);
        if (!made) made = ::mkdtemp(onDisk);
        if (!made) return;
        folder = made;
        tables[0] = folder + "/en.lang";
        tables[1] = folder + "/de.lang";
        settingsFile = folder + "/settings.dat";
        inputFile = folder + "/input.dat";
        saveFolder = folder + "/save/";
        if (!std::filesystem::create_directory(saveFolder)) return;
        {
            vyn::CMemInputStream in(kChallenges, static_cast<unsigned int>(std::strlen(kChallenges)));
            if (!res::CTextParser::Load(&in, challenges)) return;
        }
        if (!WriteTable(tables[0], {"Hockey", "%d of %s"}) || !WriteTable(tables[1], {"Eishockey", "%s: %d"})) return;
        if (!manager.Init() ||
            !manager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance())))
            return;
        for (std::uint32_t i = 0; i < kQueryCount; ++i) {
            vyn::CMemInputStream in(kQueries[i], static_cast<unsigned int>(std::strlen(kQueries[i])));
            if (!res::CTextParser::Load(&in, queries[i])) return;
        }
        ready = true;
    }
    ~TWorld()
    {
        manager.Done();
        qorfuzz::RemoveScratchFolder(folder);
    }
    bool ready = false;
    std::string folder;
    std::string tables[2];
    std::string settingsFile;
    std::string inputFile;
    std::string saveFolder;
    res::CUnmanagedRes challenges;
    res::CResManager manager;
    res::CUnmanagedRes queries[kQueryCount];
};

struct TProviders {
    explicit TProviders(TWorld& world)
    {
        data.mResManager = &world.manager;
        data.SetVersion(10000.0f);
        (void)data.AddProvider(&settings);
        (void)data.AddProvider(&translate);
        (void)data.AddProvider(&format);
        (void)data.AddProvider(&outbox);
        for (unsigned i = 0; i < 2; ++i) translate.AddLanguageTable(i, vyn::io::CFileId(world.tables[i].c_str()));
        settings.SetTReal(HStrNS("volume"), 0.5f);
        settings.SetString(HStrNS("name"), "player");
    }
    gui::CGameDataManager data{vyn::io::CFileSystem::GetInstance()};
    gui::CSettings settings{HStrNS("Option")};
    gui::CTranslate translate{&data};
    gui::CFormat format;
    // The community outbox's block: its pending reports and stored players.
    CStuffToBeSentManager outbox;
};

// The providers the game's start-up registers, over the defaults it
// writes before the save is read.
struct TGameProviders {
    explicit TGameProviders(TWorld& world) : modes(res::CResLock(&world.challenges), nullptr)
    {
        data.mResManager = &world.manager;
        data.SetVersion(10000.0f);
        qorhockey::WriteDefaultSettings(settings);
        modes.SetSettings(&settings);
        for (gui::IGameDataProvider* p : std::initializer_list<gui::IGameDataProvider*>{&translate, &settings, &format,
                                                                                        &modes, &outbox, &community})
            qorfuzz::Check(data.AddProvider(p));
        for (unsigned i = 0; i < 2; ++i) translate.AddLanguageTable(i, vyn::io::CFileId(world.tables[i].c_str()));
    }
    qorhockey::TGameDataStore Store(TWorld& world)
    {
        qorhockey::TGameDataStore store;
        store.mData = &data;
        store.mFiles = vyn::io::CFileSystem::GetInstance();
        store.mFolder = world.saveFolder.c_str();
        return store;
    }
    // What the providers hold, as the manager saves it.
    std::vector<unsigned char> Held()
    {
        res::EditRes doc;
        res::CUnmanagedRes binary;
        vyn::CDynamicMemOutputStream bytes;
        qorfuzz::Check(data.Save(doc.GetRoot()) && doc.Binarize(binary) && res::SaveResToMemory(bytes, binary));
        return std::vector<unsigned char>(bytes.mData, bytes.mData + bytes.mSize);
    }
    gui::CGameDataManager data{vyn::io::CFileSystem::GetInstance()};
    gui::CSettings settings{HStrNS("Option")};
    gui::CTranslate translate{&data};
    gui::CFormat format;
    CZFGameModes modes;
    CStuffToBeSentManager outbox;
    qortest::CComunityTestModule community{qortest::TComunityTestDeps{}};
};

std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::vector<unsigned char> out;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) out.insert(out.end(), chunk, chunk + n);
        std::fclose(in);
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// The input as the game's "settings.dat", read and saved as the start-up
// does.
void LoadAndSaveAsTheGame(TWorld& world, const std::vector<unsigned char>& file)
{
    const std::string saved = world.saveFolder + "settings.dat";
    const std::string damaged = saved + ".damaged";
    (void)std::remove(saved.c_str());
    (void)std::remove(damaged.c_str());
    if (!WriteFile(saved, file)) return;
    TGameProviders game(world);
    const std::vector<unsigned char> defaults = game.Held();
    const qorhockey::EGameDataLoad loaded = qorhockey::LoadGameDataFile(game.Store(world));
    qorfuzz::Check(loaded == qorhockey::EGameDataLoad::eLoaded || loaded == qorhockey::EGameDataLoad::eDamaged);
    if (loaded == qorhockey::EGameDataLoad::eDamaged) {
        qorfuzz::Check(FileBytes(damaged) == file);
        qorfuzz::Check(game.Held() == defaults);
    }
    qorhockey::CountPlaySession(game.settings);
    qorfuzz::Check(qorhockey::SaveGameDataFile(game.Store(world)));
    if (loaded == qorhockey::EGameDataLoad::eDamaged) qorfuzz::Check(FileBytes(damaged) == file);
    // What was saved is the game's own: the next start reads it whole and
    // saves the same bytes again.
    const std::vector<unsigned char> first = FileBytes(saved);
    TGameProviders next(world);
    qorfuzz::Check(qorhockey::LoadGameDataFile(next.Store(world)) == qorhockey::EGameDataLoad::eLoaded);
    qorfuzz::Check(qorhockey::SaveGameDataFile(next.Store(world)));
    qorfuzz::Check(FileBytes(saved) == first);
}

void Read(gui::CGameDataQuery& query)
{
    (void)query.GetTimeStamp();
    qorfuzz::Check(std::strlen(query.QueryString()) < (1u << 24));
    (void)query.QueryTReal();
    (void)query.QueryBool();
}

// Reads every setting in every way, translates its key and writes it back.
void Touch(gui::CSettings& settings, gui::CTranslate& translate)
{
    const res::EditRes& store = settings.GetStore();
    const res::TEditCell* root = store.GetRoot().GetTargetCell();
    const std::uint32_t count = root && root->IsPlainDict() ? root->mCount : 0;
    for (std::uint32_t i = 0; i < count && i < 256; ++i) {
        const HStrNS key = res::EditResRef(const_cast<res::EditRes*>(&store), root->Key(i)).AsStrId(HStrNS());
        const char* text = settings.GetString(key);
        qorfuzz::Check(std::strlen(text) < (1u << 24));
        qorfuzz::Check(translate.Translate(key) != nullptr);
        qorfuzz::Check(translate.Translate(text) != nullptr);
        const int n = settings.GetInt(key);
        const float r = settings.GetTReal(key);
        settings.SetInt(key, n);
        settings.SetTReal(key, r);
        root = store.GetRoot().GetTargetCell();
    }
}

// Binds the fixed descriptions and the document's own, reads them, writes
// through them and reads them again.
void Query(TWorld& world, TProviders& p, const res::CResLock& own)
{
    const std::uint32_t ownCount = own.GetType() == res::eDict && own.GetCount() < 32 ? own.GetCount() : 0;
    gui::CGameDataQuery queries[kQueryCount + 32];
    const std::uint32_t count = kQueryCount + ownCount;
    for (std::uint32_t i = 0; i < kQueryCount; ++i) p.data.CreateQuery(&queries[i], res::CResLock(&world.queries[i]));
    for (std::uint32_t i = 0; i < ownCount; ++i) p.data.CreateQuery(&queries[kQueryCount + i], own.DictVal(i));
    for (std::uint32_t i = 0; i < count; ++i) Read(queries[i]);
    p.translate.SetCurrentLanguage(static_cast<float>(1 - p.translate.GetCurrentLanguage()));
    for (std::uint32_t i = kQueryCount; i < count; ++i) {
        queries[i].UpdateTReal(2.0f);
        queries[i].UpdateString("written");
        queries[i].UpdateBool(i & 1);
    }
    for (std::uint32_t i = 0; i < count; ++i) Read(queries[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static TWorld sWorld;
    if (!sWorld.ready || size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    TProviders first(sWorld);
    const res::CResLock root(&doc);
    (void)first.data.Load(root);
    (void)first.settings.Merge(root(HStrNS("Option"))(HStrNS("data")));
    // Defaults fill only what the document left out, as after a game's load.
    first.settings.SetDefaultTReal(HStrNS("sound"), 1.0f);
    first.settings.SetDefaultString(HStrNS("id"), "blue");
    Touch(first.settings, first.translate);
    qorfuzz::Check(first.translate.GetLanguageCount() == 2 && first.translate.GetDataManager() == &first.data);
    for (unsigned i = 0; i < first.translate.GetMissingKeyCount(); ++i)
        qorfuzz::Check(!first.translate.GetMissingKey(i).IsEmpty());
    Query(sWorld, first, root(HStrNS("queries")));

    // What the providers hold saves and loads again, in memory and through
    // the settings file.
    res::EditRes saved;
    qorfuzz::Check(first.data.Save(saved.GetRoot()));
    res::CUnmanagedRes binary;
    qorfuzz::Check(saved.Binarize(binary));
    TProviders second(sWorld);
    qorfuzz::Check(second.data.Load(res::CResLock(&binary)));
    Touch(second.settings, second.translate);
    qorfuzz::Check(first.data.Save(vyn::io::CFileId(sWorld.settingsFile.c_str())));
    TProviders third(sWorld);
    qorfuzz::Check(third.data.Load(vyn::io::CFileId(sWorld.settingsFile.c_str())));

    // The input itself as the settings file (a binary one with its digest).
    const std::vector<unsigned char> file = qorfuzz::WithDigest(bytes, size);
    if (FILE* out = std::fopen(sWorld.inputFile.c_str(), "wb")) {
        const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
        if (std::fclose(out) == 0 && written) (void)third.data.Load(vyn::io::CFileId(sWorld.inputFile.c_str()));
    }
    third.data.RemoveProvider(&third.format);
    qorfuzz::Check(third.data.FindProvider(third.format.GetId()) == nullptr);
    third.data.End();
    qorfuzz::Check(third.data.GetProviderCount() == 0);

    LoadAndSaveAsTheGame(sWorld, file);
    return 0;
}
