// qsynth: writes the game's sounds, synthesised from tones and noise, as
// WAVE files (PCM, 16-bit) into a folder. The list of sounds is data
// ("synth.list", one file name a line); each name the list holds must be
// one of the recipes below, so a name in the list never goes unmade.
//
//   qsynth <synth.list> <output folder>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ToolIO.h"

namespace {

using qor::tools::Error;

constexpr double kPi = 3.14159265358979323846;

// Samples are meant to lie in -1 to 1; nothing clips them until they are encoded. For stereo,
// mRight must be as long as mLeft, because EncodeWave counts frames from mLeft and reads both at
// the same index.
struct TSignal {
    unsigned int mRate = 22050;
    bool mStereo = false;
    std::vector<double> mLeft;
    std::vector<double> mRight; // stereo only
};

// Deterministic noise: the same bytes on every build.
class CNoise {
public:
    // Steps a linear congruential generator whose unsigned arithmetic wraps modulo 2^32. The low 8
    // bits are dropped since they repeat with short periods; the upper 24 map to -1 up to just
    // below 1.
    double Next()
    {
        mState = mState * 1664525u + 1013904223u;
        return static_cast<double>(mState >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }

private:
    // A recipe makes its own generator, so it starts from this seed and its sound does not depend
    // on what was made before it.
    std::uint32_t mState = 0x2545F491u;
};

// Gives silence for a recipe to fill. A fraction of a frame is cut off: 0.25 s at 22050 Hz is
// 5512.5, so 5512 frames.
TSignal Mono(double seconds, unsigned int rate = 22050)
{
    TSignal s;
    s.mRate = rate;
    s.mLeft.assign(static_cast<std::size_t>(seconds * rate), 0.0);
    return s;
}

// Rises in a straight line from 0 to 1 during the attack, then falls to 1/e of its level every
// `decay` seconds. Both parts give 1 at t = attack, so the join makes no click. Times are in
// seconds.
double Envelope(double t, double attack, double decay)
{
    return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

TSignal PuckHit()
{
    TSignal s = Mono(0.12);
    CNoise noise;
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        const double thump = std::sin(2 * kPi * 140.0 * t) * Envelope(t, 0.002, 0.03);
        // The noise decays in 12 ms against 30 ms for the thump, so the crack dies first and
        // leaves the low tone. The weights add up to 1.1; a peak above 1 is clipped in Sample.
        s.mLeft[i] = 0.6 * thump + 0.5 * noise.Next() * Envelope(t, 0.001, 0.012);
    }
    return s;
}

TSignal UiClick()
{
    // A short tick of a high tone: the interface's click.
    TSignal s = Mono(0.05);
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        s.mLeft[i] = 0.5 * std::sin(2 * kPi * 1800.0 * t) * Envelope(t, 0.001, 0.012);
    }
    return s;
}

TSignal MenuOption()
{
    // Two soft rising notes: a menu opening onto its options.
    TSignal s = Mono(0.2);
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        const double first = 0.35 * std::sin(2 * kPi * 880.0 * t) * Envelope(t, 0.003, 0.04);
        // The second note runs on its own clock from 0.07 s, so its sine and its envelope both
        // start at zero. At t = 0.1 it is 0.03 s old, while the first note has faded to about 0.09
        // of its peak.
        const double late = t < 0.07 ? 0.0 : t - 0.07;
        const double second = t < 0.07 ? 0.0 : 0.35 * std::sin(2 * kPi * 1320.0 * late) * Envelope(late, 0.003, 0.05);
        s.mLeft[i] = first + second;
    }
    return s;
}

TSignal PopUpRise()
{
    // A quick upward glide: a pop-up sliding open.
    TSignal s = Mono(0.16);
    double phase = 0.0;
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        // The phase is summed step by step because the pitch changes: sin(2 * pi * f(t) * t) would
        // climb twice as fast as f(t). The pitch goes from 500 Hz to about 900 Hz at 0.16 s.
        phase += 2 * kPi * (500.0 + 2500.0 * t) / s.mRate;
        s.mLeft[i] = 0.35 * std::sin(phase) * Envelope(t, 0.004, 0.05);
    }
    return s;
}

TSignal PopUpBell()
{
    // A bright bell with one overtone: a pop-up, or an entry revealed.
    TSignal s = Mono(0.3);
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        const double tone = std::sin(2 * kPi * 1046.5 * t) + 0.4 * std::sin(2 * kPi * 2093.0 * t);
        s.mLeft[i] = 0.3 * tone * Envelope(t, 0.002, 0.09);
    }
    return s;
}

TSignal UiSlide()
{
    // A falling sweep: a strip sliding onto its place.
    TSignal s = Mono(0.15);
    double phase = 0.0;
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        // Summed as in PopUpRise, here falling from 900 Hz to about 450 Hz at 0.15 s. A much
        // longer sound would take the frequency through zero at 0.3 s.
        phase += 2 * kPi * (900.0 - 3000.0 * t) / s.mRate;
        s.mLeft[i] = 0.35 * std::sin(phase) * Envelope(t, 0.005, 0.06);
    }
    return s;
}

