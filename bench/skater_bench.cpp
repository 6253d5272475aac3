// The skaters' hot paths against a peer on the same input: the replay's
// pose interpolation between two records (linear position, normalised
// linear rotation on the shorter arc) against glm's vector mix and
// quaternion lerp + normalize, and the sound service's PlayInGameSound
// against SDL2_mixer's Mix_PlayChannel, both on the dummy audio driver.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/SoundManager.h"
#include "game/entities/HumanEntity.h"
#include "res/CRes.h"
#include "res/parser.h"
#include "sal/audio/AudioOut.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

#ifdef QOR_HAVE_SDL_MIXER
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#endif

using namespace qor;

namespace {

// Times two small game paths on fixed input, each beside a library doing the same job. Records()
// builds the pose data that both interpolation loops walk, so those two differ only in their
// arithmetic. The two sound benchmarks each write the same silent WAVE through WriteWave() and
// start it again and again. All setup sits ahead of the timed loops. The engine's sound benchmark
// also needs the runtime started and the working folder moved to the WAVE before its sounds are
// loaded.
constexpr int kPairs = 1024;

bool Started()
{
    // The static initialiser runs once and keeps its answer, so the library can call a benchmark
    // several times while it settles the iteration count without starting the runtime again. A
    // failed start is remembered too.
    static const bool sReady = vyn::Init(nullptr);
    return sReady;
}

// Record pairs 150 ms apart with rotations about z, half of them on the far
// side of the sphere so the sign flip is taken.
std::vector<THumanStateRecord> Records()
{
    std::vector<THumanStateRecord> out(kPairs * 2);
    for (int i = 0; i < kPairs * 2; ++i) {
        THumanStateRecord& r = out[i];
        r.mTime = static_cast<unsigned>(i * 150);
        r.mPos = GVec3<float>(float(i % 17), float(i % 29) * 2.0f, 0.0f);
        const float a = 0.01f * float(i);
        // Records 3, 7, 11 and so on are negated; they are the second halves of pairs 1, 3, 5. In
        // pair 1 the half angles are 0.02 and 0.03, so the dot product is -cos(0.01), close to -1,
        // while pair 0 gives +cos(0.01).
        const float s = (i % 4 == 3) ? -1.0f : 1.0f;
        r.mRot = TQuatF(0.0f, 0.0f, s * std::sin(a), s * std::cos(a));
    }
    return out;
}

void BM_ReplayInterpolate_Skater(benchmark::State& state)
{
    const std::vector<THumanStateRecord> rec = Records();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPairs; ++i) {
            const THumanStateRecord& a = rec[2 * i];
            const THumanStateRecord& b = rec[2 * i + 1];
            GVec3<float> pos;
            TQuatF rot;
            CHumanEntity::Interpolate(a, b, float(a.mTime) + 75.0f, pos, rot);
            // Both outputs feed the sum, so the optimiser can drop neither the position nor the
            // rotation work.
            sum += pos.x + rot.w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ReplayInterpolate_Skater);

void BM_ReplayInterpolate_Glm(benchmark::State& state)
{
    const std::vector<THumanStateRecord> rec = Records();
    std::vector<glm::vec3> pos(rec.size());
    std::vector<glm::quat> rot(rec.size());
    // Converted ahead of the timed loop so that only interpolation is measured. The glm
    // constructor takes w first, whereas Records() fills TQuatF with w last.
    for (std::size_t i = 0; i < rec.size(); ++i) {
        pos[i] = glm::vec3(rec[i].mPos.x, rec[i].mPos.y, rec[i].mPos.z);
        rot[i] = glm::quat(rec[i].mRot.w, rec[i].mRot.x, rec[i].mRot.y, rec[i].mRot.z);
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kPairs; ++i) {
            const unsigned ta = rec[2 * i].mTime;
            const unsigned tb = rec[2 * i + 1].mTime;
            // Comes to 75 / 150 = 0.5 for these records; equal times would give 0 instead of a
            // division by zero.
            const float g = tb != ta ? (float(ta) + 75.0f - float(ta)) / float(tb - ta) : 0.0f;
            const glm::vec3 p = glm::mix(pos[2 * i], pos[2 * i + 1], g);
            glm::quat b = rot[2 * i + 1];
            if (glm::dot(rot[2 * i], b) < 0.0f) b = -b;
            const glm::quat q = glm::normalize(glm::lerp(rot[2 * i], b, g));
            sum += p.x + q.w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ReplayInterpolate_Glm);

// One short 16-bit mono WAVE file.
std::string Wave()
{
    // Appends the low n bytes of v, lowest first, as RIFF needs: 22050 is 0x5622 and becomes 22 56
    // 00 00.
    auto put = [](std::string& s, unsigned v, int n) {
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    const std::string pcm(2000, '\0');
    std::string body = "WAVEfmt ";
    put(body, 16, 4), put(body, 1, 2), put(body, 1, 2), put(body, 22050, 4), put(body, 44100, 4), put(body, 2, 2),
        put(body, 16, 2);
    body += "data";
    put(body, unsigned(pcm.size()), 4);
    body += pcm;
    std::string file = "RIFF";
    // The RIFF size counts what follows it: 36 bytes of tags and format plus 2000 of samples, 2036
    // in a file of 2044.
    put(file, unsigned(body.size()), 4);
    return file + body;
}

std::string WriteWave()
{
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X's.
    char folder[] = "/tmp/qorskaterbench.XXXXXX";
    if (!mkdtemp(folder)) return "";
    const std::string path = std::string(folder) + "/hit.wav";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        const std::string bytes = Wave();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return std::string(folder) + "/";
}

// Bare document for the text parser to fill. It is declared outside the sound manager's scope, so
// it outlives the manager that receives a lock on it.
class CBenchDoc : public res::CBinRes {
public:
    ~CBenchDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

void BM_PlayInGameSound(benchmark::State& state)
{
    // The last argument 0 keeps a driver already set in the environment. It has to come before the
    // audio device is created.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!Started()) {
        state.SkipWithError("runtime");
        return;
    }
    const std::string folder = WriteWave();
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    const vyn::io::CPath old = files->GetWorkingFolder();
    if (!files->Init(vyn::io::CPath(folder.c_str()))) {
        state.SkipWithError("folder");
        return;
    }
    const std::string text = "{ .sounds [ { .file @\"hit.wav\" .volume 0.5 } ] }";
    CBenchDoc doc;
    vyn::CMemInputStream in(text.data(), unsigned(text.size()));
    res::TTextError error;
    if (!res::CTextParser::Load(&in, doc, &error)) {
        state.SkipWithError("list");
        return;
    }
    {
        // The inner scope destroys the manager, library, device and API before the old working
        // folder is put back.
        sndAPI api = sndAPI::Create(files);
        sndDevice device = api.GetDevice(0);
        sndMediaLibrary library = api.GetMediaLibrary(device);
        CSoundManager sound;
        sound.Init(api, device, library, res::CResLock(&doc));
        if (sound.GetInGameSoundCount() != 1 || !sound.GetInGameSound(0)->mSound.IsOk()) {
            state.SkipWithError("sound");
        } else {
            for (auto _ : state) sound.PlayInGameSound(0, 1.0f);
        }
        sound.End();
    }
    (void)files->Init(old);
}
BENCHMARK(BM_PlayInGameSound);

#ifdef QOR_HAVE_SDL_MIXER
void BM_MixPlayChannel(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string folder = WriteWave();
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        state.SkipWithError("mixer");
        return;
    }
    Mix_AllocateChannels(6);
    Mix_Chunk* chunk = Mix_LoadWAV((folder + "hit.wav").c_str());
    if (!chunk) {
        state.SkipWithError("chunk");
    } else {
        for (auto _ : state) {
            // Six channels fill up quickly. Once none is free the call returns -1, and that
            // iteration halts channel 0 so that a later one can play there.
            const int channel = Mix_PlayChannel(-1, chunk, 0);
            if (channel < 0)
                Mix_HaltChannel(0);
            else
                Mix_Volume(channel, MIX_MAX_VOLUME / 2);
        }
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_MixPlayChannel);
#endif

} // namespace

BENCHMARK_MAIN();
