#pragma once
// What a power cut may leave of a command's changes. While it lives it
// records, through the file layer's hook, every write, flush and folder entry
// change under a folder; afterwards it gives, for each point a cut may strike
// (before each flush and after the last change), the states the disk may hold
// there: a file's writes since its last flush dropped, whole or in part, and a
// creation, rename or removal dropped while its folder was not flushed since;
// all of them at once, each alone, and each alone kept while the rest go.
// Test-only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FileFaults.h"

namespace files::testing {

// Entries by their path below the folder ('/' between parts): a file's
// bytes, or nothing for a folder.
using DiskState = std::map<std::string, std::optional<std::vector<std::uint8_t>>>;

[[nodiscard]] DiskState diskStateOf(const Path& root);
// Makes `root` hold exactly `state`.
void putDiskState(const Path& root, const DiskState& state);

class PowerCuts {
public:
    explicit PowerCuts(const Path& root);
    ~PowerCuts();
    PowerCuts(const PowerCuts&) = delete;
    PowerCuts& operator=(const PowerCuts&) = delete;

    void stop();
    // Each state once, whatever the points that give it.
    [[nodiscard]] std::set<DiskState> states() const;

private:
    enum class Kind { Write, Create, Rename, Remove, CreateFolder, SyncFile, SyncFolder };
    struct Event {
        Kind kind;
        int inode = -1;
        std::string path, to;
        std::int64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    enum class Take { Whole, Half, None };

    void record(const FileChange& change);
    [[nodiscard]] std::optional<std::string> below(const Path& path) const;
    [[nodiscard]] bool pending(std::size_t event, std::size_t cut) const;
    [[nodiscard]] DiskState replay(std::size_t cut, const std::vector<Take>& takes) const;

    Path root_;
    std::map<std::string, int> initialFiles_;
    std::set<std::string> initialFolders_;
    std::vector<std::vector<std::uint8_t>> initialBytes_;  // by inode; empty for one made later
    std::map<std::string, int> live_;
    std::map<int, int> handles_;  // open handle to inode
    std::vector<Event> events_;
    std::optional<ScopedChanges> listening_;
};

}  // namespace files::testing
