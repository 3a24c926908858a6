/*
 * Turns one time text into seconds since the epoch, either by guessing between a plain number and
 * an ISO 8601 date-time or by walking a layout directive by directive. Both routes fill a Fields
 * record with small readers that advance a shared position, then hand it to finish, which checks
 * the ranges and resolves 12-hour clocks and days of the year. The calendar arithmetic is done on
 * integers with no call to the system's time functions, so locale and time zone play no part. A
 * reader that fails leaves its position where it was, and failure travels up as false with a
 * reason in `why`.
 */
#include "timeparse.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace untra_prep {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12, since it indexes the table directly; finish therefore checks the month before
// it asks for the month's length.
int days_in_month(std::int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A calendar date and time being read; the fields not given keep 1970-01-01 00:00:00 UTC.
struct Fields {
    // A yday of 0 means no day of the year was given; the %j directive refuses 0, so the two
    // cannot be confused.
    std::int64_t year = 1970;
    int month = 1, day = 1, yday = 0, hour = 0, minute = 0;
    double second = 0;
    int offset = 0;  // minutes east of UTC
    // The flags record which directives were seen, so finish can combine hour and AM/PM in
    // whatever order the layout names them.
    bool pm = false, has_ampm = false, twelve = false, has_month_day = false;
    bool has_epoch = false;
    double epoch = 0;
};

// Reads 1..max_digits digits at text[pos].
bool read_int(std::string_view text, size_t& pos, int min_digits, int max_digits, std::int64_t& value) {
    // Works on a copy of the position, so a text with too few digits leaves both pos and value
    // unchanged. Equal limits ask for an exact width: with 2 and 2, "123" gives 12 and leaves the
    // 3. Callers ask for at most four digits, so v cannot overflow.
    size_t p = pos;
    std::int64_t v = 0;
    while (p < text.size() && is_digit(text[p]) && int(p - pos) < max_digits) v = v * 10 + (text[p++] - '0');
    if (int(p - pos) < min_digits) return false;
    value = v;
    pos = p;
    return true;
}

// Reads the digits of a fraction (after the decimal point) as a value in [0, 1).
bool read_fraction_digits(std::string_view text, size_t& pos, double& value) {
    size_t p = pos;
    while (p < text.size() && is_digit(text[p])) ++p;
    if (p == pos) return false;
    // Parsing "0." plus the digits keeps leading zeros significant: "25" gives 0.25 and "05" gives
    // 0.05.
    std::string digits = "0.";
    digits.append(text.substr(pos, p - pos));
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    value = v;
    pos = p;
    return true;
}

// Z, +hh, +hhmm or +hh:mm (and the same with '-').
bool read_offset(std::string_view text, size_t& pos, int& minutes) {
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
        minutes = 0;
        return true;
    }
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
    // The sign applies to hours and minutes together: "-03:30" is -(3 * 60 + 30) = -210.
    const int sign = text[pos] == '-' ? -1 : 1;
    size_t p = pos + 1;
    std::int64_t hh = 0, mm = 0;
    if (!read_int(text, p, 2, 2, hh)) return false;
    // A colon commits the text to two minute digits. Without one, minutes are taken only if two
    // digits follow, so "+08" stands alone and "+0530" gives 330.
    if (p < text.size() && text[p] == ':') {
        ++p;
        if (!read_int(text, p, 2, 2, mm)) return false;
    } else if (p + 1 < text.size() && is_digit(text[p]) && is_digit(text[p + 1])) {
        read_int(text, p, 2, 2, mm);
    }
    if (hh > 18 || mm > 59) return false;
    minutes = sign * int(hh * 60 + mm);
    pos = p;
    return true;
}

