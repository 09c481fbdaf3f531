/*
 * Checks the conversions from ASN.1 times, PDF dates and epoch seconds to local text of the form
 * YYYY-MM-DD HH:MM:SS, and from ASN.1 times to epoch seconds, under zones fixed by zone_guard. A
 * half-hour zone and zones with daylight saving show that each instant is shown with the offset in
 * force at that instant, not today's. Input that cannot be read gives an empty string or an error
 * flag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <openssl/asn1.h>

#include "cert_fixtures.h"
#include "crypto/local_time.h"

namespace {

using certfix::zone_guard;

// digits gives the year width of text; the returned buffer is released with std::free.
std::string local_of(const char* text, int digits) {
    char* buffer = asn1_time_text_to_local(text, digits);
    std::string s = buffer ? buffer : "(null)";
    std::free(buffer);
    return s;
}

// Goes through a parsed ASN1_TIME, so the converter is exercised on a real value.
std::string text_of(const char* asn1_text) {
    ASN1_TIME* t = ASN1_TIME_new();
    EXPECT_TRUE(ASN1_TIME_set_string(t, asn1_text)) << asn1_text;
    std::string s = asn1_time_to_text(t);
    ASN1_TIME_free(t);
    return s;
}

TEST(LocalTime, HalfHourZone) {
    zone_guard zone("Asia/Kolkata");
    // The two-digit years 49 and 50 fall on either side of the century. 2049-12-31 23:59:59 UTC
    // plus 05:30 is 2050-01-01 05:29:59, while 50 means 1950.
    EXPECT_EQ(local_of("491231235959Z", 2), "2050-01-01 05:29:59");
    EXPECT_EQ(local_of("500101000000Z", 2), "1950-01-01 05:30:00");
    EXPECT_EQ(local_of("20230313123509Z", 4), "2023-03-13 18:05:09");
    EXPECT_EQ(text_of("20230313123509Z"), "2023-03-13 18:05:09");
    // 18:30 UTC plus 05:30 rolls over to midnight of the next day.
    EXPECT_EQ(text_of("230313183000Z"), "2023-03-14 00:00:00");
    EXPECT_EQ(generalized_time_to_local_text("20231231203000Z"), "2024-01-01 02:00:00");
    // Without the trailing Z the generalized time is refused, giving an empty string.
    EXPECT_EQ(generalized_time_to_local_text("20231231203000"), "");
    // Epoch second 0 is 00:00 UTC, shown at +05:30.
    char* t = time_to_text(0);
    EXPECT_STREQ(t, "1970-01-01 05:30:00");
    std::free(t);
}

TEST(LocalTime, EachInstantUsesItsOwnDaylightSaving) {
    // Whatever today's offset is, winter and summer instants get their own.
    zone_guard zone("Europe/Berlin");
    EXPECT_EQ(local_of("20230115120000Z", 4), "2023-01-15 13:00:00");
    EXPECT_EQ(local_of("20230715120000Z", 4), "2023-07-15 14:00:00");
    // Across the spring change (2023-03-26 01:00 UTC).
    EXPECT_EQ(text_of("20230326005959Z"), "2023-03-26 01:59:59");
    EXPECT_EQ(text_of("20230326010000Z"), "2023-03-26 03:00:00");
    zone_guard zone2("America/New_York");
    // At the autumn change in New York, 05:59:59 UTC is still UTC-4 and 06:00:00 UTC is already
    // UTC-5, so local time steps back an hour.
    EXPECT_EQ(text_of("20231105055959Z"), "2023-11-05 01:59:59");  // EDT
    EXPECT_EQ(text_of("20231105060000Z"), "2023-11-05 01:00:00");  // EST
}

TEST(LocalTime, EpochOfAsn1Times) {
    zone_guard zone("Asia/Kolkata");
    // Each case gives the string type, the text, the expected epoch seconds and the expected error
    // flag; seconds are checked only where no error is expected.
    struct { int type; const char* text; int64_t seconds; int error; } cases[] = {
        {V_ASN1_UTCTIME, "700101000000Z", 0, 0},
        {V_ASN1_UTCTIME, "700101000000+0100", -3600, 0},
        {V_ASN1_UTCTIME, "7001010000Z", 0, 0},               // no seconds
        {V_ASN1_UTCTIME, "491231235959Z", 2524607999, 0},
        {V_ASN1_GENERALIZEDTIME, "20000229120000.123Z", 951825600, 0},
        {V_ASN1_GENERALIZEDTIME, "20000229120000-0530", 951825600 + 19800, 0},
        {V_ASN1_GENERALIZEDTIME, "19700101053000", 0, 0},     // no zone: local time
        {V_ASN1_UTCTIME, "701301000000Z", 0, 1},              // month 13
        {V_ASN1_UTCTIME, "700101240000Z", 0, 1},              // hour 24
        {V_ASN1_UTCTIME, "700101000000+1300", 0, 1},          // zone beyond 12 hours
        {V_ASN1_UTCTIME, "700101000000Zjunk", 0, 1},
        {V_ASN1_UTCTIME, "700101000000", 0, 1},               // UTCTime needs a zone
        {V_ASN1_OCTET_STRING, "700101000000Z", 0, 1},
    };
    // +0100 puts local midnight an hour ahead of UTC, so the instant is 3600 seconds before the
    // epoch; -0530 adds 19800 seconds. A zone-less generalized time is read as Kolkata time, so
    // 05:30 is epoch 0.
    for (const auto& c : cases) {
        ASN1_STRING* t = ASN1_STRING_type_new(c.type);
        ASN1_STRING_set(t, c.text, -1);
        // error starts at -1, so a call that leaves it unset fails the check.
        int error = -1;
        int64_t seconds = asn1_time_to_epoch(t, &error);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
        ASN1_STRING_free(t);
    }
}

TEST(LocalTime, PdfDatesAreShownInTheMachinesZone) {
    // 16:10:35 written at +05'30', at -06'00', in UTC, and without a zone.
    const char* const plus = "D:20180915161035+05'30'";
    const char* const minus = "D:20180915161035-06'00'";
    const char* const utc = "D:20180915161035Z";
    const char* const bare = "D:20180915161035";
    // zone is the machine's zone, local the expected text, and zone_known whether the date carried
    // a zone that could be read.
    struct row {
        const char* zone;
        const char* pdf_date;
        const char* local;
        bool zone_known;
    } rows[] = {
        {"UTC", plus, "2018-09-15 10:40:35", true},
        {"UTC", minus, "2018-09-15 22:10:35", true},
        {"UTC", utc, "2018-09-15 16:10:35", true},
        {"UTC", bare, "2018-09-15 16:10:35", false},
        {"Asia/Shanghai", plus, "2018-09-15 18:40:35", true},
        {"Asia/Shanghai", minus, "2018-09-16 06:10:35", true},
        {"Asia/Shanghai", utc, "2018-09-16 00:10:35", true},
        {"Asia/Shanghai", bare, "2018-09-15 16:10:35", false},
        {"America/Costa_Rica", plus, "2018-09-15 04:40:35", true},
        {"America/Costa_Rica", minus, "2018-09-15 16:10:35", true},
        {"America/Costa_Rica", utc, "2018-09-15 10:10:35", true},
        {"America/Costa_Rica", bare, "2018-09-15 16:10:35", false},
        // The offset of the instant itself: summer and winter in one zone.
        {"Europe/Berlin", "D:20230715120000Z", "2023-07-15 14:00:00", true},
        {"Europe/Berlin", "D:20230115120000+00'00'", "2023-01-15 13:00:00", true},
        // The forms writers use for the zone.
        {"UTC", "D:20180915161035-0600", "2018-09-15 22:10:35", true},
        {"UTC", "D:20180915161035-06'", "2018-09-15 22:10:35", true},
        {"UTC", "D:20180915161035-06", "2018-09-15 22:10:35", true},
        {"UTC", "D:20180915161035Z00'00'", "2018-09-15 16:10:35", true},
        {"UTC", "D:20181231233000-01'00'", "2019-01-01 00:30:00", true},
        // A zone that cannot be read leaves the time as written.
        {"UTC", "D:20180915161035+x", "2018-09-15 16:10:35", false},
        {"UTC", "D:20180915161035-06'7x'", "2018-09-15 16:10:35", false},
        // No time at all.
        {"UTC", "D:2018091516103", "", false},
        {"UTC", "D:20181315161035Z", "", false},
        {"UTC", "D:20180915241035Z", "", false},
        {"UTC", "D:2018091516103xZ", "", false},
        {"UTC", "", "", false},
    };
    // +05'30' turns 16:10:35 into 10:40:35 UTC, and Shanghai adds eight hours to give 18:40:35; a
    // bare date is left as written and reports no zone.
    for (const row& r : rows) {
        zone_guard zone(r.zone);
        // Starts opposite to the expected value, so only a call that writes zone_known can pass.
        bool zone_known = !r.zone_known;
        EXPECT_EQ(pdf_date_to_local_text(r.pdf_date, &zone_known), r.local) << r.zone << " " << r.pdf_date;
        EXPECT_EQ(zone_known, r.zone_known) << r.zone << " " << r.pdf_date;
    }
    // The flag pointer may be left out.
    EXPECT_EQ(pdf_date_to_local_text(nullptr), "");
}

TEST(LocalTime, NotPassedAndOffset) {
    // The current local time may pass during the call, so a far-future text is also accepted.
    EXPECT_TRUE(time_text_not_passed(now_local_text()) || time_text_not_passed("9999"));
    EXPECT_TRUE(time_text_not_passed("9999-01-01 00:00:00"));
    EXPECT_FALSE(time_text_not_passed("2000-01-01 00:00:00"));
    // Empty text counts as already passed.
    EXPECT_FALSE(time_text_not_passed(""));
    {
        zone_guard zone("Asia/Kolkata");
        const int offset = local_utc_offset_hours();  // hour difference: 5 or 6 by the minute
        EXPECT_TRUE(offset == 5 || offset == 6) << offset;
    }
    {
        zone_guard zone("Pacific/Kiritimati");  // UTC+14 folds into -12..+12
        // +14 minus 24 hours is -10.
        EXPECT_EQ(local_utc_offset_hours(), -10);
    }
}

}  // namespace
