// The program's messages on POSIX: the table compiled into the program from the same source as
// the Win32 STRINGTABLE (resources/message_table.h), where the texts that the program file
// carries after its archive (payload/payload_section.h, payload/payload_trailer.h) replace the
// table's texts of the same ids. Kept in a file of its own, so that only programs that load
// messages need the table linked in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "frontend/platform/product.h"
#include "payload/payload_trailer.h"
#include "resources/message_table.h"

namespace program {
namespace {

bool ReadAll(int fd, void* buffer, size_t count, uint64_t offset) {
    uint8_t* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t got = ::pread(fd, at, count, static_cast<off_t>(offset));
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// The texts the program file carries; none when it carries no texts (in its payload section
// or behind a version 2 trailer).
std::vector<payload::CarriedText> ReadCarriedTexts() {
    std::vector<payload::CarriedText> texts;
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return texts;
    struct stat info;
    payload::CarriedPayload where;
    const payload::ReadAt read = [fd](uint64_t offset, void* buffer, size_t count) {
        return ReadAll(fd, buffer, count, offset);
    };
    if (::fstat(fd, &info) == 0 &&
        payload::LocateCarriedPayload(static_cast<uint64_t>(info.st_size), read, &where) &&
        where.texts.size > 0) {
        std::vector<uint8_t> block(static_cast<size_t>(where.texts.size));
        if (!ReadAll(fd, block.data(), block.size(), where.texts.offset) ||
            !payload::ParseCarriedTexts(block, &texts)) {
            texts.clear();
        }
    }
    ::close(fd);
    return texts;
}

const char* CarriedTextFor(uint32_t id) {
    static const std::vector<payload::CarriedText> texts = ReadCarriedTexts();
    for (const payload::CarriedText& text : texts) {
        if (text.id == id) return text.text.c_str();
    }
    return nullptr;
}

}  // namespace

int LoadProgramString(uint32_t id, char* buffer, int capacity) {
    if (capacity <= 0) return 0;
    const char* text = CarriedTextFor(id);
    if (text == nullptr) text = resources::MessageText(id);
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(capacity - 1)) length = static_cast<size_t>(capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace program
