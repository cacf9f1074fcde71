// The effect names for lumivo-render: the ones every host shares (hosts/common).
#pragma once

#include "PresetNames.h"

namespace lumivo::cli {

using host::FindPreset;
using host::kPresetCount;
using host::PresetList;
using host::PresetName;

} // namespace lumivo::cli
