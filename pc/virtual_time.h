#pragma once
// Virtual time of the emulated PC: one integer base, nanoseconds since power-on.
// 64 bits hold 292 years, so it never wraps in a run. Devices keep their own
// clocks and convert absolute counts (never accumulate rounded deltas), so
// a 70.086 Hz retrace or a 19293 Hz GF1 output does not drift.
#include <cstdint>

__extension__ typedef __int128 VirtualTimeWide;  // exact products of 64-bit counts

namespace pc {

using VirtualTime = std::int64_t;  // nanoseconds

inline constexpr VirtualTime kNanosecond = 1;
inline constexpr VirtualTime kMicrosecond = 1000;
inline constexpr VirtualTime kMillisecond = 1000 * kMicrosecond;
inline constexpr VirtualTime kSecond = 1000 * kMillisecond;
inline constexpr VirtualTime kNever = INT64_MAX;

// Both conversions take the 64-bit way while the product fits (the first
// days of a run at audio rates) and the 128-bit one after; the results are
// the same, the 64-bit division is several times cheaper.

// Time of clock edge n for a clock of num/den Hz (e.g. 25175000/800 lines
// per second), rounded down; exact for any n a run can reach.
constexpr VirtualTime TimeOfClock(std::int64_t n, std::int64_t hz_num, std::int64_t hz_den = 1) {
    std::int64_t scale = 0;
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(hz_den, kSecond, &scale) && !__builtin_mul_overflow(n, scale, &product)) return product / hz_num;
    // n * den * 1e9 / num, split to stay within 64 bits
    const VirtualTimeWide t = static_cast<VirtualTimeWide>(n) * hz_den * kSecond / hz_num;
    return static_cast<VirtualTime>(t);
}

// Number of whole clock edges that have happened by time t.
constexpr std::int64_t ClocksAt(VirtualTime t, std::int64_t hz_num, std::int64_t hz_den = 1) {
    std::int64_t divisor = 0;
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(hz_den, kSecond, &divisor) && !__builtin_mul_overflow(t, hz_num, &product)) return product / divisor;
    const VirtualTimeWide n = static_cast<VirtualTimeWide>(t) * hz_num / (static_cast<VirtualTimeWide>(hz_den) * kSecond);
    return static_cast<std::int64_t>(n);
}

}  // namespace pc
