// libFuzzer target: the customiser's team database and jersey composition.
// The input is up to four parts split by the line "%%": a customiser
// configuration (text when it opens with '{', else binary with its digest
// appended), a texture entry (the same), the entry's mask bytes and the
// diffuse texture's top level. The team queries are asked of every team,
// and the palette of a team and skin, then both compositions run into
// memory: the one-shot one and the set-up screen's real-time one with its
// text caches, texts rendered as solid blocks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzDoc.h"
#include "game/JerseyComposer.h"
#include "game/RealTimeJersey.h"
#include "game/ZFCustomizer.h"
#include "res/EditRes.h"
#include "vyn/Notify.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

// Texts as blocks whose size follows the text, so the stamps move about.
class CBlockLettering final : public IJerseyLettering {
public:
    bool RenderText(const char* text, std::int32_t, std::uint32_t, std::int32_t boxWidth, std::int32_t boxHeight,
                    TJerseyText& out) override
    {
        const auto length = static_cast<std::int32_t>(std::strlen(text));
        out.mWidth = std::min(boxWidth, 3 * length + 1);
        out.mHeight = std::min(boxHeight, length + 1);
        out.mPixels.assign(std::size_t(out.mWidth) * std::size_t(out.mHeight), 0xFF000000u);
        for (std::size_t i = 0; i < out.mPixels.size(); i += 3) out.mPixels[i] = 0;
        return true;
    }
};

std::vector<std::string> Split(const std::uint8_t* data, std::size_t size)
{
    static const std::string kSeparator = "\n%%\n";
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (parts.size() < 3) {
        const std::size_t next = all.find(kSeparator, at);
        if (next == std::string::npos) break;
        parts.push_back(all.substr(at, next - at));
        at = next + kSeparator.size();
    }
    parts.push_back(all.substr(at));
    parts.resize(4);
    return parts;
}

bool Load(const std::string& bytes, qorfuzz::CRawDoc& doc)
{
    return !bytes.empty() &&
           qorfuzz::LoadTextOrBinary(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), doc);
}

// A texture document whose "Mips" level 0 holds `bytes`.
bool TextureDoc(const std::string& bytes, qorfuzz::CRawDoc& doc)
{
    res::EditRes edit;
    res::EditResRef mips = edit.GetRoot().AddPair(HStrNS("Mips"), res::Array()).mVal;
    const res::BinArray bin(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size()));
    return !mips.IsEmpty() && mips.Add(edit.Create(bin)) && edit.Binarize(doc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 18)) return 0;
    const std::vector<std::string> parts = Split(data, size);
    qorfuzz::CRawDoc configDoc, entryDoc, textureDoc;
    const res::CResLock config = Load(parts[0], configDoc) ? res::CResLock(&configDoc) : res::CResLock();

    CZFCustomizer customizer(config, nullptr);
    const std::uint32_t teams = customizer.GetNumTeams();
    for (std::uint32_t team = 0; team <= teams && team < 64; ++team) {
        char name[resFileId::kFullNameSize];
        (void)customizer.GetTeamRinkFlag(team).GetFullName(name, sizeof name);
        (void)customizer.GetTeamRinkLogo(team).GetFullName(name, sizeof name);
        qorfuzz::Check(CZFCustomizer::GetTeamName(team).GetLength() > 0);
    }
    HStrNS nick("x");
    qorfuzz::Check(!customizer.IsGCAvailable(nick) && nick.GetLength() == 0);

    const std::uint32_t pick = size > 0 ? data[size - 1] : 0;
    TJerseyPalette palette;
    const char* why = "";
    if (!AssembleJerseyPalette(config, pick % 10, pick / 10 % 8, palette, why)) return 0;
    if (!Load(parts[1], entryDoc)) return 0;
    TJerseyEntry entry;
    if (!ReadJerseyEntry(res::CResLock(&entryDoc), entry, why)) return 0;
    qorfuzz::Check(entry.Pixels() > 0 && entry.Pixels() <= kJerseyMaxPixels);

    const std::string& mask = parts[2];
    const std::string& diffuse = parts[3];
    CBlockLettering lettering;
    std::vector<std::uint8_t> rgb;
    const bool composed = ComposeJersey(entry, reinterpret_cast<const std::uint8_t*>(diffuse.data()), diffuse.size(),
                                        reinterpret_cast<const std::uint8_t*>(mask.data()), mask.size(), palette,
                                        &lettering, "fuzz name", "99", rgb, why);
    const bool whole = mask.size() >= entry.Pixels() && diffuse.size() / 3 >= entry.Pixels();
    qorfuzz::Check(composed == whole && (!composed || rgb.size() == 3 * entry.Pixels()));

    if (!TextureDoc(diffuse, textureDoc)) return 0;
    CRealTimeJersey jersey;
    if (!jersey.Prepare(res::CResLock(&textureDoc), reinterpret_cast<const std::uint8_t*>(mask.data()), mask.size(),
                        why))
        return 0;
    const char* names[] = {"ann", "ann", "abcdefghijk", "b"};
    const char* numbers[] = {"7", "7", "123", ""};
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* out = nullptr;
        const bool again = jersey.Compose(entry, palette, &lettering, names[i], numbers[i], out, why);
        qorfuzz::Check(again == whole && (!again || out != nullptr));
    }
    return 0;
}
