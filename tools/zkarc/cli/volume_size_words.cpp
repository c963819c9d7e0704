#include "tools/zkarc/cli/volume_size_words.h"

#include <cstdint>

#include "tools/zkarc/create/create_command.h"

std::vector<std::string> WithVolumeSizes(const std::vector<std::string>& words) {
    if (words.empty() || (words[0] != "create" && words[0] != "c")) return words;
    std::vector<std::string> out(words.begin(), words.begin() + 1);
    uint64_t size = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            out.insert(out.end(), words.begin() + static_cast<ptrdiff_t>(i), words.end());
            break;
        }
        if (word == "-v" && i + 1 < words.size() && ParseVolumeSize(words[i + 1], &size)) {
            out.push_back("--volume-size=" + words[++i]);
        } else if (word.size() > 2 && word.compare(0, 2, "-v") == 0 &&
                   ParseVolumeSize(word.substr(2), &size)) {
            out.push_back("--volume-size=" + word.substr(2));
        } else {
            out.push_back(word);
        }
    }
    return out;
}
