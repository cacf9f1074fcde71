// The module's entry points: OBS loads lumivo-particles.so, and it registers its one source.
#include <obs-module.h>

#include "ParticleSource.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("lumivo-particles", "en-US")

MODULE_EXPORT const char* obs_module_description(void) { return "Lumivo particle effects as a live source"; }

MODULE_EXPORT bool obs_module_load(void) {
    obs_register_source(&lumivo::obs::ParticleSourceInfo());
    blog(LOG_INFO, "[lumivo-particles] loaded (version " LUMIVO_OBS_VERSION ")");
    return true;
}