TSignal StickSwing()
{
    TSignal s = Mono(0.25);
    CNoise noise;
    double low = 0.0;
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        low += 0.15 * (noise.Next() - low); // a one-pole low pass: a swish, not a hiss
        // Half a sine wave over the whole sound, squared below so that it swells from silence and
        // returns to it smoothly. The 0.25 must match the length given to Mono.
        const double shape = std::sin(kPi * t / 0.25);
        s.mLeft[i] = 1.4 * low * shape * shape;
    }
    return s;
}

TSignal Whistle()
{
    TSignal s = Mono(0.7);
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        const double vibrato = 40.0 * std::sin(2 * kPi * 28.0 * t);
        const double phase = 2 * kPi * (2800.0 * t) + vibrato / 28.0 * std::sin(2 * kPi * 28.0 * t);
        // Fades in over 20 ms and out over the last 50 ms: at t = 0.675 the factor is 0.5. The 0.7
        // must match the length given to Mono, or the sound ends abruptly or the factor turns
        // negative.
        const double fade = std::fmin(1.0, std::fmin(t / 0.02, (0.7 - t) / 0.05));
        s.mLeft[i] = 0.45 * std::sin(phase) * fade;
    }
    return s;
}

TSignal GoalHorn()
{
    TSignal s = Mono(1.6);
    const double notes[] = {220.0, 277.18, 329.63};
    for (std::size_t i = 0; i < s.mLeft.size(); ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        double v = 0.0;
        // Each note carries four harmonics of falling strength. The sum cannot pass 3 * (1 + 1/2 +
        // 1/3 + 1/4) / 3, about 2.08, so the factor 0.3 below keeps the peak under 0.63, clear of
        // clipping.
        for (double f : notes)
            for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * f * h * t) / (h * 3.0);
        const double fade = std::fmin(1.0, std::fmin(t / 0.05, (1.6 - t) / 0.3));
        s.mLeft[i] = 0.3 * v * fade;
    }
    return s;
}

TSignal Crowd()
{
    // Made to loop: the noise is cross-faded with its own start at the end.
    TSignal s = Mono(2.0);
    CNoise noise;
    double low = 0.0;
    std::vector<double> raw(s.mLeft.size());
    for (double& v : raw) {
        // A smaller step than in StickSwing, so the noise comes out duller. The filter also takes
        // away much of the level, which the factor 3 raises again.
        low += 0.05 * (noise.Next() - low);
        v = low * 3.0;
    }
    const std::size_t fade = s.mRate / 5;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        double v = raw[i];
        if (i + fade >= raw.size()) {
            const double w = static_cast<double>(raw.size() - i) / fade;
            v = v * w + raw[i + fade - raw.size()] * (1.0 - w);
        }
        // One full sine cycle over the buffer, between 0.6 and 1.0, so the swell has the same
        // level where the loop meets its start.
        const double swell = 0.8 + 0.2 * std::sin(2 * kPi * static_cast<double>(i) / raw.size());
        s.mLeft[i] = 0.5 * v * swell;
    }
    return s;
}

TSignal MenuLoop()
{
    // Four bars at 120 beats a minute: an arpeggio over a bass line, stereo,
    // a whole number of beats so that it loops without a seam.
    TSignal s;
    s.mRate = 22050;
    s.mStereo = true;
    const double beat = 0.5;
    const std::size_t frames = static_cast<std::size_t>(16 * beat * s.mRate);
    s.mLeft.assign(frames, 0.0);
    s.mRight.assign(frames, 0.0);
    const double roots[] = {110.0, 87.31, 130.81, 98.0}; // A, F, C, G
    const double arpeggio[] = {1.0, 1.25, 1.5, 2.0, 1.5, 1.25, 1.0, 1.5};
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / s.mRate;
        // A bar lasts 2 s and a step 0.25 s, so the eight arpeggio entries fill one bar. At t =
        // 2.6, bar is 1, step is 10.4, note is 2 and inNote is 0.1 s.
        const int bar = static_cast<int>(t / (4 * beat)) % 4;
        const double step = t / (beat / 2);
        const int note = static_cast<int>(step) % 8;
        const double inNote = (step - std::floor(step)) * (beat / 2);
        const double root = roots[bar];
        const double bass = std::sin(2 * kPi * root / 2 * t) * 0.35;
        // The envelope restarts from zero at each step and has fallen to about 0.05 by the next,
        // which softens the jump in pitch between notes.
        const double lead = std::sin(2 * kPi * root * 2 * arpeggio[note] * t) * Envelope(inNote, 0.005, 0.08) * 0.3;
        // The bass is equal on both sides and the lead is weaker on the left, so the arpeggio
        // leans to the right.
        s.mLeft[i] = bass + lead * 0.7;
        s.mRight[i] = bass + lead;
    }
    return s;
}

