#pragma once
// The one seam the file layer leaves for tests: each operation asks the hook,
// when one is set, whether to fail as a full disk, a missing permission or a
// vanished folder would, and a replacement asks it for the name of its new
// file. Every step of a write asks first, so a test's hook may also end the
// process there, as a crash or a power cut would. The program never sets one, so none of this does anything there; the
// tests' side lives in tests/support/FileFaults.

#include <filesystem>
#include <optional>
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

class FileHook {
public:
    // Whether this operation fails now.
    [[nodiscard]] virtual bool fails(FileOp op) = 0;
    // The name (in the same folder) to try first for the next new file beside
    // a replaced one; nullopt for a fresh one.
    [[nodiscard]] virtual std::optional<std::string> temporaryName() = 0;
    // The local application data folder to use instead of the system's.
    [[nodiscard]] virtual std::optional<std::filesystem::path> localAppData() { return std::nullopt; }

protected:
    ~FileHook() = default;
};

// Null, the default, means no hook. The hook must outlive its setting.
void setFileHook(FileHook* hook);

}  // namespace files
