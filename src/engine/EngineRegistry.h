// The engines this library made and has not yet released, so that GetLumivoEngineExt can
// answer for any pointer a host hands it (a foreign or released one gives null) without
// touching the object behind it. The one process-wide object beside the two the system
// names; it holds addresses only.
#pragma once

class ILumivoEngine;

namespace lumivo {

class LumivoEngine;

// False when the engine could not be noted (it then has no extension to hand out).
bool RegisterEngine(LumivoEngine* engine);
void UnregisterEngine(LumivoEngine* engine);
// The engine at that address, if it is a live one of ours; else null.
LumivoEngine* FindEngine(const ILumivoEngine* address);

} // namespace lumivo
