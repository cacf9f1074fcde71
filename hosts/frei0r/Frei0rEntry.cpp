// The frei0r entry points. Compiled twice: as the filter (particles over the host's frame) and,
// with LUMIVO_FREI0R_SOURCE, as the source (particles over transparent black). No exception
// may reach the host, so every entry point catches all.
#include "ParticleInstance.h"
#include "PluginParams.h"

// The header declares the entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <new>

namespace {

using lumivo::frei0r::ParticleInstance;

ParticleInstance* AsInstance(f0r_instance_t instance) { return static_cast<ParticleInstance*>(instance); }

} // namespace

extern "C" {

int f0r_init() { return 1; }

// Instances may outlive this call (some hosts destroy them afterwards), so it releases nothing.
void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (!info) return;
#if defined(LUMIVO_FREI0R_SOURCE)
    info->name = "Lumivo particles source";
    info->plugin_type = F0R_PLUGIN_TYPE_SOURCE;
    info->explanation = "A layer of particle effects over transparency, for a track above the clips";
#else
    info->name = "Lumivo particles";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->explanation = "Particle effects composited over the frame";
#endif
    info->author = "Lumivo";
    info->color_model = F0R_COLOR_MODEL_BGRA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = LUMIVO_FREI0R_VERSION_MAJOR;
    info->minor_version = LUMIVO_FREI0R_VERSION_MINOR;
    info->num_params = lumivo::frei0r::kParamCount;
}

void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    const lumivo::frei0r::ParamInfo* param = lumivo::frei0r::FindParamInfo(param_index);
    if (!info || !param) return;
    info->name = param->Name;
    info->type = param->Type;
    info->explanation = param->Explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    try {
        return new ParticleInstance(width, height);
    } catch (...) {
        return nullptr;
    }
}

void f0r_destruct(f0r_instance_t instance) { delete AsInstance(instance); }

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    if (!instance) return;
    try {
        AsInstance(instance)->SetParam(param_index, param);
    } catch (...) {
    }
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    if (!instance) return;
    try {
        AsInstance(instance)->GetParam(param_index, param);
    } catch (...) {
    }
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
    if (!instance) return;
    try {
#if defined(LUMIVO_FREI0R_SOURCE)
        // A source draws over nothing, whatever the host hands in.
        inframe = nullptr;
#endif
        AsInstance(instance)->Update(time, inframe, outframe);
    } catch (...) {
    }
}

} // extern "C"
