// The preset table. Each preset writes only its own members; members it leaves out
// keep whatever an earlier preset or the settings put there.
#include "particles/Presets.h"

#include <charconv>

namespace lumivo {
namespace {

// A name's position is the preset index that FindPreset returns and ApplyPresetValues takes, so
// the order must match kPresetWriters. A name added or moved here alone would select another
// preset's values.
constexpr const char* kPresetNames[kPresetCount] = {"Plain", "Fountain",  "Jet",  "Bubbles",
                                                    "Snow",  "Starfield", "Burst"};

// Takes the array by reference to exactly three floats, so a member of another length does not
// compile. All three slots are written, including those beyond ImageCount.
void SetImages(float (&member)[3], float a, float b, float c) {
    member[0] = a;
    member[1] = b;
    member[2] = c;
}

// Of the per-image numbers only slot 0 is written. With one image in use ChooseImage returns 0, so
// generation does not read what an earlier preset left in slots 1 and 2.
void ApplyPlain(EmitterParams& e) {
    e.ParticleCount = 100;
    e.EmissionInterval = 10.0f;
    e.Additive = 0;
    e.ImageCount = 1;
    e.ImageChance[0] = 1.0f;
    e.ImageSize[0] = 5.0f;
    e.SizeVariation = 0.0f;
    e.ImageSizeMode[0] = 0;
    e.ImageAlpha[0] = 1.0f;
    e.Gravity = {0.0f, 10.0f, 0.0f, 1.0f};
    e.ImageLife[0] = 2000.0f;
    e.LifeVariation = 10.0f;
    e.Velocity = {200.0f, 500.0f, 200.0f, 1.0f};
    // A non-zero flip makes RandomVelocity draw a sign for that axis. With 100 percent variation,
    // x runs from -400 to 400 and y from -1000 to 1000.
    e.VelocityFlip = {1.0f, 1.0f, 1.0f, 1.0f};
    e.VelocityVariation = {100.0f, 100.0f, 100.0f, 1.0f};
    e.ImagePosition[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    e.PositionSpread = {0.0f, 0.0f, 0.0f, 1.0f};
    e.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    // Clears all three names, so textures set by an earlier preset do not stay behind.
    e.TextureName[0] = e.TextureName[1] = e.TextureName[2] = EmptyTextureName();
}

void ApplyFountain(EmitterParams& e) {
    e.ParticleCount = 20000;
    // BatchSizeFor gives 33 for this interval (33.366 / 1, truncated). The 20000 particles
    // therefore take 607 batches, and the last one waits about 20 seconds.
    e.EmissionInterval = 1.0f;
    e.Additive = 1;
    e.ImageCount = 1;
    e.ImageChance[0] = 1.0f;
    e.ImageSize[0] = 20.0f;
    e.SizeVariation = 0.0f;
    e.ImageSizeMode[0] = 0;
    e.ImageAlpha[0] = 1.0f;
    e.Gravity = {0.0f, 30.0f, 0.0f, 1.0f};
    e.ImageLife[0] = 2000.0f;
    // Vary only lengthens a life, so 100 percent means 2000 to 4000 ms, not 0 to 4000.
    e.LifeVariation = 100.0f;
    e.Velocity = {300.0f, 2000.0f, 600.0f, 1.0f};
    e.VelocityFlip = {1.0f, 0.0f, 1.0f, 1.0f};
    // The y flip is 0, so y keeps its sign and stays within 20 percent of 2000, from 1600 to 2400.
    // x and z may point either way.
    e.VelocityVariation = {100.0f, 20.0f, 100.0f, 1.0f};
    e.ImagePosition[0] = {0.0f, -500.0f, 0.0f, 1.0f};
    e.PositionSpread = {0.0f, 0.0f, 0.0f, 1.0f};
    e.Color = {0.16f, 0.5f, 1.0f, 1.0f};
    e.TextureName[0] = e.TextureName[1] = e.TextureName[2] = L"particle-2.bmp";
}

void ApplyJet(EmitterParams& e) {
    e.ParticleCount = 600;
    e.EmissionInterval = 8.0f;
    e.Additive = 0;
    e.ImageCount = 3;
    // ChooseImage compares a draw of 0 to 99 with the running sum of shares: 0 to 69 gives image
    // 0, 70 to 89 image 1 and the rest image 2. The third share is not consulted.
    SetImages(e.ImageChance, 0.7f, 0.2f, 0.1f);
    SetImages(e.ImageSize, 20.0f, 20.0f, 20.0f);
    e.SizeVariation = 50.0f;
    e.ImageSizeMode[0] = e.ImageSizeMode[1] = e.ImageSizeMode[2] = 1;
    SetImages(e.ImageAlpha, 0.4f, 0.2f, 0.4f);
    e.Gravity = {0.0f, 10.0f, 0.0f, 1.0f};
    SetImages(e.ImageLife, 2000.0f, 2000.0f, 2000.0f);
    e.LifeVariation = 100.0f;
    e.Velocity = {800.0f, 0.0f, 0.0f, 1.0f};
    // With no flips, no sign coins are drawn. Setting one non-zero adds a draw per particle and so
    // shifts every later random value in the array.
    e.VelocityFlip = {0.0f, 0.0f, 0.0f, 1.0f};
    e.VelocityVariation = {30.0f, 0.0f, 0.0f, 1.0f};
    e.ImagePosition[0] = e.ImagePosition[1] = e.ImagePosition[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    e.PositionSpread = {0.0f, 0.0f, 0.0f, 1.0f};
    e.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    e.TextureName[0] = L"Jet2.png";
    e.TextureName[1] = L"Jet_Smoke2.png";
    e.TextureName[2] = L"Gurgle01.png";
}

// Leaves VelocityFlip as it was.
void ApplyBubbles(EmitterParams& e) {
    e.ParticleCount = 1000;
    e.EmissionInterval = 1.5f;
    e.Additive = 0;
    e.ImageCount = 1;
    // These shares do not matter while ImageCount is 1, because ChooseImage then returns 0
    // whatever was drawn.
    SetImages(e.ImageChance, 0.98f, 0.01f, 0.01f);
    SetImages(e.ImageSize, 100.0f, 30.0f, 30.0f);
    e.SizeVariation = 0.0f;
    e.ImageSizeMode[0] = 1;
    e.ImageSizeMode[1] = e.ImageSizeMode[2] = 2;
    SetImages(e.ImageAlpha, 0.2f, 0.3f, 0.3f);
    e.Gravity = {0.0f, 25.0f, 0.0f, 1.0f};
    SetImages(e.ImageLife, 2000.0f, 1500.0f, 1500.0f);
    e.LifeVariation = 10.0f;
    // Directions depend on the flips already in the block: after Jet every axis keeps its sign,
    // after Fountain x and z may turn, and after Plain y may turn as well.
    e.Velocity = {50.0f, 300.0f, 200.0f, 1.0f};
    e.VelocityVariation = {100.0f, 50.0f, 100.0f, 1.0f};
    // The two upper images sit 100 units above image 0, read back after it is written.
    e.ImagePosition[0] = {0.0f, 0.0f, 300.0f, 1.0f};
    // The sum is 100 here. Changing the y of image 0 moves the other two along with it.
    const float above = e.ImagePosition[0].y + 100.0f;
    e.ImagePosition[1] = e.ImagePosition[2] = {0.0f, above, 300.0f, 1.0f};
    e.PositionSpread = {5.0f, 5.0f, 0.0f, 1.0f};
    e.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    e.TextureName[0] = L"Gurgle.png";
    e.TextureName[1] = L"Gurgle01.png";
    e.TextureName[2] = L"Gurgle02.png";
}

void ApplySnow(EmitterParams& e) {
    e.ParticleCount = 300;
    e.EmissionInterval = 15.0f;
    e.Additive = 0;
    e.ImageCount = 1;
    e.ImageChance[0] = e.ImageChance[1] = 0.5f;
    e.ImageSize[0] = e.ImageSize[1] = 20.0f;
    e.SizeVariation = 50.0f;
    e.ImageSizeMode[0] = e.ImageSizeMode[1] = 0;
    e.ImageAlpha[0] = e.ImageAlpha[1] = 0.8f;
    e.Gravity = {10.0f, 10.0f, 0.0f, 1.0f};
    e.ImageLife[0] = e.ImageLife[1] = 5000.0f;
    e.LifeVariation = 10.0f;
    // y is negative and has no flip, so with 100 percent variation it lies between -200 and 0 and
    // never points up.
    e.Velocity = {100.0f, -100.0f, 200.0f, 1.0f};
    e.VelocityFlip = {1.0f, 0.0f, 1.0f, 1.0f};
    e.VelocityVariation = {100.0f, 100.0f, 100.0f, 1.0f};
    e.ImagePosition[0] = e.ImagePosition[1] = {0.0f, 600.0f, 500.0f, 1.0f};
    // 50 percent to either side of the base covers one full canvas width on x. The spread on z is
    // also measured against the width.
    e.PositionSpread = {50.0f, 0.0f, 50.0f, 1.0f};
    e.Color = {1.0f, 1.0f, 1.0f, 1.0f};
    e.TextureName[0] = L"SNOW.png";
    e.TextureName[1] = L"particle-2.PNG";
}

// Leaves ImageSizeMode as it was.
void ApplyStarfield(EmitterParams& e) {
    e.ParticleCount = 300;
    e.EmissionInterval = 5.0f;
    e.Additive = 1;
    e.ImageCount = 2;
    // Draws 0 to 49 give image 0 and 50 to 99 image 1.
    e.ImageChance[0] = e.ImageChance[1] = 0.5f;
    e.ImageSize[0] = e.ImageSize[1] = 20.0f;
    e.SizeVariation = 0.0f;
    e.ImageAlpha[0] = e.ImageAlpha[1] = 0.8f;
    e.Gravity = {0.0f, 0.0f, 0.0f, 1.0f};
    e.ImageLife[0] = e.ImageLife[1] = 2000.0f;
    e.LifeVariation = 10.0f;
    // Variation multiplies the base speed, so the zero x and y stay zero despite their 100
    // percent. z runs from 3000 to 9000.
    e.Velocity = {0.0f, 0.0f, 6000.0f, 1.0f};
    e.VelocityFlip = {0.0f, 0.0f, 0.0f, 1.0f};
    e.VelocityVariation = {100.0f, 100.0f, 50.0f, 1.0f};
    e.ImagePosition[0] = e.ImagePosition[1] = {0.0f, 0.0f, -400.0f, 1.0f};
    e.PositionSpread = {50.0f, 50.0f, 40.0f, 1.0f};
    e.Color = {0.8f, 0.8f, 0.8f, 1.0f};
    e.TextureName[0] = L"SNOW.png";
    e.TextureName[1] = L"particle-2.PNG";
}

void ApplyBurst(EmitterParams& e) {
    e.ParticleCount = 5000;
    // The batch size comes to 3336, so the first 3336 particles share the first release and the
    // other 1664 follow one tick later.
    e.EmissionInterval = 0.01f;
    e.Additive = 1;
    e.ImageCount = 3;
    // 0.3f is slightly above 0.3, so a draw of 30 still gives image 0 and a draw of 60 still gives
    // image 1. Image 2 takes 61 to 99, which is 39 draws in 100 whatever its own share says.
    SetImages(e.ImageChance, 0.3f, 0.3f, 0.2f);
    SetImages(e.ImageSize, 10.0f, 50.0f, 80.0f);
    e.SizeVariation = 0.0f;
    e.ImageSizeMode[0] = 0;
    e.ImageSizeMode[1] = 1;
    e.ImageSizeMode[2] = 0;
    SetImages(e.ImageAlpha, 1.0f, 1.0f, 1.0f);
    e.Gravity = {0.0f, 20.0f, 0.0f, 1.0f};
    SetImages(e.ImageLife, 1000.0f, 1000.0f, 1200.0f);
    e.LifeVariation = 100.0f;
    e.Velocity = {800.0f, 800.0f, 800.0f, 1.0f};
    e.VelocityFlip = {1.0f, 0.0f, 1.0f, 1.0f};
    e.VelocityVariation = {100.0f, 100.0f, 100.0f, 1.0f};
    e.ImagePosition[0] = e.ImagePosition[1] = e.ImagePosition[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    e.PositionSpread = {2.0f, 2.0f, 2.0f, 1.0f};
    e.Color = {0.16f, 0.5f, 1.0f, 1.0f};
    e.TextureName[0] = L"particle-2.bmp";
    e.TextureName[1] = L"explosion.png";
    e.TextureName[2] = L"darkspot.png";
}

// Same order as kPresetNames. Raising kPresetCount without adding a writer still compiles but
// leaves a null pointer at the end, which ApplyPresetValues would call.
constexpr void (*kPresetWriters[kPresetCount])(EmitterParams&) = {ApplyPlain, ApplyFountain,  ApplyJet,  ApplyBubbles,
                                                                  ApplySnow,  ApplyStarfield, ApplyBurst};

// Comparing the lengths first keeps b[i] in range. Only A to Z are folded, so the result does not
// depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace

// The returned pointer refers to a string literal: it stays valid for the whole run and must not
// be freed.
const char* PresetName(int32_t index) {
    if (index < 0 || index >= kPresetCount) return nullptr;
    return kPresetNames[index];
}

// Names are tried before numbers. "burst" gives 6, "3" and "03" give 3, and "7" gives -1.
int32_t FindPreset(std::string_view nameOrIndex) {
    for (int32_t i = 0; i < kPresetCount; ++i) {
        if (EqualsIgnoringCase(nameOrIndex, kPresetNames[i])) return i;
    }
    // Digits only: no sign, no spaces, nothing after the number.
    if (nameOrIndex.empty()) return -1;
    // from_chars accepts a leading minus, so without this scan "-0" would be taken as preset 0.
    for (char c : nameOrIndex) {
        if (c < '0' || c > '9') return -1;
    }
    int32_t index = -1;
    // The view need not end in a null character, so the end is passed explicitly. A number too
    // large for int32 comes back as an error and is refused on the next line.
    const auto [end, error] = std::from_chars(nameOrIndex.data(), nameOrIndex.data() + nameOrIndex.size(), index);
    if (error != std::errc() || end != nameOrIndex.data() + nameOrIndex.size()) return -1;
    return (index >= 0 && index < kPresetCount) ? index : -1;
}

bool ApplyPresetValues(int32_t index, EmitterParams& emitter) {
    // The table call below has no check of its own, so the index must be tested before it.
    if (index < 0 || index >= kPresetCount) return false;
    kPresetWriters[index](emitter);
    return true;
}

} // namespace lumivo
