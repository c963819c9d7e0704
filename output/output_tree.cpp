#include "output/output_tree.h"

#include <string_view>

#include "input/paths.h"
#include "platform/platform.h"

namespace {

// The components of the directories part of a path, each without its backslash.
std::vector<std::string_view> Components(std::string_view directories) {
    std::vector<std::string_view> components;
    size_t start = 0;
    for (const char* p = directories.data(); p < directories.data() + directories.size();
         p = platform::CharNext(p)) {
        if (*p != '\\') continue;
        const size_t at = static_cast<size_t>(p - directories.data());
        components.push_back(directories.substr(start, at - start));
        start = at + 1;
    }
    return components;
}

}  // namespace

OutputTree::OutputTree(const char* destination) {
    // The root as the joined paths name it: the destination with a separator after it.
    char joined[kOutputPathCapacity];
    if (destination && JoinOutputPath(destination, "", joined, sizeof joined) >= 0) {
        destination_ = destination;
        rootPath_ = joined;
    }
}

const platform::HeldDirectory* OutputTree::Root(bool make) {
    if (root_.depth() > 0) return &root_;
    if (rootPath_.empty()) return nullptr;
    if (root_.OpenRoot(rootPath_.c_str())) return &root_;
    if (!make) return nullptr;
    // A missing destination is made by its path, as the caller named it.
    char parent[kOutputPathCapacity];
    if (DirectoryPart(parent, rootPath_.c_str())[0] == '\0' || !MakePath(parent) ||
        !root_.OpenRoot(rootPath_.c_str())) {
        return nullptr;
    }
    return &root_;
}

void OutputTree::LeaveTo(size_t keep) {
    if (keep == 0) {
        below_.Release();
    } else {
        while (below_.depth() > keep) below_.Leave();
    }
    belowNames_.resize(keep);
}

const platform::HeldDirectory* OutputTree::DirectoryOf(const OutputPath& path, bool make,
                                                       size_t* missingFrom) {
    const std::string_view directories = path.directories();
    if (missingFrom) *missingFrom = std::string::npos;
    const platform::HeldDirectory* root = Root(make);
    if (!root) {
        if (missingFrom && !make && !rootPath_.empty() &&
            platform::Inspect(rootPath_.c_str()) == platform::PathKind::Missing) {
            *missingFrom = 0;
        }
        return nullptr;
    }
    const std::vector<std::string_view> components = Components(directories);
    if (components.empty()) return root;
    size_t shared = 0;
    while (shared < components.size() && shared < belowNames_.size() &&
           belowNames_[shared] == components[shared]) {
        ++shared;
    }
    LeaveTo(shared);
    size_t offset = 0;
    for (size_t level = 0; level < shared; ++level) offset += components[level].size() + 1;
    for (size_t level = shared; level < components.size(); ++level) {
        const std::string name(components[level]);
        const bool entered = level == 0 ? below_.EnterFrom(*root, name.c_str(), make)
                                        : below_.Enter(name.c_str(), make);
        if (!entered) {
            if (missingFrom && !make) {
                const platform::HeldDirectory& parent = level == 0 ? *root : below_;
                if (parent.Inspect(name.c_str()) == platform::PathKind::Missing) {
                    *missingFrom = offset;
                }
            }
            return nullptr;
        }
        belowNames_.push_back(name);
        offset += name.size() + 1;
    }
    return &below_;
}

void OutputTree::Release() {
    LeaveTo(0);
    root_.Release();
}