// Checks the ranges and turns the fields into seconds.
bool finish(Fields& f, double& seconds, std::string& why) {
    // An epoch value is already the answer, so it overrides the other fields, the offset included,
    // and skips their checks.
    if (f.has_epoch) {
        seconds = f.epoch;
        return true;
    }
    if (f.twelve) {
        if (f.hour < 1 || f.hour > 12) {
            why = "hour " + std::to_string(f.hour) + " is not on a 12-hour clock";
            return false;
        }
        // The remainder sends 12 to 0 before the PM half is added: 12 AM is 0, 12 PM is 12 and 1
        // PM is 13. Without an AM/PM mark the hour counts as morning.
        f.hour = f.hour % 12 + (f.pm ? 12 : 0);
    } else if (f.has_ampm) {
        if (f.hour > 12) {
            why = "hour " + std::to_string(f.hour) + " with AM/PM";
            return false;
        }
        // A 24-hour directive combined with AM/PM follows the same rule: 12 becomes 0 first, so
        // that 12 PM ends at 12 and not 24.
        if (f.hour == 12) f.hour = 0;
        if (f.pm) f.hour += 12;
    }
    // The day of the year counts only when no month or day was read; otherwise those win.
    if (f.yday > 0 && !f.has_month_day) {
        if (f.yday > (leap(f.year) ? 366 : 365)) {
            why = "day of the year " + std::to_string(f.yday) + " is out of range";
            return false;
        }
        // Peels off whole months until the rest fits. Day 60 of 2023 goes 60, 29, 1 and lands on 1
        // March; in 2024 it stops at 29 February. The check above keeps the month from running
        // past December.
        int d = f.yday;
        f.month = 1;
        while (d > days_in_month(f.year, f.month)) d -= days_in_month(f.year, f.month++);
        f.day = d;
    }
    if (f.month < 1 || f.month > 12) {
        why = "month " + std::to_string(f.month) + " is out of range";
        return false;
    }
    if (f.day < 1 || f.day > days_in_month(f.year, f.month)) {
        why = "day " + std::to_string(f.day) + " is out of range for month " + std::to_string(f.month);
        return false;
    }
    if (f.hour > 23) {
        why = "hour " + std::to_string(f.hour) + " is out of range";
        return false;
    }
    if (f.minute > 59) {
        why = "minute " + std::to_string(f.minute) + " is out of range";
        return false;
    }
    // Second 60 is let through for leap seconds and rolls into the next minute in the sum. The
    // negated form also rejects NaN.
    if (!(f.second < 61)) {
        why = "second is out of range";
        return false;
    }
    seconds = civil_to_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second, f.offset);
    return true;
}

// Kept in lower case because read_month_name lowers the text before comparing.
const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};

bool read_month_name(std::string_view text, size_t& pos, int& month) {
    for (int m = 0; m < 12; ++m) {
        const std::string_view full = kMonths[m];
        // The full name is tried before its first three letters; the other way round "march" would
        // match as "mar" and leave "ch" unread.
        for (size_t len : {full.size(), size_t(3)}) {
            if (pos + len > text.size()) continue;
            bool same = true;
            for (size_t i = 0; i < len && same; ++i)
                same = std::tolower(static_cast<unsigned char>(text[pos + i])) == full[i];
            if (same) {
                month = m + 1;
                pos += len;
                return true;
            }
        }
    }
    return false;
}

// The layout with %T, %F, %D and %R written out.
std::string expand_layout(std::string_view layout) {
    std::string out;
    for (size_t i = 0; i < layout.size(); ++i) {
        // A lone percent sign at the end is copied as it is, and parse_time_layout then fails on
        // it.
        if (layout[i] != '%' || i + 1 >= layout.size()) {
            out += layout[i];
            continue;
        }
        const char d = layout[++i];
        if (d == 'T')
            out += "%H:%M:%S";
        else if (d == 'F')
            out += "%Y-%m-%d";
        else if (d == 'D')
            out += "%m/%d/%y";
        else if (d == 'R')
            out += "%H:%M";
        else {
            // Other directives are copied as a pair, so in "%%T" the second percent sign is
            // consumed here and the T stays a literal.
            out += '%';
            out += d;
        }
    }
    return out;
}

}  // namespace

