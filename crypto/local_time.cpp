/*
 * Converts ASN.1 UTCTime and GeneralizedTime values, PDF dates and epoch seconds into zero-padded
 * "YYYY-MM-DD HH:MM:SS" local time text. Calendar fields given in UTC go through
 * utc_fields_to_epoch, a pure day count that does not depend on the process time zone. localtime_r
 * then turns the resulting instant into local fields, so the offset applied is the one in force at
 * that instant. The parsers share read_digits, which consumes fixed-width digit runs and advances
 * only on success. Results are std::string, or 50-byte calloc'ed buffers from new_text_buffer that
 * the caller frees.
 */
#include "crypto/local_time.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "app/diagnostics.h"

namespace {

// Precision on %d pads with zeros, so every field has a fixed width and texts of in-range years
// compare in time order as plain strings; time_text_not_passed relies on this.
const char* const kTimeFormat = "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d";

std::string format_tm(const struct tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, kTimeFormat, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

char* new_text_buffer(const std::string& text) {
    // Fixed 50-byte buffer; snprintf truncates longer text to 49 characters. The result is null
    // only when calloc fails, so unparsable input still yields an empty, freeable string.
    char* buffer = static_cast<char*>(std::calloc(50, 1));
    if (buffer) std::snprintf(buffer, 50, "%s", text.c_str());
    return buffer;
}

// Calendar fields (month 1..12) as a struct tm.
struct tm tm_of(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Reads `count` decimal digits at *p; false when any is not a digit.
bool read_digits(const char*& p, const char* end, int count, int* value) {
    // On any failure p and *value stay unchanged, because p moves only after all digits are
    // checked; this lets callers probe optional fields.
    if (end - p < count) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    p += count;
    *value = v;
    return true;
}

}  // namespace

// The local time text of an instant, using the zone rules in force at that
// instant (not the offset of today).
std::string epoch_to_local_text(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return std::string();
    return format_tm(local);
}

int64_t utc_fields_to_epoch(int year, int month, int day, int hour, int minute, int second) {
    // Days from 1970-01-01 in the proleptic Gregorian calendar.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Floor division for negative years, so era is the 400-year cycle that contains y.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    // Days since March 1 of the shifted year: (153*mp+2)/5 gives 0, 31, 61 for March, April and
    // May.
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Check for 1970-03-01: y=1970, era=4, yoe=370, doy=0, doe=135050+92-3=135139,
    // days=584388+135139-719468=59, which is the 31+28 days of January and February.
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string asn1_time_to_text(const ASN1_TIME* time) {
    if (!time) return std::string();
    std::string text;
    struct tm utc {};
    // ASN1_TIME_to_tm yields the fields in UTC; they are converted here instead of through mktime,
    // which would read them as local time.
    if (ASN1_TIME_to_tm(time, &utc) == 1) {
        text = epoch_to_local_text(utc_fields_to_epoch(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                                                       utc.tm_hour, utc.tm_min, utc.tm_sec));
    }
    if (text.empty()) {
        diag_print("\n\n[ERROR] %s(), usertime from utctm failed [ERROR]\n", "");
        // Fallback through this file's own parser, asn1_time_to_epoch; its malloc'ed text is
        // copied and then freed.
        int error = 0;
        int64_t seconds = asn1_time_to_epoch(time, &error);
        if (error == 0) {
            char* buffer = time_to_text(seconds);
            if (buffer) text = buffer;
            std::free(buffer);
        }
        if (text.empty()) diag_print("\n\n[ERROR] %s(), ASN1_TIME_get() failed [ERROR]\n", "");
    }
    return text;
}

char* asn1_time_text_to_local(const char* text, int year_digits) {
    // Bad arguments give an empty buffer rather than null.
    if (!text || (year_digits != 2 && year_digits != 4)) return new_text_buffer("");
    const char* p = text;
    const char* end = text + std::strlen(text);
    int year, month, day, hour, minute, second;
    // Only the digits are read; the trailing Z and the field ranges are not checked here.
    if (!read_digits(p, end, year_digits, &year) || !read_digits(p, end, 2, &month) ||
        !read_digits(p, end, 2, &day) || !read_digits(p, end, 2, &hour) ||
        !read_digits(p, end, 2, &minute) || !read_digits(p, end, 2, &second))
        return new_text_buffer("");
    // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950, the same rule
    // asn1_time_to_epoch uses.
    if (year_digits == 2) year += year > 49 ? 1900 : 2000;
    return new_text_buffer(epoch_to_local_text(utc_fields_to_epoch(year, month, day, hour, minute, second)));
}

std::string pdf_date_to_local_text(const char* pdf_date, bool* zone_known) {
    bool known_here = false;
    // Lets callers pass null while the code still writes through the pointer.
    if (!zone_known) zone_known = &known_here;
    *zone_known = false;
    // Sixteen characters are the two-character prefix plus the 14 digits; the prefix is skipped
    // without being checked.
    if (!pdf_date || std::strlen(pdf_date) < 16) return std::string();
    const char* p = pdf_date + 2;
    const char* end = pdf_date + std::strlen(pdf_date);
    int year, month, day, hour, minute, second;
    if (!read_digits(p, end, 4, &year) || !read_digits(p, end, 2, &month) || !read_digits(p, end, 2, &day) ||
        !read_digits(p, end, 2, &hour) || !read_digits(p, end, 2, &minute) || !read_digits(p, end, 2, &second))
        return std::string();
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return std::string();
    int64_t offset = 0;
    bool has_zone = false;
    if (p < end && *p == 'Z') {
        has_zone = true;
    } else if (p < end && (*p == '+' || *p == '-')) {
        const int sign = *p == '+' ? 1 : -1;
        ++p;
        int zone_hours = 0, zone_minutes = 0;
        // Zone hours that are missing or above 23 leave has_zone false, so the date is returned as
        // written.
        if (read_digits(p, end, 2, &zone_hours) && zone_hours <= 23) {
            has_zone = true;
            if (p < end && *p == '\'') ++p;
            // Minutes are optional and may follow an apostrophe; minutes that are present but
            // invalid also discard the zone. For "+05'30'" the offset is 5*3600+30*60 = 19800,
            // which is subtracted below to reach UTC.
            if (p < end && *p >= '0' && *p <= '9' && (!read_digits(p, end, 2, &zone_minutes) || zone_minutes > 59))
                has_zone = false;
            offset = sign * (zone_hours * 3600 + zone_minutes * 60);
        }
    }
    if (!has_zone) return format_tm(tm_of(year, month, day, hour, minute, second));
    *zone_known = true;
    return epoch_to_local_text(utc_fields_to_epoch(year, month, day, hour, minute, second) - offset);
}

std::string generalized_time_to_local_text(const std::string& text) {
    // Index 14 is just after YYYYMMDDHHMMSS, so only whole seconds followed directly by Z convert;
    // fractions or offsets give "".
    if (text.size() > 14 && text[14] == 'Z') {
        char* buffer = asn1_time_text_to_local(text.c_str(), 4);
        std::string result = buffer ? buffer : "";
        std::free(buffer);
        return result;
    }
    return std::string();
}

char* time_to_text(int64_t seconds) {
    return new_text_buffer(epoch_to_local_text(seconds));
}

std::string now_local_text() {
    return epoch_to_local_text(static_cast<int64_t>(std::time(nullptr)));
}

bool time_text_not_passed(const std::string& text) {
    // A plain string comparison, valid because both texts share the same fixed-width format.
    return !text.empty() && text.compare(now_local_text()) >= 0;
}

int local_utc_offset_hours() {
    time_t now = std::time(nullptr);
    struct tm local {}, utc {};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    // Only hours are compared, so the minutes of half-hour zones are lost. Across midnight the
    // difference wraps: local 01 and UTC 23 give -22, which is folded to +2.
    int offset = local.tm_hour - utc.tm_hour;
    if (offset > 12) offset -= 24;
    if (offset < -12) offset += 24;
    return offset;
}

int64_t asn1_time_to_epoch(const ASN1_TIME* time, int* error) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 1;
    if (!time || !time->data) return 0;
    const bool generalized = time->type == V_ASN1_GENERALIZEDTIME;
    if (!generalized && time->type != V_ASN1_UTCTIME) return 0;

    const char* p = reinterpret_cast<const char*>(time->data);
    const char* end = p + time->length;
    // Seconds default to 0 because both ASN.1 forms may omit them.
    int year, month, day, hour, minute, second = 0;
    if (generalized) {
        if (!read_digits(p, end, 4, &year)) return 0;
    } else {
        if (!read_digits(p, end, 2, &year)) return 0;
        year += year < 50 ? 2000 : 1900;
    }
    if (!read_digits(p, end, 2, &month) || month < 1 || month > 12) return 0;
    if (!read_digits(p, end, 2, &day) || day < 1 || day > 31) return 0;
    if (!read_digits(p, end, 2, &hour) || hour > 23) return 0;
    if (!read_digits(p, end, 2, &minute) || minute > 59) return 0;
    if (p < end && *p >= '0' && *p <= '9') {
        if (!read_digits(p, end, 2, &second) || second > 59) return 0;
    }
    if (generalized) {
        // Fractional seconds are skipped and not counted.
        if (p < end && (*p == '.' || *p == ',')) {
            ++p;
            while (p < end && *p >= '0' && *p <= '9') ++p;
        }
        if (p == end) {
            // No zone: the time is local.
            struct tm local = tm_of(year, month, day, hour, minute, second);
            // -1 lets mktime decide whether daylight saving applies at that local time.
            local.tm_isdst = -1;
            errno = 0;
            time_t t = mktime(&local);
            // mktime can also return -1 for the second before 1970; errno, cleared beforehand,
            // tells that case apart from a failure.
            if (t == static_cast<time_t>(-1) && errno != 0) {
                *error = 2;
                return 0;
            }
            *error = 0;
            return static_cast<int64_t>(t);
        }
    }
    // A UTCTime without a zone ends here with error 1.
    if (p >= end) return 0;
    int64_t offset = 0;
    if (*p == 'Z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        const int sign = *p == '+' ? 1 : -1;
        ++p;
        int zone_hours, zone_minutes;
        // Zone offsets above 12 hours are rejected here, while pdf_date_to_local_text accepts up
        // to 23.
        if (!read_digits(p, end, 2, &zone_hours) || zone_hours > 12) return 0;
        if (!read_digits(p, end, 2, &zone_minutes) || zone_minutes > 59) return 0;
        offset = sign * (zone_hours * 3600 + zone_minutes * 60);
    } else {
        return 0;
    }
    // Any characters left after the zone make the whole time invalid.
    if (p != end) return 0;
    *error = 0;
    return utc_fields_to_epoch(year, month, day, hour, minute, second) - offset;
}
