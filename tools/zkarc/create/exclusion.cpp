/*
 * Turns --exclude patterns into wildcards over stored names and tests names against them. The
 * constructor strips leading "./" once per pattern and records whether it did. Excludes then tries
 * each pattern on the whole name and, unless the pattern was anchored that way, on every tail that
 * starts after a backslash.
 */
#include "tools/zkarc/create/exclusion.h"

#include "tools/zkarc/create/selection.h"

namespace {

// The pattern without the "./" (or ".\\") it may start with, any number of times: stored names
// never start with one.
std::string WithoutCurrentDirectory(std::string pattern) {
    while (pattern.size() > 2 && pattern[0] == '.' && (pattern[1] == '/' || pattern[1] == '\\')) {
        pattern.erase(0, 2);
        while (!pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\')) pattern.erase(0, 1);
    }
    return pattern;
}

}  // namespace

Exclusion::Exclusion(const std::vector<std::string>& patterns) {
    for (const std::string& given : patterns) {
        const std::string pattern = WithoutCurrentDirectory(given);
        patterns_.push_back({PatternText(pattern), pattern.size() != given.size()});
    }
}

bool Exclusion::Excludes(const std::string& name) const {
    for (const auto& [pattern, fromTop] : patterns_) {
        // For "a\b\c.o" the tries are "a\b\c.o", "b\c.o", then "c.o". npos after the last
        // separator ends the loop.
        for (size_t start = 0; start != std::string::npos;) {
            if (MatchesNameOrDirectory(pattern, name.substr(start))) return true;
            if (fromTop) break;
            const size_t separator = name.find('\\', start);
            start = separator == std::string::npos ? separator : separator + 1;
        }
    }
    return false;
}