// Counts in 400-year eras of 146097 days, with years starting in March. For 1970-01-01: y = 1969,
// era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // January and February belong to the year before, which puts the leap day at the very end of a
    // year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // era -1 and yoe 399, keeping yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days before the month, counted from March: April gives (153 + 2) / 5 = 31, May (306 + 2) / 5
    // = 61.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

double civil_to_seconds(std::int64_t year, int month, int day, int hour, int minute, double second,
                        int offset_minutes) {
    // East of UTC the local clock is ahead, so the offset is subtracted: 02:53 at +08:00 is 18:53
    // UTC of the day before.
    const std::int64_t whole = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 -
                               std::int64_t(offset_minutes) * 60;
    // Whole seconds join the integer sum and only the fraction is added as a double.
    const double s = std::floor(second);
    return double(whole + std::int64_t(s)) + (second - s);
}

bool parse_number(std::string_view text, double& value) {
    text = trim(text);
    // std::from_chars does not accept a leading plus sign, so one is removed here; a second one is
    // refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end pointer must reach the end of the text, so "12x" fails. std::from_chars also accepts
    // "inf" and "nan", which the finite test turns away.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parse_time_auto(std::string_view text, double& seconds, std::string& why) {
    text = trim(text);
    // Numbers come first, so a bare "2008" means 2008 seconds and not a year.
    if (parse_number(text, seconds)) return true;
    // Set ahead of time so that each early return below carries it; finish replaces it when a
    // field is out of range.
    why = "neither a number of seconds nor an ISO 8601 date-time";
    Fields f;
    size_t p = 0;
    std::int64_t v = 0;
    if (!read_int(text, p, 4, 4, f.year)) return false;
    if (p >= text.size() || (text[p] != '-' && text[p] != '/')) return false;
    // The second separator must equal the first: "2008/10/23" passes, "2008-10/23" does not.
    const char sep = text[p++];
    if (!read_int(text, p, 2, 2, v)) return false;
    f.month = int(v);
    if (p >= text.size() || text[p] != sep) return false;
    ++p;
    if (!read_int(text, p, 2, 2, v)) return false;
    f.day = int(v);
    // A date alone is accepted and means midnight UTC. Once a time begins, hour and minute are
    // required while seconds and offset are optional.
    if (p < text.size()) {
        if (text[p] == 'T' || text[p] == 't') {
            ++p;
        } else if (text[p] == ' ') {
            while (p < text.size() && text[p] == ' ') ++p;
        } else {
            return false;
        }
        if (!read_int(text, p, 2, 2, v)) return false;
        f.hour = int(v);
        if (p >= text.size() || text[p] != ':') return false;
        ++p;
        if (!read_int(text, p, 2, 2, v)) return false;
        f.minute = int(v);
        if (p < text.size() && text[p] == ':') {
            ++p;
            if (!read_int(text, p, 2, 2, v)) return false;
            f.second = double(v);
            if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
                ++p;
                double frac = 0;
                if (!read_fraction_digits(text, p, frac)) return false;
                f.second += frac;
            }
        }
        if (p < text.size() && text[p] == ' ') ++p;
        if (p < text.size() && !read_offset(text, p, f.offset)) return false;
        if (p != text.size()) return false;
    }
    return finish(f, seconds, why);
}

