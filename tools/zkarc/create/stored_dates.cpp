/*
 * Reads SOURCE_DATE_EPOCH into a DateRule and turns seconds since 1970 into calendar fields under
 * that rule. DateRuleFromEnvironment resets the rule first, so an unset variable leaves the
 * default local-time rule in place.
 */
#include "tools/zkarc/create/stored_dates.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kVariable = "SOURCE_DATE_EPOCH";

}  // namespace

bool DateRuleFromEnvironment(DateRule* rule, std::string* error) {
    *rule = DateRule{};
    const char* value = std::getenv(kVariable);
    // Unset and empty are treated alike: the default rule, not an error.
    if (value == nullptr || *value == '\0') return true;
    const std::string text = value;
    // At most 18 digits, so that the value cannot overflow while it is read.
    const bool number =
        text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!number) {
        *error = std::string(kVariable) + " is \"" + text +
                 "\", not a number of seconds since 1970-01-01 00:00:00 UTC";
        return false;
    }
    int64_t seconds = 0;
    // At most 18 digits keeps seconds below 10^18, inside int64_t; "0" gives latest 0.
    for (char digit : text) seconds = seconds * 10 + (digit - '0');
    rule->reproducible = true;
    rule->latest = seconds;
    return true;
}

bool ToCivilTime(int64_t seconds, const DateRule& rule, CivilTime* civil) {
    // Clamp before converting: with latest 1000, a date of 5000 is stored as 1000, read as UTC.
    if (rule.reproducible) seconds = std::min(seconds, rule.latest);
    std::tm converted{};
#ifdef _WIN32
    const __time64_t wide = seconds;
    const std::tm* result = rule.reproducible ? _gmtime64(&wide) : _localtime64(&wide);
    if (result == nullptr) return false;
    converted = *result;
#else
    const std::time_t narrow = static_cast<std::time_t>(seconds);
    // Where time_t cannot hold the value, the cast changes it and this comparison fails.
    if (narrow != seconds) return false;
    if ((rule.reproducible ? gmtime_r(&narrow, &converted) : localtime_r(&narrow, &converted)) ==
        nullptr) {
        return false;
    }
#endif
    *civil = {converted.tm_year + 1900, converted.tm_mon + 1, converted.tm_mday,
              converted.tm_hour,        converted.tm_min,     converted.tm_sec};
    return true;
}
