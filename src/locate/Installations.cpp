/*
 * Searches for game installations. It first turns Places into a list of folders to search: Program
 * Files with their VirtualStore copies, Steam libraries and Proton prefixes, drives, Wine
 * prefixes, and folders holding prefixes. Each immediate subfolder of each of these is then a
 * candidate. A candidate counts when its save folder holds a slot file and the compendium file is
 * present, either in the folder or in its store copy. search reports progress per folder and each
 * new hit, skips paths already found, and stops on request, at the deadline, at the folder cap or
 * at the hit cap.
 */
#include "locate/Installations.h"

#include <set>
#include <string>

#include "locate/Vdf.h"
#include "savefile/GameFolder.h"
#include "savefile/SaveSelection.h"
#include "savefile/VirtualStore.h"

namespace locate {

namespace {

using files::Path;

// One folder whose subfolders are candidates, and where Windows keeps copies of what was written there.
struct Step {
    Path folder;
    // Absent when no local app data folder is known, or for any step that is not under Program
    // Files.
    std::optional<Path> store;
};

// Yields the child only when it is a plain folder; any other entry counts as absent.
std::optional<Path> plainChild(const Path& dir, std::string_view name) {
    const auto child = files::findChild(dir, name);
    return child && files::isPlainFolder(*child) ? child : std::nullopt;
}

// Checks the folded name listing first and only then looks up the file. The first slot
// 0..kSlotCount-1 that is a regular file is enough.
bool holdsSlotFile(const std::optional<Path>& game) {
    if (!game) return false;
    const auto save = plainChild(*game, paths::kSaveFolder);
    if (!save) return false;
    const auto names = files::foldedChildNames(*save);
    if (!names) return false;
    for (int n = 0; n < kSlotCount; ++n) {
        if (!names->contains(slotFileName(n))) continue;
        const auto file = files::findChild(*save, slotFileName(n));
        if (file && files::isRegularFile(*file)) return true;
    }
    return false;
}

bool holdsCompendium(const std::optional<Path>& game) {
    if (!game) return false;
    const auto fame = files::findChild(*game, paths::kCompendium);
    return fame && files::isRegularFile(*fame);
}

// Through the file layer, as every other read: long paths, and no link opened.
std::string readSmallFile(const Path& file) {
    // Reads at most vdf::kMaxText bytes. A file that cannot be opened gives empty text.
    const auto opened = files::File::openForReading(file);
    if (!opened) return {};
    const std::vector<std::uint8_t> bytes = opened->readUpTo(0, static_cast<std::int64_t>(vdf::kMaxText));
    return {bytes.begin(), bytes.end()};
}

// drive_c, and the Program Files folders in it.
void addPrefix(std::vector<Step>& steps, const Path& prefix) {
    // drive_c itself is a step, so games installed directly under it are candidates too.
    const auto driveC = plainChild(prefix, "drive_c");
    if (!driveC) return;
    steps.push_back({*driveC, std::nullopt});
    for (const char* name : {"Program Files", "Program Files (x86)"})
        if (const auto folder = plainChild(*driveC, name)) steps.push_back({*folder, std::nullopt});
}

void addSteam(std::vector<Step>& steps, const Path& steam, const Limits& limits) {
    if (!files::isPlainFolder(steam)) return;
    // The Steam folder is always its own first library. The lists in steamapps and config may
    // repeat it; repeated steps cost time, but seen in search keeps each hit single.
    std::vector<Path> libraries{steam};
    for (const char* where : {"steamapps", "config"}) {
        const auto folder = plainChild(steam, where);
        const auto vdfFile = folder ? files::findChild(*folder, "libraryfolders.vdf") : std::nullopt;
        if (!vdfFile) continue;
        for (const std::string& library : vdf::libraryFolders(readSmallFile(*vdfFile))) {
            const Path path = files::pathFromUtf8(library);
            // Relative library paths are dropped.
            if (path.is_absolute()) libraries.push_back(path);
        }
    }
    for (const Path& library : libraries) {
        if (!files::isPlainFolder(library)) continue;
        const auto apps = plainChild(library, "steamapps");
        if (!apps) continue;
        if (const auto common = plainChild(*apps, "common")) steps.push_back({*common, std::nullopt});
        // Proton gives each Windows game a prefix of its own.
        const auto compat = plainChild(*apps, "compatdata");
        // A listing capped at entriesPerFolder; a failed listing counts as no games.
        const auto games = compat ? files::plainSubfolders(*compat, limits.entriesPerFolder) : std::nullopt;
        for (const std::string& game : games.value_or(std::vector<std::string>{}))
            if (const auto pfx = plainChild(*compat / files::pathFromUtf8(game), "pfx")) addPrefix(steps, *pfx);
    }
}

// Step order decides which folders are reached before a time, folder or hit limit stops the
// search.
std::vector<Step> stepsFor(const Places& places, const Limits& limits) {
    std::vector<Step> steps;
    for (const Path& folder : places.programFiles) {
        std::optional<Path> store;
        if (places.localAppData) store = virtualstore::counterpart(folder, *places.localAppData);
        steps.push_back({folder, store});
    }
    for (const Path& steam : places.steam) addSteam(steps, steam, limits);
    for (const Path& drive : places.drives) steps.push_back({drive, std::nullopt});
    for (const Path& prefix : places.winePrefixes)
        if (files::isPlainFolder(prefix)) addPrefix(steps, prefix);
    for (const Path& folder : places.prefixFolders) {
        if (!files::isPlainFolder(folder)) continue;
        const auto prefixes = files::plainSubfolders(folder, limits.entriesPerFolder);
        for (const std::string& prefix : prefixes.value_or(std::vector<std::string>{}))
            addPrefix(steps, folder / files::pathFromUtf8(prefix));
    }
    return steps;
}

// A lexically normalized UTF-8 path. On Windows, ASCII case is folded, so C:\Games and c:\games
// give one key.
std::string key(const Path& folder) {
    const std::string text = files::utf8FromPath(folder.lexically_normal());
#ifdef _WIN32
    return files::foldAsciiCase(text);
#else
    return text;
#endif
}

}  // namespace

// Each of the two files may come from either place. A slot file only in the store copy plus a
// compendium only in the folder still passes.
bool isGameFolder(const Path& folder, const std::optional<Path>& store) {
    const std::optional<Path> there = files::isPlainFolder(folder) ? std::optional(folder) : std::nullopt;
    const std::optional<Path> copy = store && files::isPlainFolder(*store) ? store : std::nullopt;
    if (!there && !copy) return false;
    return (holdsSlotFile(there) || holdsSlotFile(copy)) && (holdsCompendium(there) || holdsCompendium(copy));
}

Outcome search(const Places& places, std::stop_token stop, const std::function<void(const Progress&)>& progress,
               const std::function<void(const Path&)>& found, const Limits& limits) {
    // One deadline for the whole search, checked before every step and every candidate.
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    auto overdue = [&] { return stop.stop_requested() || std::chrono::steady_clock::now() > deadline; };
    Outcome outcome;
    const std::vector<Step> steps = stepsFor(places, limits);
    std::set<std::string> seen;
    std::size_t tested = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Returns the hits found so far, marked stopped; the final progress call is not made.
        if (overdue()) return outcome.stopped = true, outcome;
        if (progress) progress({i, steps.size(), step.folder});
        if (!files::isPlainFolder(step.folder) && !(step.store && files::isPlainFolder(*step.store))) continue;
        // The names in the folder and in its copy, each once.
        std::set<std::string> names;
        // The union of both listings, so a name present in both is tested once.
        for (const auto& where : {std::optional(step.folder), step.store}) {
            if (!where) continue;
            const auto listed = files::plainSubfolders(*where, limits.entriesPerFolder);
            if (listed) names.insert(listed->begin(), listed->end());
        }
        for (const std::string& name : names) {
            // tested counts candidates across all steps, so at most limits.folders of them are
            // tested.
            if (overdue() || ++tested > limits.folders) return outcome.stopped = true, outcome;
            const Path candidate = step.folder / files::pathFromUtf8(name);
            const auto store = step.store ? std::optional(*step.store / files::pathFromUtf8(name)) : std::nullopt;
            // A duplicate is skipped only after it has passed the test, and it gets no callback.
            if (!isGameFolder(candidate, store) || !seen.insert(key(candidate)).second) continue;
            outcome.found.push_back(candidate);
            if (found) found(candidate);
            // Reaching the hit cap also marks the outcome stopped, even though nothing failed.
            if (outcome.found.size() >= limits.hits) return outcome.stopped = true, outcome;
        }
    }
    // Sent only after every step, with index equal to total and an empty path.
    if (progress) progress({steps.size(), steps.size(), {}});
    return outcome;
}

}  // namespace locate