bool parse_time_layout(std::string_view text, std::string_view given_layout, double& seconds, std::string& why) {
    text = trim(text);
    const std::string expanded = expand_layout(given_layout);
    const std::string_view layout = expanded;
    Fields f;
    size_t p = 0;
    std::int64_t v = 0;
    // Quotes the layout as the user gave it, not the expanded one.
    const std::string mismatch = "does not match the layout \"" + std::string(given_layout) + "\"";
    auto fail = [&]() {
        why = mismatch;
        return false;
    };
    for (size_t i = 0; i < layout.size(); ++i) {
        const char c = layout[i];
        if (is_space(c)) {
            while (p < text.size() && is_space(text[p])) ++p;
            continue;
        }
        if (c != '%') {
            if (p >= text.size() || text[p] != c) return fail();
            ++p;
            continue;
        }
        if (++i >= layout.size()) return fail();
        const char d = layout[i];
        switch (d) {
            case 'Y': {
                bool negative = false;
                // The minus sign is read here because read_int takes digits only.
                if (p < text.size() && text[p] == '-') {
                    negative = true;
                    ++p;
                }
                if (!read_int(text, p, 1, 4, v)) return fail();
                f.year = negative ? -v : v;
                break;
            }
            case 'y':
                if (!read_int(text, p, 2, 2, v)) return fail();
                f.year = v < 69 ? 2000 + v : 1900 + v;
                break;
            case 'm':
                if (!read_int(text, p, 1, 2, v)) return fail();
                f.month = int(v);
                f.has_month_day = true;
                break;
            case 'd':
            case 'e':
                // Allows a day padded with a blank, as in " 3".
                if (p < text.size() && text[p] == ' ') ++p;
                if (!read_int(text, p, 1, 2, v)) return fail();
                f.day = int(v);
                f.has_month_day = true;
                break;
            case 'j':
                if (!read_int(text, p, 1, 3, v) || v < 1) return fail();
                f.yday = int(v);
                break;
            case 'H':
                if (!read_int(text, p, 1, 2, v)) return fail();
                f.hour = int(v);
                break;
            case 'I':
                if (!read_int(text, p, 1, 2, v)) return fail();
                f.hour = int(v);
                f.twelve = true;
                break;
            case 'M':
                if (!read_int(text, p, 1, 2, v)) return fail();
                f.minute = int(v);
                break;
            case 'S':
                if (!read_int(text, p, 1, 2, v)) return fail();
                f.second = double(v);
                // A fraction is taken only if a digit follows the point and the layout does not
                // itself go on with a point. In "%S.%f" the point is thus left for the literal and
                // the digits for %f.
                if (p + 1 < text.size() && text[p] == '.' && is_digit(text[p + 1]) &&
                    !(i + 1 < layout.size() && layout[i + 1] == '.')) {
                    ++p;
                    double frac = 0;
                    read_fraction_digits(text, p, frac);
                    f.second += frac;
                }
                break;
            case 'f': {
                double frac = 0;
                if (!read_fraction_digits(text, p, frac)) return fail();
                // Drops a fraction already read by %S before adding this one, so the two never add
                // up.
                f.second = std::floor(f.second) + frac;
                break;
            }
            case 'b':
            case 'B':
            case 'h': {
                int m = 0;
                if (!read_month_name(text, p, m)) return fail();
                f.month = m;
                f.has_month_day = true;
                break;
            }
            case 'p':
                if (p + 2 <= text.size()) {
                    const char a = char(std::toupper(static_cast<unsigned char>(text[p])));
                    const char b = char(std::toupper(static_cast<unsigned char>(text[p + 1])));
                    if ((a == 'A' || a == 'P') && b == 'M') {
                        f.pm = a == 'P';
                        f.has_ampm = true;
                        p += 2;
                        break;
                    }
                }
                return fail();
            case 'z':
                if (!read_offset(text, p, f.offset)) return fail();
                break;
            case 's': {
                // Marks off an optional minus sign, digits and points, then lets parse_number
                // judge the piece; something like "1.2.3" is gathered whole and refused there.
                size_t q = p;
                if (q < text.size() && text[q] == '-') ++q;
                while (q < text.size() && (is_digit(text[q]) || text[q] == '.')) ++q;
                if (!parse_number(text.substr(p, q - p), f.epoch)) return fail();
                f.has_epoch = true;
                p = q;
                break;
            }
            case '%':
                if (p >= text.size() || text[p] != '%') return fail();
                ++p;
                break;
            default:
                why = std::string("the layout has an unknown directive %") + d;
                return false;
        }
    }
    // Text left over after the last directive is a mismatch, not ignored.
    if (p != text.size()) return fail();
    return finish(f, seconds, why);
}

bool parse_time(std::string_view text, std::string_view layout, double& seconds, std::string& why) {
    return layout.empty() ? parse_time_auto(text, seconds, why) : parse_time_layout(text, layout, seconds, why);
}

}  // namespace untra_prep
