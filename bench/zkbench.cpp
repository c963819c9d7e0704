// zkbench: the in-process side of the benchmark (bench/run drives it).
//
//   zkbench pack LEVEL TABLE MANIFEST OUT   encodes the files listed in MANIFEST (one path a
//                                           line) as the entries of one solid stream; TABLE -1
//                                           lets the encoder choose the table size
//   zkbench unpack IN [OUT]                 decodes every entry through the real decoder, reading
//                                           IN through the input stream, to OUT or stdout
//   zkbench run N IN OUT -- CMD ARGS...     runs CMD N times with stdin from IN and stdout to OUT
//                                           and prints: best wall seconds, median wall seconds,
//                                           peak resident set (KiB) of the children, best CPU
//                                           seconds (user + system)
//   zkbench random BYTES SEED OUT           writes BYTES pseudo-random bytes (the same for the
//                                           same SEED on every machine)
//   zkbench idle                            does nothing (the resident-set baseline, and the
//                                           start-up time of the Win32 build under Wine)
//
// The Win32 build has pack, unpack, random and idle; run is for the POSIX driver only.
//
// The bench container is a small header read through the decoder's own byte reads, as an
// archive's header and directory are: "ZKB1", the table size byte, the entry count and every
// entry size (32-bit little-endian), then the coded stream.
#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "codec/decode/engine.h"
#include "codec/encode/encoder.h"
#include "input/input_stream.h"

namespace {

constexpr char kMagic[4] = {'Z', 'K', 'B', '1'};

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zkbench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int Pack(int level, int tableSize, const char* manifestPath, const char* outPath) {
    std::ifstream manifest(manifestPath);
    std::vector<std::vector<uint8_t>> files;
    for (std::string line; std::getline(manifest, line);) {
        if (!line.empty()) files.push_back(ReadWholeFile(line));
    }
    std::vector<std::span<const uint8_t>> spans(files.begin(), files.end());
    EncoderOptions options;
    options.level = level;
    options.tableSize = tableSize;
    const std::vector<uint8_t> stream = EncodeStream(spans, options);

    std::vector<uint8_t> header(kMagic, kMagic + 4);
    header.push_back(static_cast<uint8_t>(TableSizeFor(spans, options)));
    PutU32(header, static_cast<uint32_t>(files.size()));
    for (const auto& f : files) PutU32(header, static_cast<uint32_t>(f.size()));
    FILE* out = std::fopen(outPath, "wb");
    if (out == nullptr || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
        std::fwrite(stream.data(), 1, stream.size(), out) != stream.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "zkbench: cannot write %s\n", outPath);
        return 2;
    }
    return 0;
}

#if defined(_WIN32)
int OpenOutput(const char* path) {
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
}
int WriteFd(int fd, const uint8_t* data, uint32_t count) {
    return ::_write(fd, data, count);
}
int CloseFd(int fd) {
    return ::_close(fd);
}
#else
int OpenOutput(const char* path) {
    return ::creat(path, 0644);
}
int WriteFd(int fd, const uint8_t* data, uint32_t count) {
    return static_cast<int>(::write(fd, data, count));
}
int CloseFd(int fd) {
    return ::close(fd);
}
#endif

