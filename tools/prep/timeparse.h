// Time texts of GPS tracks read as seconds since 1970-01-01T00:00:00 UTC.
//
// Without a layout a time is a plain number of seconds or an ISO 8601 date-time
// ("2008-10-23T02:53:04Z", "2008-10-23 02:53:04.25+08:00"). A layout is read like strptime's
// (see parse_time_layout). Times without an offset are taken as UTC: the result never depends on
// the machine's time zone.
#ifndef UNTRA_PREP_TIMEPARSE_H
#define UNTRA_PREP_TIMEPARSE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace untra_prep {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// Seconds since the epoch of a calendar date and time of day, `offset_minutes` east of UTC.
double civil_to_seconds(std::int64_t year, int month, int day, int hour, int minute, double second,
                        int offset_minutes);

// Reads a number of seconds or an ISO 8601 date-time. On failure returns false and says why.
bool parse_time_auto(std::string_view text, double& seconds, std::string& why);

// Reads `text` by a strptime-like layout:
//   %Y year, %y two-digit year (69-99: 19xx, 00-68: 20xx), %m month, %d or %e day, %j day of the
//   year, %H hour, %I hour on a 12-hour clock with %p (AM/PM), %M minute, %S second (a fraction
//   may follow: "04.25"), %f a fraction of a second (digits), %b %B %h English month names,
//   %z offset (Z, +hh, +hhmm, +hh:mm), %s seconds since the epoch, %T = %H:%M:%S,
//   %F = %Y-%m-%d, %D = %m/%d/%y, %R = %H:%M, %% a percent sign.
// White space in the layout matches any run of white space (or none); other characters must
// match exactly. The whole text must be used (trailing white space aside).
bool parse_time_layout(std::string_view text, std::string_view layout, double& seconds, std::string& why);

// parse_time_layout when `layout` is not empty, parse_time_auto otherwise.
bool parse_time(std::string_view text, std::string_view layout, double& seconds, std::string& why);

// Reads a whole text as a finite number ("12", "-3.5", "1e3", "+7"; surrounding white space allowed).
bool parse_number(std::string_view text, double& value);

}  // namespace untra_prep

#endif
