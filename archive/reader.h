// The archive reader: opens one archive, holds its directory, extracts its entries, and reports
// through three virtual operations that a program may override.
//
// One reader is active in the process at a time (ActiveReader): Open makes its reader active
// (or refuses with StatusReaderBusy while any reader is active, itself included), and the
// reader stays active until it is destroyed. The input stream and the engine reach the active
// reader through the hooks of codec/common/status.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/common/status.h"

struct Engine;
struct OutputTarget;
class OutputTree;

// One directory record. The texts belong to the reader's directory and live until Close.
struct ArchiveEntry {
    char* name = nullptr;
    int32_t commentLength = 0;
    char* comment = nullptr;
    uint32_t size = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
};

class ArchiveReader {
  public:
    // Sets the three hooks to forwarders to the active reader.
    ArchiveReader();
    // Ends the reader's activity; releases nothing (Close does that, and must come first).
    virtual ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // A failure (any status code) or the retry question (StatusRetryVolume, whose answer other
    // than 0 makes the stream try the volume again). data: nullptr, or for
    // StatusCannotOpenVolume, StatusWriteFailed and StatusRetryVolume a pointer to a variable
    // holding a pointer to a text. Default: answers 0.
    virtual int32_t OnStatus(int32_t code, void* data);
    // What the reader is doing (ActivityRead ... ActivityCloseVolume). Default: nothing.
    virtual void OnActivity(int32_t code, const char* text);
    // Bytes of the entry produced so far; answering 0 cancels the entry. Default: answers 1.
    virtual int32_t OnProgress(int32_t done, int32_t total);

    // Opens the archive whose first volume is path (at most 255 characters) and reads its
    // header and directory. Returns the code of a failure met up to the end of the directory;
    // the outcome of the whole opening is `status`. An opening that fails releases at once
    // what it had acquired; the reader keeps its status and stays active.
    int32_t Open(const char* path);
    // Copies record index into *record (texts shared with the directory): StatusOk,
    // StatusNoMoreEntries or StatusBadIndex, or `status` when that is not StatusOk.
    int32_t GetEntry(int32_t index, ArchiveEntry* record);
    // Releases the input, the window and the directory. Safe in every state, also after a
    // failed Open and a second time; afterwards GetEntry, Extract and Test answer
    // StatusBadIndex.
    void Close();
    // Extracts entry index (or, with -1, every entry from nextEntry on) below destination,
    // with its stored directories when useStoredPath is not 0. Entries before it are decoded
    // and dropped; going back is refused. Returns StatusOk or the failure's status code.
    //
    // A file replaces what is at its path only after its data matched their checksum and were
    // flushed to the disk; until then it is a temporary file beside it, removed on failure
    // (output/staged_file.h). A stored name that would leave the destination (".." or "."
    // parts, drive letters and colons, UNC and device prefixes, empty parts, NUL bytes, a
    // symbolic link met on the way; on Win32 also device names and names ending in a dot or a
    // space), an output path of more than 511 bytes, or a directory, link or read-only file at
    // the path fails the entry with StatusCannotCreateFile before anything is decoded.
    int32_t Extract(int32_t index, const char* destination, int32_t useStoredPath);
    // Decodes entry index (or, with -1, every entry from nextEntry on) and checks its
    // checksum, writing nothing: the same stepping, results and notifications as Extract,
    // with every entry passed over.
    int32_t Test(int32_t index);
    // Decodes entry index into target, a sink of the caller's (a staged file, a pipe, memory),
    // with the same stepping, checks, results and notifications as Extract: entries before it
    // are passed over, going back is refused. The bytes reach target before the checksum is
    // checked. StatusOk or the failure's status code.
    int32_t ExtractTo(int32_t index, const OutputTarget& target);
    // The stored name of entry index with its stored length (a NUL byte inside it shows), for
    // output/output_path.h; empty when there is no such entry.
    std::string_view StoredName(int32_t index) const;

    // The input's own status: StatusOk, or the failure of the archive's files (StatusReadError,
    // StatusCannotOpenVolume, ...), which the decoder may meet only later, as bad data or a
    // checksum mismatch. It stays after Close, until the next Open.
    int32_t inputStatus() const;
    // The number of the volume the input is at: 1 for the archive file itself, 2 for the
    // first further volume, and so on (the one a StatusCannotOpenVolume or StatusRetryVolume
    // is about while it is told).
    int32_t volumeNumber() const;
    // While StatusRetryVolume is told: the input tries path (system form) instead of the
    // volume path it told, and names the further volumes from it. false, with nothing
    // changed, when path is too long for the input.
    bool RetryVolumeAt(const char* path);

    // Set before Open: the archive is the one file given, and its end is a read error
    // (StatusReadError) instead of a search for a further volume beside it.
    bool singleVolume = false;

    int32_t status = 0;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t entryCount = 0;
    int32_t tableSize = 0;
    int32_t nextEntry = 0;
    ArchiveEntry* entries = nullptr;

  private:
    // Open's steps. Refuse: tells code and keeps it as the status, with nothing to release;
    // Fail: the same, then releases everything. ReadHeader and ReadDirectory answer a status
    // code; ReadRecord reads record index into entries, false when memory is short;
    // StartDecoder sets up the engine and takes its status as the outcome of the opening.
    int32_t Refuse(int32_t code);
    int32_t Fail(int32_t code);
    int32_t ReadHeader(Engine& e);
    int32_t ReadDirectory(Engine& e);
    bool ReadRecord(Engine& e, int32_t index);
    void StartDecoder(Engine& e);
    // Where Run puts the entry it was asked for: nowhere (Test), into the caller's target, or
    // into a file below the tree's destination.
    struct Sink {
        const OutputTarget* target = nullptr;
        OutputTree* tree = nullptr;
        int32_t useStoredPath = 0;
    };
    // Extract, ExtractTo and Test: entries up to index are decoded in order; the one at index
    // goes to sink, the others are passed over.
    int32_t Run(int32_t index, const Sink& sink);
    int32_t ExtractEntry(int32_t index, const Sink& sink);
    // Decodes entry index into a file below the sink's tree.
    int32_t ExtractFile(int32_t index, const Sink& sink);
    // Releases the input stream, the window and the directory, as far as they are held.
    void ReleaseAll();
    // Makes room for capacity records in entries and nameLengths_, keeping the first `used`.
    // false when memory is short (what was held stays held).
    bool GrowDirectory(int32_t used, int32_t capacity);
    void ReleaseDirectory();
    bool opened_ = false;  // Open got as far as the input stream (so Close has work to do)
    // The stored length of each name, so that a name with a NUL byte inside can be refused.
    uint32_t* nameLengths_ = nullptr;
    int32_t directoryCapacity_ = 0;  // records that entries and nameLengths_ have room for
};

// The active reader, or nullptr.
extern ArchiveReader* ActiveReader;