uint32_t WriteToFd(int fd, const uint8_t* data, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const int n = WriteFd(fd, data + done, count - done);
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// The decoded bytes gathered into writes of 256 KiB. The decoder flushes each entry as it ends, a
// write call per entry, and on a corpus of small files those calls would weigh on the times;
// under Wine, where a write call costs several times what it costs natively, they would weigh
// on the Win32 column most. A tool writing one stream (xz -dc, the others here) writes large
// buffers too.
struct BufferedOutput {
    int fd;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(256u << 10);
    uint32_t used = 0;

    bool Flush() {
        const uint32_t count = used;
        used = 0;
        return WriteToFd(fd, buffer.data(), count) == count;
    }
};

uint32_t WriteBuffered(void* context, const uint8_t* data, uint32_t count) {
    auto& out = *static_cast<BufferedOutput*>(context);
    const auto capacity = static_cast<uint32_t>(out.buffer.size());
    if (count > capacity - out.used && !out.Flush()) return 0;
    if (count >= capacity) return WriteToFd(out.fd, data, count);
    std::memcpy(out.buffer.data() + out.used, data, count);
    out.used += count;
    return count;
}

uint32_t ReadU32(Engine& e) {
    uint8_t b[4];
    ReadBytes(e, b, 4);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

int Unpack(const char* inPath, const char* outPath) {
    int fd = 1;
    if (outPath != nullptr) {
        fd = OpenOutput(outPath);
        if (fd < 0) return 2;
    }
#if defined(_WIN32)
    if (fd == 1) ::_setmode(1, _O_BINARY);
#endif
    Engine& e = TheEngine();
    InputStream input;
    StreamOpen(input, inPath);
    StartInput(e, input);
    char magic[4];
    uint8_t tableSize = 0;
    ReadBytes(e, magic, 4);
    ReadBytes(e, &tableSize, 1);
    const uint32_t count = ReadU32(e);
    if (input.status != StatusOk || std::memcmp(magic, kMagic, 4) != 0 || count > (1u << 24)) {
        std::fprintf(stderr, "zkbench: %s is not a bench stream\n", inPath);
        return 2;
    }
    std::vector<uint32_t> sizes(count);
    for (auto& s : sizes) s = ReadU32(e);
    InitDecoder(e, tableSize);
    BufferedOutput output{fd};
    const OutputTarget target{&output, &WriteBuffered};
    for (uint32_t i = 0; i < count && DecoderStatus(e) == StatusOk; ++i) {
        const int32_t status = DecodeEntry(e, &target, sizes[i], ActivityWrite, "entry");
        if (status != StatusOk) {
            std::fprintf(stderr, "zkbench: entry %u: %s\n", i, StatusText(status));
            return 1;
        }
    }
    FreeWindow(e);
    CloseInput(e);
    StreamClose(input);
    if (!output.Flush()) {
        std::fprintf(stderr, "zkbench: cannot write the decoded bytes\n");
        return 2;
    }
    return fd == 1 || CloseFd(fd) == 0 ? 0 : 2;
}

// xorshift64*: fast, and the same bytes for the same seed everywhere.
int Random(long long bytes, uint64_t seed, const char* outPath) {
    FILE* out = std::fopen(outPath, "wb");
    if (out == nullptr) return 2;
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    std::vector<uint8_t> block(1 << 16);
    for (long long done = 0; done < bytes;) {
        for (size_t i = 0; i < block.size(); i += 8) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const uint64_t word = state * 0x2545F4914F6CDD1Dull;
            for (size_t k = 0; k < 8; ++k) block[i + k] = static_cast<uint8_t>(word >> (8 * k));
        }
        const size_t piece = static_cast<size_t>(
            std::min<long long>(bytes - done, static_cast<long long>(block.size())));
        if (std::fwrite(block.data(), 1, piece, out) != piece) break;
        done += static_cast<long long>(piece);
    }
    return std::fclose(out) == 0 ? 0 : 2;
}

#if !defined(_WIN32)
int Run(int times, const char* inPath, const char* outPath, char** argv) {
    std::vector<double> walls;
    double bestCpu = 1e9;
    long maxRss = 0;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen(inPath, "rb", stdin) || !std::freopen(outPath, "wb", stdout))
                _exit(126);
            ::execvp(argv[0], argv);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return 2;
        walls.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "zkbench: %s failed\n", argv[0]);
            return 1;
        }
        maxRss = std::max(maxRss, usage.ru_maxrss);
        const double cpu =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        bestCpu = std::min(bestCpu, cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::printf("%.4f %.4f %ld %.4f\n", walls.front(), walls[walls.size() / 2], maxRss, bestCpu);
    return 0;
}
#endif

int Usage() {
    std::fprintf(stderr,
                 "usage: zkbench pack LEVEL TABLE MANIFEST OUT | unpack IN [OUT] |"
                 " random BYTES SEED OUT | run N IN OUT -- CMD ARGS... | idle\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "pack" && argc == 6) {
        return Pack(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    }
    if (command == "unpack" && (argc == 3 || argc == 4)) {
        return Unpack(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    if (command == "random" && argc == 5) {
        return Random(std::atoll(argv[2]), std::strtoull(argv[3], nullptr, 10), argv[4]);
    }
#if !defined(_WIN32)
    if (command == "run" && argc >= 7 && std::strcmp(argv[5], "--") == 0) {
        return Run(std::max(1, std::atoi(argv[2])), argv[3], argv[4], argv + 6);
    }
#endif
    if (command == "idle") return 0;
    return Usage();
}
