// The entries a command works on: every entry, or those that the names and wildcard patterns
// given on the command line select. A pattern is matched against the stored name (as text,
// UTF-8, case as stored), with '/' and '\' alike as the separator: "*" matches any run of
// characters, separators included (as tar's wildcards do), "?" any one character, "[abc]",
// "[a-z]" and "[!abc]" one character of a set. A pattern that matches the directories at the
// start of a name selects the name too, so "docs" or "docs/" selects everything below docs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Selection {
  public:
    // No patterns: every entry is selected.
    explicit Selection(const std::vector<std::string>& patterns);

    // true when the stored name (UTF-8, backslashes) is selected; notes which patterns
    // matched it.
    bool Select(const std::string& name);
    // The patterns, as given, that selected no name so far.
    std::vector<std::string> Unmatched() const;

    bool all() const { return patterns_.empty(); }

  private:
    struct Pattern {
        std::string given;
        std::string text;  // backslashes, no separator at the end
        bool matched = false;
    };
    std::vector<Pattern> patterns_;
};

// true when text matches the wildcard pattern as a whole (both with backslashes).
bool WildcardMatch(const std::string& pattern, const std::string& text);
// true when the pattern matches the name as a whole or the directories at its start (both with
// backslashes): "docs" matches "docs\a.txt".
bool MatchesNameOrDirectory(const std::string& pattern, const std::string& name);
// A pattern as given, in the form the matching takes: backslashes, no separator at the end.
std::string PatternText(const std::string& given);
