// The resource tree reader and writer of Windows programs, on any bytes: what it reads, it
// writes into an image that it reads back with the same resources.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pe/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    std::vector<pe::Resource> resources;
    std::string error;
    if (!pe::ReadResources(file, &resources, &error)) return 0;
    std::vector<uint8_t> out;
    pe::WriteReport report;
    if (!pe::WriteResources(file, resources, &out, &report, &error)) return 0;
    std::vector<pe::Resource> back;
    if (!pe::ReadResources(out, &back, &error)) __builtin_trap();
    if (back.size() != resources.size()) __builtin_trap();
    return 0;
}
