// Whole archives: open and extract everything into a scratch directory through the reader
// (header, directory, engine, paths, output files).
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "archive/reader.h"
#include "fuzz_scratch.h"

namespace {

// Cancels an input once it has made the engine produce this many bytes: a few bytes of coded
// data can legitimately describe gigabytes, which tells nothing new to the fuzzer.
constexpr int64_t kOutputBudget = 64 << 20;

class BoundedReader : public ArchiveReader {
  public:
    int32_t OnProgress(int32_t done, int32_t total) override {
        if (done < last_) last_ = 0;
        produced_ += done - last_;
        last_ = done == total ? 0 : done;
        return produced_ < kOutputBudget ? 1 : 0;
    }

  private:
    int64_t produced_ = 0;
    int32_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = fuzz::ScratchDirectory();
    const auto archive = dir / "IN.Q";
    const auto out = dir / "out";
    fuzz::WriteFile(archive, data, size);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    {
        BoundedReader reader;
        reader.Open(fuzz::SystemPath(archive).c_str());
        if (reader.status == 0) {
            ArchiveEntry entry;
            for (int32_t i = 0; i < reader.entryCount; ++i) reader.GetEntry(i, &entry);
            reader.Extract(-1, fuzz::SystemPath(out).c_str(), 1);
        }
        reader.Close();
    }
    // Nothing may be written outside the destination.
    for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
        const auto name = item.path().filename().string();
        if (name != "IN.Q" && name != "out") __builtin_trap();
    }
    std::filesystem::remove_all(out, ec);
    return 0;
}
