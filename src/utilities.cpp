#include "utilities.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "untra/run.hpp"

namespace untra {

void fail_allocation(const char* message) { throw Error(Status::OutOfMemory, message); }

// "%.6f" without the C library's format parsing. When the shortest decimal form that reads back as
// v has at most six decimals and |v| < 2^32 (so that half a unit in the last place is below
// 0.5e-6), v lies strictly within 0.5e-6 of that form, which is then also v rounded to six
// decimals: it only needs its zeros. Every other value takes the exact fixed-point conversion.
void append_fixed6(std::string& out, double v) {
    // The longest "%.6f" of a double has 309 digits before the point.
    char buf[400];
    // False for NaN and the infinities, which go on to the conversions below.
    if (std::fabs(v) < 4294967296.0) {
        // Very small values such as 1e-300 need more than 64 characters in fixed form; to_chars
        // then returns an error and the six-decimal conversion takes over.
        auto res = std::to_chars(buf, buf + 64, v, std::chars_format::fixed);
        if (res.ec == std::errc()) {
            const char* dot = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(res.ptr - buf)));
            const size_t decimals = dot ? static_cast<size_t>(res.ptr - dot - 1) : 0;
            if (decimals <= 6) {
                out.append(buf, static_cast<size_t>(res.ptr - buf));
                if (!dot) out += '.';
                // 0.5 gives "0.5" with one decimal and gets five zeros, "0.500000"; 3 gives "3"
                // without a point and becomes "3.000000".
                out.append(6 - decimals, '0');
                return;
            }
        }
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (res.ec == std::errc()) {
        out.append(buf, static_cast<size_t>(res.ptr - buf));
        return;
    }
    int n = std::snprintf(buf, sizeof buf, "%.6f", v);
    out.append(buf, static_cast<size_t>(n));
}

size_t fixed6_length(double v) {
    if (!std::isfinite(v)) return 4;  // "inf", "-inf", "nan"
    const double a = std::fabs(v) + 1;  // its whole part has the digits of |v| rounded up
    size_t digits = 1;
    if (a >= 1e15) {
        digits = static_cast<size_t>(std::floor(std::log10(a))) + 2;  // log10 may be one off
    } else {
        for (double p = 10; p <= a; p *= 10) ++digits;
    }
    return (std::signbit(v) ? 1 : 0) + digits + 7;
}

void append_int(std::string& out, long long v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(res.ptr - buf));
}

}  // namespace untra
