// Result codes of the device layer: 32-bit, negative for failure. They carry the values
// hosts see, so a device result passes up through the engine unchanged; the engine layer
// checks that the values agree with the public header's, which this layer may not see.
#pragma once

#include <cstdint>

namespace lumivo::device {

using Result = int32_t;

inline constexpr Result S_OK = 0;
inline constexpr Result E_FAIL = static_cast<Result>(0x80004005u);
inline constexpr Result E_OUTOFMEMORY = static_cast<Result>(0x8007000Eu);
inline constexpr Result E_INVALIDARG = static_cast<Result>(0x80070057u);
// The framework's own failures: no device, no objects on it, a media file not found.
inline constexpr Result DXUTERR_CREATINGDEVICE = static_cast<Result>(0x80040905u);
inline constexpr Result DXUTERR_CREATINGDEVICEOBJECTS = static_cast<Result>(0x80040907u);
inline constexpr Result DXUTERR_MEDIANOTFOUND = static_cast<Result>(0x80040903u);

inline bool Failed(Result r) { return r < 0; }
inline bool Succeeded(Result r) { return r >= 0; }

} // namespace lumivo::device
