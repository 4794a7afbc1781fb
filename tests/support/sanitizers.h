// Whether this build runs under AddressSanitizer: its shadow memory makes a process's peak memory
// and its address space no measure of what the program itself takes.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace testsupport
