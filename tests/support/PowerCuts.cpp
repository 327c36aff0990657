/*
 * Records the changes the file layer makes under one folder and works out which disk contents a
 * power cut could leave. The constructor takes the folder's starting state and starts listening,
 * and record turns each change into an event tied to an inode number. states then cuts the event
 * list before each sync and at its end. For each cut it replays the events, with those not yet
 * flushed kept, lost or half written. stop ends recording; states and replay only read what was
 * recorded.
 */
#include "PowerCuts.h"

#include <algorithm>
#include <filesystem>

#include "SaveBuilder.h"

namespace files::testing {
namespace {

// Empty for a top-level name, which is also the name below gives the root, so a sync of the root
// flushes the entries directly in it.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

DiskState diskStateOf(const Path& root) {
    DiskState state;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).generic_string();
        if (e.is_directory()) state[name] = std::nullopt;
        else state[name] = readFileBytes(e.path());
    }
    return state;
}

void putDiskState(const Path& root, const DiskState& state) {
    for (const auto& e : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(e.path());
    // A map orders a folder before what it holds.
    for (const auto& [name, bytes] : state) {
        const Path path = root / Path(name);
        if (bytes) writeFileBytes(path, *bytes);
        else std::filesystem::create_directory(path);
    }
}

// Made absolute and normal so that below can compare paths as text. An inode is an index into
// initialBytes_, the starting contents that replay copies.
PowerCuts::PowerCuts(const Path& root) : root_(std::filesystem::absolute(root).lexically_normal()) {
    for (const auto& [name, bytes] : diskStateOf(root_)) {
        if (!bytes) {
            initialFolders_.insert(name);
            continue;
        }
        initialFiles_[name] = static_cast<int>(initialBytes_.size());
        initialBytes_.push_back(*bytes);
    }
    live_ = initialFiles_;
    listening_.emplace([this](const FileChange& change) { record(change); });
}

PowerCuts::~PowerCuts() = default;

void PowerCuts::stop() { listening_.reset(); }

// With root /t: /t/a/b gives a/b, /t gives the empty name, and /u or an empty path gives nullopt.
std::optional<std::string> PowerCuts::below(const Path& path) const {
    if (path.empty()) return std::nullopt;
    const Path plain = std::filesystem::absolute(path).lexically_normal();
    const Path relative = plain.lexically_relative(root_);
    const std::string name = relative.generic_string();
    if (relative.empty() || name.starts_with("..")) return std::nullopt;
    return name == "." ? std::string() : name;
}

void PowerCuts::record(const FileChange& change) {
    const auto path = below(change.path);
    switch (change.op) {
        case FileOp::Open:
            // An untracked or outside path drops the handle, so a reused handle number cannot
            // carry an old inode.
            if (path && live_.contains(*path)) handles_[change.handle] = live_[*path];
            else handles_.erase(change.handle);
            return;
        case FileOp::Create: {
            if (!path) {
                handles_.erase(change.handle);
                return;
            }
            // A new inode whose contents start empty; its bytes come only from replayed writes.
            const int inode = static_cast<int>(initialBytes_.size());
            initialBytes_.emplace_back();
            live_[*path] = inode;
            handles_[change.handle] = inode;
            events_.push_back({Kind::Create, inode, *path, {}, 0, {}});
            return;
        }
        case FileOp::Write: {
            const auto inode = handles_.find(change.handle);
            if (inode == handles_.end()) return;
            events_.push_back({Kind::Write, inode->second, {}, {}, change.offset, {change.bytes.begin(), change.bytes.end()}});
            return;
        }
        case FileOp::Sync:
            // A non-negative handle is a file sync; otherwise the change names a folder.
            if (change.handle >= 0) {
                if (const auto inode = handles_.find(change.handle); inode != handles_.end())
                    events_.push_back({Kind::SyncFile, inode->second, {}, {}, 0, {}});
            } else if (path) {
                events_.push_back({Kind::SyncFolder, -1, *path, {}, 0, {}});
            }
            return;
        case FileOp::Rename: {
            const auto to = below(change.to);
            if (!path || !to) return;
            // live_ follows the rename, so a later Open of the new name finds the same inode.
            if (live_.contains(*path)) live_[*to] = live_[*path];
            live_.erase(*path);
            events_.push_back({Kind::Rename, -1, *path, *to, 0, {}});
            return;
        }
        case FileOp::Remove:
            if (!path) return;
            live_.erase(*path);
            events_.push_back({Kind::Remove, -1, *path, {}, 0, {}});
            return;
        case FileOp::CreateFolder:
            if (path) events_.push_back({Kind::CreateFolder, -1, *path, {}, 0, {}});
            return;
        default: return;
    }
}

// Whether event `e` may be lost to a cut before event `cut`: no flush of its
// file (a write) or of its folder (an entry change) came between.
bool PowerCuts::pending(std::size_t e, std::size_t cut) const {
    const Event& event = events_[e];
    const auto flushed = [&](Kind kind, int inode, const std::string& folder) {
        for (std::size_t i = e + 1; i < cut; ++i)
            if (events_[i].kind == kind && (kind == Kind::SyncFile ? events_[i].inode == inode : events_[i].path == folder))
                return true;
        return false;
    };
    switch (event.kind) {
        case Kind::Write: return !flushed(Kind::SyncFile, event.inode, {});
        case Kind::Rename:
            // Lost if either the source folder or the destination folder is unsynced.
            return !flushed(Kind::SyncFolder, -1, parentOf(event.path)) || !flushed(Kind::SyncFolder, -1, parentOf(event.to));
        case Kind::Create:
        case Kind::Remove:
        case Kind::CreateFolder: return !flushed(Kind::SyncFolder, -1, parentOf(event.path));
        default: return false;
    }
}

// Applies the first cut events under takes: None skips an event, Half applies the first half of a
// write (11 bytes give 5), and Whole applies all of it.
DiskState PowerCuts::replay(std::size_t cut, const std::vector<Take>& takes) const {
    std::map<std::string, int> files = initialFiles_;
    std::set<std::string> folders = initialFolders_;
    std::vector<std::vector<std::uint8_t>> bytes = initialBytes_;
    for (std::size_t i = 0; i < cut; ++i) {
        const Event& e = events_[i];
        if (takes[i] == Take::None) continue;
        switch (e.kind) {
            case Kind::Write: {
                const std::size_t length = takes[i] == Take::Half ? e.bytes.size() / 2 : e.bytes.size();
                auto& content = bytes[static_cast<std::size_t>(e.inode)];
                const auto end = static_cast<std::size_t>(e.offset) + length;
                // A write past the end extends the file with zeros.
                if (content.size() < end) content.resize(end, 0);
                std::copy_n(e.bytes.begin(), length, content.begin() + e.offset);
                break;
            }
            // Bytes are kept by inode, so writes to a file whose create was skipped still land but
            // appear under no name.
            case Kind::Create: files[e.path] = e.inode; break;
            case Kind::Rename:
                // A rename of a name that is not present, as after a skipped create, changes
                // nothing.
                if (const auto from = files.find(e.path); from != files.end()) {
                    const int inode = from->second;
                    files.erase(from);
                    files[e.to] = inode;
                }
                break;
            case Kind::Remove: files.erase(e.path); break;
            case Kind::CreateFolder: folders.insert(e.path); break;
            default: break;
        }
    }
    DiskState state;
    // A path is kept only if each ancestor folder exists: a/b/c needs a/b and a, and a top-level
    // name always passes.
    const auto reachable = [&folders](const std::string& path) {
        for (std::string folder = parentOf(path); !folder.empty(); folder = parentOf(folder))
            if (!folders.contains(folder)) return false;
        return true;
    };
    for (const std::string& folder : folders)
        if (reachable(folder)) state[folder] = std::nullopt;
    for (const auto& [name, inode] : files)
        if (reachable(name)) state[name] = bytes[static_cast<std::size_t>(inode)];
    return state;
}

// Each sync gives a cut just before it, so the sync itself is not counted, and one more cut
// follows the last event.
std::set<DiskState> PowerCuts::states() const {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < events_.size(); ++i)
        if (events_[i].kind == Kind::SyncFile || events_[i].kind == Kind::SyncFolder) cuts.push_back(i);
    cuts.push_back(events_.size());
    std::set<DiskState> found;
    for (std::size_t cut : cuts) {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < cut; ++i)
            if (pending(i, cut)) open.push_back(i);
        // Events that are not pending stay Whole, pending ones get rest, and the chosen one gets
        // taken.
        const auto with = [&](Take rest, std::optional<std::size_t> one, Take taken) {
            std::vector<Take> takes(cut, Take::Whole);
            for (std::size_t i : open) takes[i] = rest;
            if (one) takes[*one] = taken;
            found.insert(replay(cut, takes));
        };
        // Besides all kept and all lost, each pending event is tried alone lost and alone kept,
        // and a write longer than one byte is also tried half written. Mixes of two or more
        // differing events are not tried, and the set drops repeats.
        with(Take::Whole, std::nullopt, Take::Whole);
        with(Take::None, std::nullopt, Take::None);
        for (std::size_t i : open) {
            with(Take::Whole, i, Take::None);
            with(Take::None, i, Take::Whole);
            if (events_[i].kind == Kind::Write && events_[i].bytes.size() > 1) {
                with(Take::Whole, i, Take::Half);
                with(Take::None, i, Take::Half);
            }
        }
    }
    return found;
}

}  // namespace files::testing
