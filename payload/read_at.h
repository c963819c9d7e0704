// Random access to a file's bytes for the payload's locators, which read only the few parts
// they need: a program file mapped or read whole, or read piece by piece from the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace payload {

// Reads count bytes at offset into buffer; false when they cannot all be read.
using ReadAt = std::function<bool(uint64_t offset, void* buffer, size_t count)>;

// Reads from bytes held in memory.
ReadAt ReadFromMemory(std::span<const uint8_t> bytes);

}  // namespace payload