// The name is both what a list line must match, case included, and the path of the file below the
// output folder.
struct TRecipe {
    const char* mName;
    TSignal (*mMake)();
};

const TRecipe kRecipes[] = {
    {"sfx/ui_click.wav", &UiClick},
    {"sfx/ui_slide.wav", &UiSlide},
    {"sfx/puck_hit.wav", &PuckHit},
    {"sfx/stick_swing.wav", &StickSwing},
    {"sfx/whistle.wav", &Whistle},
    {"sfx/goal_horn.wav", &GoalHorn},
    {"sfx/crowd_loop.wav", &Crowd},
    {"music/menu_loop.wav", &MenuLoop},
    {"sound/wav/menu_option.wav", &MenuOption},
    {"sfx/popup_rise.wav", &PopUpRise},
    {"sfx/popup_bell.wav", &PopUpBell},
};

// Writes the low byte first, as WAVE requires, whatever the byte order of the machine. Bits above
// the 16th are dropped.
void Put16(std::vector<unsigned char>& out, unsigned int v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, unsigned int v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Takes exactly four characters and no terminator, so `four` must point to at least four.
void PutText(std::vector<unsigned char>& out, const char* four) { out.insert(out.end(), four, four + 4); }

// Clips before scaling, since a louder value would not fit a short. Scaling by 32767 keeps both
// sides equal: 1.0 gives 32767 and -1.0 gives -32767.
short Sample(double v)
{
    v = v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
    return static_cast<short>(std::lround(v * 32767.0));
}

// The canonical 44-byte header and one "data" chunk.
std::vector<unsigned char> EncodeWave(const TSignal& s)
{
    const unsigned int channels = s.mStereo ? 2 : 1;
    const unsigned int frames = static_cast<unsigned int>(s.mLeft.size());
    const unsigned int dataBytes = frames * channels * 2;
    std::vector<unsigned char> out;
    PutText(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
    // samples.
    Put32(out, 36 + dataBytes);
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    Put32(out, 16);
    // Format 1 is plain PCM. The fields that follow must agree with each other: a mono sound at
    // 22050 Hz has 2 bytes a frame and 44100 bytes a second.
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, s.mRate);
    Put32(out, s.mRate * channels * 2);
    Put16(out, channels * 2);
    Put16(out, 16);
    PutText(out, "data");
    Put32(out, dataBytes);
    for (unsigned int i = 0; i < frames; ++i) {
        Put16(out, static_cast<unsigned short>(Sample(s.mLeft[i])));
        if (s.mStereo) Put16(out, static_cast<unsigned short>(Sample(s.mRight[i])));
    }
    return out;
}

// The carriage return counts as space, so lists with Windows line ends work too. A blank line
// gives an empty string, which main skips.
std::string Trim(const std::string& line)
{
    const char* spaces = " \t\r\n";
    const std::size_t first = line.find_first_not_of(spaces);
    if (first == std::string::npos) return std::string();
    return line.substr(first, line.find_last_not_of(spaces) - first + 1);
}

} // namespace

int main(int argc, char** argv)
{
    qor::tools::SetToolName("qsynth");
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: qsynth <synth.list> <output folder>\n"
                    "Writes every sound the list names (one file name a line) as a WAVE file.\n");
        return qor::tools::kExitOk;
    }
    if (argc != 3) return qor::tools::UsageError("expected a sound list and an output folder");
    std::vector<unsigned char> list;
    if (!qor::tools::ReadWholeFile(argv[1], list, 1u << 20)) return qor::tools::kExitFailure;
    const std::string text(list.begin(), list.end());
    std::size_t start = 0;
    int line = 0;
    // The bound is inclusive and a last line without a newline sets start to size + 1, so that
    // line is still read and the loop then ends. For "a\nb" start goes 0, 2, 4.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string name = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        ++line;
        // Moved on before the blank-line test, or `continue` would read the same line for ever.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (name.empty()) continue;
        const TRecipe* recipe = nullptr;
        for (const TRecipe& r : kRecipes)
            if (name == r.mName) recipe = &r;
        // Stops at the first bad name; files written for earlier lines stay in place.
        if (!recipe || !qor::tools::IsSafeRelativeName(name)) {
            Error("%s:%d: no recipe for \"%s\"", argv[1], line, name.c_str());
            return qor::tools::kExitFailure;
        }
        const std::string path = qor::tools::JoinPath(argv[2], name);
        const std::string folder = path.substr(0, path.rfind('/'));
        const std::vector<unsigned char> bytes = EncodeWave(recipe->mMake());
        if (!qor::tools::MakeFolders(folder) || !qor::tools::WriteWholeFile(path, bytes.data(), bytes.size()))
            return qor::tools::kExitFailure;
    }
    return qor::tools::kExitOk;
}
