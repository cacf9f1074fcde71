// Loading of the particle images: each name resolved through the media search, each
// slot loaded on its own; a failure leaves the slot empty and never stops bring-up.
#include "framework/MediaSearch.h"
#include "framework/TextureLoader.h"
#include "render/ParticleDrawer.h"

namespace lumivo {
namespace {

using namespace device;

// Paths are resolved into a buffer of this many characters, as hosts of the engine
// have always assumed.
constexpr int kPathCapacity = 260;

} // namespace

bool ParticleDrawer::LoadTextures(Device* device, const wchar_t* const names[3], int32_t imageCount) {
    wchar_t path[kPathCapacity];
    bool firstLoaded = false;
    for (int slot = 0; slot < 3; ++slot) {
        m_Textures[slot].Reset();
        if (slot > 0 && imageCount < slot + 1) continue;
        const wchar_t* name = names[slot];
        if (!name || name[0] == L'\0') continue;
        FrameworkFindMediaFile(path, kPathCapacity, name);
        const Result result = LoadTextureFromFile(device, path, &m_Textures[slot]);
        if (Failed(result)) m_Textures[slot].Reset();
        if (slot == 0) firstLoaded = Succeeded(result);
    }
    return firstLoaded;
}

} // namespace lumivo
