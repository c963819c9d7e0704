#include "tools/zkarc/create/selection.h"

#include "tools/zkarc/create/user_paths.h"

namespace {

// Reads the character set at pattern[p] (just after '['): whether c is in it, and where the
// set ends (just after ']'). A set without its ']' is taken as a plain '[': false is answered
// with *end at 0.
bool InSet(const std::string& pattern, size_t p, unsigned char c, size_t* end) {
    const bool negated = p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^');
    if (negated) ++p;
    bool found = false;
    bool first = true;
    for (; p < pattern.size(); first = false) {
        const unsigned char low = static_cast<unsigned char>(pattern[p]);
        if (low == ']' && !first) {
            *end = p + 1;
            return found != negated;
        }
        if (p + 2 < pattern.size() && pattern[p + 1] == '-' && pattern[p + 2] != ']') {
            const unsigned char high = static_cast<unsigned char>(pattern[p + 2]);
            if (low <= c && c <= high) found = true;
            p += 3;
        } else {
            if (low == c) found = true;
            ++p;
        }
    }
    *end = 0;
    return false;
}

// Where the character that starts at text[t] ends. The names matched are UTF-8 (the stored
// names converted in both builds): a character is one lead byte and its continuation bytes.
size_t NextCharacter(const std::string& text, size_t t) {
    do {
        ++t;
    } while (t < text.size() && (static_cast<unsigned char>(text[t]) & 0xC0) == 0x80);
    return t;
}

}  // namespace

// Iterative matching with one back-tracking point, the last '*': linear in practice, and never
// exponential however many stars the pattern has.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0;
    size_t starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (c == '?') {
                ++p;
                t = NextCharacter(text, t);
                continue;
            }
            if (c == '[') {
                size_t end = 0;
                const bool in = InSet(pattern, p + 1, static_cast<unsigned char>(text[t]), &end);
                if (end != 0 && in) {
                    p = end;
                    ++t;
                    continue;
                }
                if (end == 0 && text[t] == '[') {  // no closing ']': a plain '['
                    ++p;
                    ++t;
                    continue;
                }
            } else if (c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP == std::string::npos) return false;
        p = starP;
        t = starT = NextCharacter(text, starT);
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool MatchesNameOrDirectory(const std::string& pattern, const std::string& name) {
    bool matches = WildcardMatch(pattern, name);
    for (size_t at = name.find('\\'); !matches && at != std::string::npos;
         at = name.find('\\', at + 1)) {
        matches = WildcardMatch(pattern, name.substr(0, at));
    }
    return matches;
}

std::string PatternText(const std::string& given) {
    std::string text = ToSystemPath(given);
    while (text.size() > 1 && text.back() == '\\') text.pop_back();
    return text;
}

Selection::Selection(const std::vector<std::string>& patterns) {
    for (const std::string& given : patterns) {
        Pattern pattern;
        pattern.given = given;
        pattern.text = PatternText(given);
        patterns_.push_back(std::move(pattern));
    }
}

bool Selection::Select(const std::string& name) {
    if (patterns_.empty()) return true;
    bool selected = false;
    for (Pattern& pattern : patterns_) {
        if (MatchesNameOrDirectory(pattern.text, name)) {
            pattern.matched = true;
            selected = true;
        }
    }
    return selected;
}

std::vector<std::string> Selection::Unmatched() const {
    std::vector<std::string> unmatched;
    for (const Pattern& pattern : patterns_) {
        if (!pattern.matched) unmatched.push_back(pattern.given);
    }
    return unmatched;
}
