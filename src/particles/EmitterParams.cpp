// The library's constant empty texture name.
#include "particles/EmitterParams.h"

namespace lumivo {

const wchar_t* EmptyTextureName() {
    static constexpr wchar_t kEmpty[] = L"";
    return kEmpty;
}

} // namespace lumivo
