// How create stores the files' dates. The format keeps a DOS date and time, local time, so the
// same files give other bytes in another time zone, and a fresh checkout gives every file the
// date it was checked out. For reproducible builds (SOURCE_DATE_EPOCH set, as the
// reproducible-builds convention has it) every date is clamped to that moment and converted as
// UTC: the same files give the same bytes on any machine, in any time zone, from any checkout.
#pragma once

#include <cstdint>
#include <string>

struct DateRule {
    bool reproducible = false;
    int64_t latest = 0;  // SOURCE_DATE_EPOCH: seconds since 1970-01-01 00:00:00 UTC
};

// The rule the environment asks for: reproducible when SOURCE_DATE_EPOCH is set and not empty.
// false with the reason when it is set to anything but a number of seconds.
bool DateRuleFromEnvironment(DateRule* rule, std::string* error);

// The calendar date and time of seconds since 1970 as the rule converts them: local time, or
// UTC for a reproducible rule after the clamp. false when the C library cannot convert it.
struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool ToCivilTime(int64_t seconds, const DateRule& rule, CivilTime* civil);
