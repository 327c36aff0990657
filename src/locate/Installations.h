#pragma once
// The search for the game in the places installations usually go: one level
// under the Program Files folders (and their VirtualStore copies), in the
// store libraries Steam lists, under the drives' roots, and in Wine prefixes
// under drive_c. A folder is the game when it holds a Save folder with a
// slot file and a Fame.dat. Bounded: every place is searched to a fixed
// depth, no link is followed, and the counts and the time are capped.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "savefile/FileSystem.h"

namespace locate {

struct Places {
    std::vector<files::Path> programFiles;    // each one level down, with its VirtualStore counterpart
    std::optional<files::Path> localAppData;  // where VirtualStore stands
    std::vector<files::Path> steam;           // Steam's own folders, whose libraryfolders.vdf lists the libraries
    std::vector<files::Path> drives;          // each one level down
    std::vector<files::Path> winePrefixes;    // each: drive_c, its Program Files folders, one level down
    std::vector<files::Path> prefixFolders;   // folders whose subfolders are Wine prefixes (the launchers')
};

// Where this system keeps them, from the system's own answers (the known
// folders and the environment on Windows, the home folder elsewhere).
[[nodiscard]] Places systemPlaces();

struct Limits {
    std::size_t entriesPerFolder = 4000;
    std::size_t folders = 20000;  // candidate folders tested in all
    std::size_t hits = 50;
    std::chrono::milliseconds time{8000};
};

struct Progress {
    std::size_t done = 0;   // places searched
    std::size_t total = 0;  // places to search
    files::Path place;      // the one being searched now
};

struct Outcome {
    std::vector<files::Path> found;
    bool stopped = false;  // cancelled, or a limit was reached before the end
};

// `progress` is told before each place, `found` of each hit as it is found;
// both are called on the searching thread. The search ends soon after
// `stop` is requested.
[[nodiscard]] Outcome search(const Places& places, std::stop_token stop,
                             const std::function<void(const Progress&)>& progress,
                             const std::function<void(const files::Path&)>& found, const Limits& limits = {});

// Whether `folder` (or its VirtualStore copy `store`, where one is given)
// holds a Save folder with a slot file, and a Fame.dat.
[[nodiscard]] bool isGameFolder(const files::Path& folder, const std::optional<files::Path>& store = std::nullopt);

}  // namespace locate
