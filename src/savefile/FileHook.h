#pragma once
// The one seam the file layer leaves for tests: each operation asks the hook,
// when one is set, whether to fail as a full disk, a missing permission or a
// vanished folder would, and a replacement asks it for the name of its new
// file. Every step of a write asks first, so a test's hook may also end the
// process there, as a crash or a power cut would. The program never sets one, so none of this does anything there; the
// tests' side lives in tests/support/FileFaults.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace files {

enum class FileOp {
    CreateFolder,
    Copy,
    Rename,
    Open,    // any opening, of an existing file or a new one
    Write,
    Create,  // making a new file only
    List,    // listing a folder's entries: asked as it starts and again at each entry
    Size,    // asking an open file its size
    Read,
    Sync,    // flushing a file or a folder to disk
    Remove,
    Lock,    // taking a save for one writer; a failure stands for another copy holding it
    Share,   // an opening for writing or copying; a failure stands for another program holding the file
};

// A change the file layer has just made, told to the hook so that a test can
// model what a power cut would leave of it: a file's bytes reach the disk at
// its flush, a folder's entries at the folder's.
struct FileChange {
    FileOp op = FileOp::Write;   // Open, Create, Write, Sync, Rename, Remove or CreateFolder
    int handle = -1;             // the file opened, created, written or flushed
    std::filesystem::path path;  // what was opened, created, removed or made; a flushed folder; a rename's source
    std::filesystem::path to;    // a rename's target
    std::int64_t offset = 0;     // where a write went
    std::span<const std::uint8_t> bytes;  // what it wrote
};

class FileHook {
public:
    // Told after each change that succeeded.
    virtual void changed(const FileChange&) {}
    // Whether this operation fails now.
    [[nodiscard]] virtual bool fails(FileOp op) = 0;
    // The name (in the same folder) to try first for the next new file beside
    // a replaced one; nullopt for a fresh one.
    [[nodiscard]] virtual std::optional<std::string> temporaryName() = 0;
    // The reparse tag each file opened on Windows is to be taken as
    // carrying, for the reparse points a test cannot make; nullopt: its own.
    [[nodiscard]] virtual std::optional<std::uint32_t> reparseTag() { return std::nullopt; }
    // The local application data folder to use instead of the system's.
    [[nodiscard]] virtual std::optional<std::filesystem::path> localAppData() { return std::nullopt; }

protected:
    ~FileHook() = default;
};

// Null, the default, means no hook. The hook must outlive its setting.
void setFileHook(FileHook* hook);

}  // namespace files
