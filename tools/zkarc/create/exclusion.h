// The files create leaves out for --exclude PATTERN. The patterns are the wildcards of the
// selection of list, test and extract (tools/zkarc/create/selection.h: "*", "?", "[...]", '/' or
// '\' between directories, "*" across directories too), matched against the name a file would be
// stored under. As tar's exclusions, a pattern need not start at the top: it excludes a name when
// it matches the name or any end part of it that starts after a separator, whole or up to a
// separator. So "*.o" leaves out every object file, ".git" every directory of that name with
// all below it, and "docs/draft*" what starts with draft in any directory docs. A pattern that
// starts with "./" matches from the top only, as the current directory's own names do in tar:
// "cd data && zkarc c ../x.q . --exclude ./build" leaves out data/build, not data/src/build.
#pragma once

#include <string>
#include <vector>

class Exclusion {
  public:
    explicit Exclusion(const std::vector<std::string>& patterns);

    // Whether name (relative, UTF-8, backslashes) is excluded.
    bool Excludes(const std::string& name) const;
    bool empty() const { return patterns_.empty(); }

  private:
    struct Pattern {
        std::string text;  // backslashes, no separator at the end
        bool fromTop;      // given with "./": matched against the whole name only
    };
    std::vector<Pattern> patterns_;
};
