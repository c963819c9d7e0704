#include "tools/zkarc/exclusion.h"

#include "tools/zkarc/selection.h"

Exclusion::Exclusion(const std::vector<std::string>& patterns) {
    for (const std::string& given : patterns) patterns_.push_back(PatternText(given));
}

bool Exclusion::Excludes(const std::string& name) const {
    for (const std::string& pattern : patterns_) {
        for (size_t start = 0; start != std::string::npos;) {
            if (MatchesNameOrDirectory(pattern, name.substr(start))) return true;
            const size_t separator = name.find('\\', start);
            start = separator == std::string::npos ? separator : separator + 1;
        }
    }
    return false;
}
