// What the tests that cap a child's address space need: whether this build can be capped
// at all, and how much address space the process holds.
#pragma once

#include <cstdint>

namespace lumivo::test {

// The address and thread sanitizers reserve more address space than a cap would allow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// VmSize of this process in bytes, or 0.
uint64_t AddressSpaceInUse();

} // namespace lumivo::test
