#include "writer/volume_name.h"

#include <cstdio>
#include <vector>

#include "input/paths.h"

std::string NextVolumeName(const std::string& previous, int32_t number) {
    std::vector<char> path(previous.begin(), previous.end());
    path.push_back('\0');
    const size_t extension = static_cast<size_t>(ExtensionPart(path.data()) - path.data());
    std::string next = previous.substr(0, extension);
    if (extension == previous.size()) next += '.';
    char digits[16];
    std::snprintf(digits, sizeof digits, "%.3d", static_cast<int>(number));
    return next + digits;
}
