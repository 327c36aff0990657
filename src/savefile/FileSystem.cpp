#include "savefile/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "savefile/FileHook.h"
#include "savefile/FileSystemPlatform.h"

namespace files {

using namespace platform;

namespace {

using Op = FileOp;

std::atomic<FileHook*> g_hook{nullptr};
std::atomic<WaitHook*> g_waitHook{nullptr};

bool fail(Op op) {
    FileHook* hook = g_hook.load(std::memory_order_acquire);
    return hook && hook->fails(op);
}

void tell(FileOp op, int handle, const Path& path = {}, const Path& to = {}, std::int64_t offset = 0,
          std::span<const std::uint8_t> bytes = {}) {
    FileHook* hook = g_hook.load(std::memory_order_acquire);
    if (!hook) return;
    FileChange change;
    change.op = op;
    change.handle = handle;
    change.path = path;
    change.to = to;
    change.offset = offset;
    change.bytes = bytes;
    hook->changed(change);
}

// An absolute path without ".", ".." or a trailing separator, for comparing parts.
Path plain(const Path& path) {
    // absolute() asks the system, which on Windows takes no long path.
    std::error_code ec;
    Path p = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) p = path;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

bool startsWith(const Path& path, const Path& prefix) {
    auto it = path.begin();
    for (const Path& part : prefix) {
        if (it == path.end() || !samePart(*it, part)) return false;
        ++it;
    }
    return true;
}

// The game folders named by folder checks so far: as typed, which the real
// check resolves as the system would, and plain, which tells the paths under
// one. An editor opened on an earlier folder still writes under that one.
// Each check notes where its folder really lies, so the writes that follow
// need not resolve it again.
struct Root {
    Path typed;
    Path plain;
    std::optional<Path> real;
};
std::mutex g_rootsMutex;
std::vector<Root> g_roots;

// Where each game folder that `target` lies under by its path really lies;
// nullopt for one that cannot be found, under which nothing may be written.
std::vector<std::optional<Path>> gameFoldersOver(const Path& target) {
    const Path where = plain(target);
    std::vector<std::optional<Path>> real;
    std::vector<Path> unresolved;
    {
        const std::lock_guard lock(g_rootsMutex);
        for (const Root& root : g_roots) {
            if (!startsWith(where, root.plain)) continue;
            if (root.real) real.push_back(root.real);
            else unresolved.push_back(root.typed);
        }
    }
    // Resolved outside the lock: it asks the file system.
    for (const Path& typed : unresolved) real.push_back(realPath(typed));
    return real;
}

bool allHold(const std::vector<std::optional<Path>>& folders, const Path& real) {
    return std::all_of(folders.begin(), folders.end(),
                       [&](const std::optional<Path>& folder) { return folder && startsWith(real, *folder); });
}

// Whether a write at `target` keeps inside every game folder whose path it
// lies under. Its folder is resolved, not the entry itself: the openings
// never follow a link at the last part.
bool staysInGameFolder(const Path& target, const std::vector<std::optional<Path>>& folders) {
    if (folders.empty()) return true;
    const auto real = realPath(target.has_parent_path() ? target.parent_path() : Path("."));
    return real && allHold(folders, *real);
}

bool staysInGameFolder(const Path& target) { return staysInGameFolder(target, gameFoldersOver(target)); }

// An existing file is checked where the opened handle really is, so no link
// put in place between a check and the opening can lead the writes out. Where
// the system cannot name a handle's file, its path is checked instead.
Opened openExistingRegular(const Path& path, Access access) {
    if (fail(Op::Open)) return {};
    if (access == Access::Read) return openRegular(path, access);
    if (fail(Op::Share)) return {-1, 0, Why::Busy};
    if (access == Access::ReadAlone) return openRegular(path, access);
    const auto folders = gameFoldersOver(path);
    const Opened opened = openRegular(path, access);
    if (opened.why == Why::Opened) tell(Op::Open, opened.handle, path);
    if (opened.why != Why::Opened || folders.empty()) return opened;
    const auto real = handlePath(opened.handle);
    if (real ? allHold(folders, *real) : staysInGameFolder(path, folders)) return opened;
    closeHandle(opened.handle);
    return {};
}

// A new file is checked where it came to lie, as an opened one is: a folder
// turned into a link between the check and the creation leads nothing out,
// and the file made there is removed again.
Opened createExclusively(const Path& path) {
    if (fail(Op::Open)) return {};
    const auto folders = gameFoldersOver(path);
    if (!staysInGameFolder(path, folders) || fail(Op::Create)) return {};
    Opened made = createNew(path);
    if (made.why != Why::Opened) return made;
    const auto real = folders.empty() ? std::nullopt : handlePath(made.handle);
    if (!folders.empty() && (!real || !allHold(folders, *real))) {
        discardCreated(made, path);
        return {};
    }
    keepCreated(made);
    tell(Op::Create, made.handle, path);
    return made;
}

bool readExactly(int fd, std::int64_t offset, std::uint8_t* to, std::int64_t length) {
    while (length > 0) {
        const std::int64_t got = readAt(fd, offset, to, length);
        if (got <= 0) return false;
        offset += got;
        to += got;
        length -= got;
    }
    return true;
}

bool writeAll(int fd, std::int64_t offset, const std::uint8_t* from, std::int64_t length) {
    while (length > 0) {
        const std::int64_t put = writeAt(fd, offset, from, length);
        if (put <= 0) return false;
        tell(Op::Write, fd, {}, {}, offset, std::span(from, static_cast<std::size_t>(put)));
        offset += put;
        from += put;
        length -= put;
    }
    return true;
}

// Exactly `length` bytes: a source that has grown meanwhile gives no more, and
// one that has shrunk fails the copy instead of leaving a short one.
bool copyExactly(int from, std::int64_t length, int to) {
    // One bounded buffer, reused; no larger than a small save needs. It starts
    // a page, as the chunks do in the file, so that the system copies page
    // onto page.
    constexpr std::size_t kPage = 4096;
    const auto size = static_cast<std::size_t>(std::clamp<std::int64_t>(length, 1, 256 << 10));
    std::vector<std::uint8_t> room(size + kPage - 1);
    std::uint8_t* const buffer = room.data() + (-reinterpret_cast<std::uintptr_t>(room.data()) & (kPage - 1));
    for (std::int64_t done = 0; done < length;) {
        const std::int64_t chunk = std::min<std::int64_t>(length - done, static_cast<std::int64_t>(size));
        if (fail(Op::Read) || !readExactly(from, done, buffer, chunk)) return false;
        if (fail(Op::Write) || !writeAll(to, done, buffer, chunk)) return false;
        done += chunk;
    }
    return true;
}

std::uint64_t freshNumber() {
    static std::atomic<std::uint64_t> counter{0};
    auto n = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    n ^= (++counter) * 0x9E3779B97F4A7C15ull;
    // Without an entropy source the clock and the counter still part the runs.
    try {
        std::random_device device;
        n ^= (static_cast<std::uint64_t>(device()) << 32) | device();
    } catch (const std::exception&) {
    }
    return n;
}

std::string temporaryName(const Path& target) {
    if (FileHook* hook = g_hook.load(std::memory_order_acquire)) {
        if (auto planted = hook->temporaryName()) return std::move(*planted);
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string suffix(16, '0');
    std::uint64_t n = freshNumber();
    for (char& c : suffix) {
        c = digits[n & 15];
        n >>= 4;
    }
    return utf8FromPath(target.filename()) + "." + suffix + ".partial";
}

struct Temporary {
    int handle;
    Path path;
};

// A new file beside `target` under a name that nothing else holds: whatever
// already stands at a name tried (a link, a file, another run's temporary
// file) is left alone and the next name is tried.
std::optional<Temporary> createTemporaryBeside(const Path& target) {
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        Path path = target.parent_path() / pathFromUtf8(temporaryName(target));
        const Opened made = createExclusively(path);
        if (made.handle >= 0) return Temporary{made.handle, std::move(path)};
        if (made.why != Why::Taken) return std::nullopt;
    }
    return std::nullopt;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A Windows name need not be valid UTF-16, and converting one that is not
// throws; no name the program looks for is such a name, so it is passed over.
std::optional<std::string> utf8Name(const Path& name) {
    try {
        return utf8FromPath(name);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Every step reports through `ec`, never by a throw. A listing that fails
// halfway (the folder removed, a disk error) is no listing, not a shorter one.
std::optional<std::vector<std::string>> entryNames(const Path& dir) {
    if (fail(Op::List)) return std::nullopt;
    const auto listed = listFolder(dir);
    if (!listed) return std::nullopt;
    std::vector<std::string> names;
    for (const Path& entry : *listed) {
        if (fail(Op::List)) return std::nullopt;
        if (auto name = utf8Name(entry)) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace

Path pathFromUtf8(std::string_view text) {
    return Path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8FromPath(const Path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

bool exists(const Path& path) {
    std::error_code ec;
    return std::filesystem::exists(longForm(path), ec);
}

bool entryExists(const Path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(longForm(path), ec));
}

bool isRegularFile(const Path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(longForm(path), ec).type() == std::filesystem::file_type::regular;
}

std::optional<std::int64_t> fileSize(const Path& path) {
    if (!isRegularFile(path)) return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::file_size(longForm(path), ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

std::optional<std::chrono::system_clock::time_point> lastWritten(const Path& path) {
    if (!isRegularFile(path)) return std::nullopt;
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when));
}

bool isFolder(const Path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(longForm(path), ec);
}

bool createFolder(const Path& path) {
    if (fail(Op::CreateFolder) || !staysInGameFolder(path)) return false;
    std::error_code ec;
    if (std::filesystem::create_directory(longForm(path), ec)) tell(Op::CreateFolder, -1, path);
    return std::filesystem::is_directory(longForm(path), ec);
}

bool removeFile(const Path& path) {
    if (fail(Op::Remove) || !staysInGameFolder(path)) return false;
    std::error_code ec;
    if (!std::filesystem::remove(longForm(path), ec)) return false;
    tell(Op::Remove, -1, path);
    return true;
}

Move moveToNewName(const Path& from, const Path& to) {
    if (fail(Op::Rename) || !staysInGameFolder(from) || !staysInGameFolder(to)) return Move::Failed;
    const Move moved = renameNoReplace(from, to);
    if (moved == Move::Moved) tell(Op::Rename, -1, from, to);
    return moved;
}

void confineWritesBeneath(const Path& gameFolder) {
    Root root{gameFolder, plain(gameFolder), realPath(gameFolder)};
    // An empty path would hold every other.
    if (root.typed.empty() || root.plain.empty()) return;
    const std::lock_guard lock(g_rootsMutex);
    const auto known =
        std::find_if(g_roots.begin(), g_roots.end(), [&](const Root& r) { return r.typed == root.typed; });
    // A folder checked again may have moved, or its link been turned elsewhere.
    if (known != g_roots.end()) known->real = std::move(root.real);
    else g_roots.push_back(std::move(root));
}

bool liesBeneath(const Path& path, const Path& folder) {
    const auto realFolder = realPath(folder);
    const auto real = realPath(path);
    return realFolder && real && startsWith(*real, *realFolder);
}

bool syncFolder(const Path& folder) {
    if (fail(Op::Sync) || !platform::syncFolder(folder)) return false;
    tell(Op::Sync, -1, folder);
    return true;
}

std::string foldAsciiCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = asciiLower(c);
    return folded;
}

std::optional<std::set<std::string>> foldedChildNames(const Path& dir) {
    const auto names = entryNames(dir);
    if (!names) return std::nullopt;
    std::set<std::string> folded;
    for (const std::string& name : *names) folded.insert(foldAsciiCase(name));
    return folded;
}

std::optional<std::vector<std::string>> childNames(const Path& dir) { return entryNames(dir); }

bool isPlainFolder(const Path& path) { return platform::isPlainFolder(path); }

std::optional<std::vector<std::string>> plainSubfolders(const Path& dir, std::size_t limit) {
    if (fail(Op::List)) return std::nullopt;
    const auto listed = platform::listPlainFolders(dir, limit);
    if (!listed) return std::nullopt;
    std::vector<std::string> names;
    for (const Path& entry : *listed)
        if (auto name = utf8Name(entry)) names.push_back(std::move(*name));
    return names;
}

std::optional<Path> findChild(const Path& dir, std::string_view name) {
    const Path exact = dir / pathFromUtf8(name);
    if (files::exists(exact)) return exact;
    const auto names = entryNames(dir);
    if (!names) return std::nullopt;
    const std::string folded = foldAsciiCase(name);
    std::optional<std::string> best;
    for (const std::string& entryName : *names) {
        if (foldAsciiCase(entryName) == folded && (!best || entryName < *best)) best = entryName;
    }
    if (!best) return std::nullopt;
    return dir / pathFromUtf8(*best);
}

Path childPath(const Path& dir, std::string_view name) {
    if (auto found = findChild(dir, name)) return *found;
    return dir / pathFromUtf8(name);
}

namespace {

bool syncedHandle(int fd) {
    if (fail(Op::Sync) || !syncHandle(fd)) return false;
    tell(Op::Sync, fd);
    return true;
}

// The new file gets its bytes from `fill` and its attributes from what it
// replaces (or from `source`), and takes the name only when complete.
// `held`: the caller's handle on `to`, for renameOver.
template <class Fill>
bool replaceBy(const Path& to, int source, Fill fill, bool* made = nullptr, int* held = nullptr) {
    const auto temporary = createTemporaryBeside(to);
    if (!temporary) return false;
    if (made) *made = true;
    const int out = temporary->handle;
    bool ok = fill(out) && adoptAttributes(out, to, source) && syncedHandle(out);
    // Windows renames only a closed file.
    ok = closeHandle(out) && ok;
    if (ok && !fail(Op::Rename) && renameOver(temporary->path, to, held)) {
        tell(Op::Rename, -1, temporary->path, to);
        // The new name stands; a folder that can't be flushed still holds it.
        (void)files::syncFolder(to.parent_path());
        return true;
    }
    removeFile(temporary->path);
    return false;
}

}  // namespace

bool replaceWithCopy(const File& from, const Path& to) {
    return replaceBy(to, from.handle_, [&from](int out) {
        return !fail(Op::Copy) && copyExactly(from.handle_, from.sizeAtOpen_, out);
    });
}

namespace {
auto writingAll(std::span<const std::uint8_t> bytes) {
    return [bytes](int out) {
        return !fail(Op::Write) && writeAll(out, 0, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    };
}
}  // namespace

bool replaceWithBytes(std::span<const std::uint8_t> bytes, const Path& to, bool* made) {
    if (made) *made = false;
    return replaceBy(to, -1, writingAll(bytes), made);
}

bool replaceWithBytes(std::span<const std::uint8_t> bytes, const Path& to, File& held) {
    return replaceBy(to, -1, writingAll(bytes), nullptr, &held.handle_);
}

bool replaceWithCopy(const Path& from, const Path& to) {
    const auto source = File::openForReading(from);
    return source && replaceWithCopy(*source, to);
}

bool replaceWithCopy(const File& from, const Path& to, File& held) {
    return replaceBy(
        to, from.handle_,
        [&from](int out) { return !fail(Op::Copy) && copyExactly(from.handle_, from.sizeAtOpen_, out); }, nullptr,
        &held.handle_);
}

std::optional<File> File::openExisting(const Path& path) {
    const Opened opened = openExistingRegular(path, Access::ReadWrite);
    if (opened.handle < 0) return std::nullopt;
    return File(opened.handle, opened.size, false);
}

std::optional<File> File::openForReading(const Path& path) {
    const Opened opened = openExistingRegular(path, Access::Read);
    if (opened.handle < 0) return std::nullopt;
    return File(opened.handle, opened.size, false);
}

std::optional<File> File::openOrCreate(const Path& path) {
    // The file may appear or vanish between the two openings; a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        const Opened existing = openExistingRegular(path, Access::ReadWrite);
        if (existing.handle >= 0) return File(existing.handle, existing.size, false);
        if (existing.why != Why::Missing) return std::nullopt;
        const Opened made = createExclusively(path);
        if (made.handle >= 0) return File(made.handle, 0, true);
        if (made.why != Why::Taken) return std::nullopt;
    }
    return std::nullopt;
}

File::File(File&& other) noexcept
    : handle_(other.handle_), sizeAtOpen_(other.sizeAtOpen_), created_(other.created_) {
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) closeHandle(handle_);
        handle_ = other.handle_;
        sizeAtOpen_ = other.sizeAtOpen_;
        created_ = other.created_;
        other.handle_ = -1;
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) closeHandle(handle_);
}

std::optional<File> File::openForCopying(const Path& path, bool* held) {
    // The game writes a save in well under a second.
    constexpr auto kPatience = std::chrono::milliseconds(1500);
    constexpr auto kPoll = std::chrono::milliseconds(50);
    if (held) *held = false;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        const Opened opened = openExistingRegular(path, Access::ReadAlone);
        if (opened.handle >= 0) return File(opened.handle, opened.size, false);
        if (opened.why != Why::Busy) return std::nullopt;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(kPoll);
    }
    if (held) *held = true;
    return std::nullopt;
}

Refusal writeRefusal(const Path& path) {
    const Opened opened = openExistingRegular(path, Access::ReadWrite);
    if (opened.handle >= 0) {
        closeHandle(opened.handle);
        return Refusal::None;
    }
    switch (opened.why) {
        case Why::Missing: return Refusal::Missing;
        case Why::Busy: return Refusal::HeldOpen;
        case Why::ReadOnly: return Refusal::ReadOnly;
        case Why::Denied: return Refusal::Denied;
        case Why::Opened:
        case Why::Taken:
        case Why::Refused: break;
    }
    return Refusal::Other;
}

namespace platform {

// Windows' values: FILE_ATTRIBUTE_DIRECTORY, _DEVICE and _REPARSE_POINT, and
// the bit of a reparse tag that IsReparseTagNameSurrogate tests.
constexpr std::uint32_t kFolderAttribute = 0x10;
constexpr std::uint32_t kDeviceAttribute = 0x40;
constexpr std::uint32_t kReparseAttribute = 0x400;
constexpr std::uint32_t kNameSurrogateBit = 0x20000000;

bool nameSurrogate(std::uint32_t reparseTag) { return (reparseTag & kNameSurrogateBit) != 0; }

EntryKind entryKind(std::uint32_t attributes, std::uint32_t reparseTag) {
    if (attributes & (kFolderAttribute | kDeviceAttribute)) return EntryKind::Refused;
    if (!(attributes & kReparseAttribute)) return EntryKind::Plain;
    return nameSurrogate(reparseTag) ? EntryKind::Refused : EntryKind::Filtered;
}

std::optional<std::uint32_t> plantedReparseTag() {
    FileHook* hook = g_hook.load(std::memory_order_acquire);
    return hook ? hook->reparseTag() : std::nullopt;
}

}  // namespace platform

std::optional<Path> localAppData() {
    if (FileHook* hook = g_hook.load(std::memory_order_acquire)) {
        if (auto planted = hook->localAppData()) return planted;
    }
    return platform::localAppData();
}

std::optional<File> File::createNew(const Path& path) {
    const Opened made = createExclusively(path);
    if (made.handle < 0) return std::nullopt;
    return File(made.handle, 0, true);
}

std::optional<std::int64_t> File::size() const {
    if (fail(Op::Size)) return std::nullopt;
    return handleSize(handle_);
}

std::optional<std::int64_t> File::linkCount() const { return platform::linkCount(handle_); }

std::vector<std::uint8_t> File::readUpTo(std::int64_t offset, std::int64_t length) const {
    if (fail(Op::Read)) return {};
    const auto total = size();
    if (!total || offset < 0 || length <= 0 || offset >= *total) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(length, *total - offset)));
    bytes.resize(readInto(offset, bytes));
    return bytes;
}

std::size_t File::readInto(std::int64_t offset, std::span<std::uint8_t> to) const {
    if (offset < 0) return 0;
    std::size_t filled = 0;
    while (filled < to.size()) {
        const std::int64_t got = readAt(handle_, offset + static_cast<std::int64_t>(filled), to.data() + filled,
                                        static_cast<std::int64_t>(to.size() - filled));
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

bool File::readsInParallel() const { return positionalReads(); }

bool File::write(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (fail(Op::Write) || offset < 0) return false;
    return writeAll(handle_, offset, bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool File::sync() { return syncedHandle(handle_); }

// Windows keeps both locks of one handle rather than turning one into the
// other, so a change of lock lets go of the first.
bool File::lockForWriting() {
    unlock(handle_);
    return lock(true);
}

bool File::lockForCopying() {
    unlock(handle_);
    return lock(false);
}

bool File::lock(bool exclusive) {
    // Another copy holds a save for a few milliseconds per edit; a couple of
    // seconds covers a slow disk's syncs without leaving the player waiting
    // long. Short polls at first, so a copy that takes the save again and
    // again does not keep this one out.
    constexpr auto kPatience = std::chrono::milliseconds(2500);
    constexpr auto kLongestPoll = std::chrono::milliseconds(20);
    if (fail(Op::Lock)) return false;
    if (tryLock(handle_, exclusive)) return true;
    WaitHook* hook = g_waitHook.load(std::memory_order_acquire);
    if (hook) hook->waitStarted();
    const auto until = std::chrono::steady_clock::now() + kPatience;
    auto poll = std::chrono::milliseconds(1);
    bool locked = false;
    while (!(locked = tryLock(handle_, exclusive)) && std::chrono::steady_clock::now() < until) {
        if (hook) hook->waitFor(poll);
        else std::this_thread::sleep_for(poll);
        poll = std::min(poll * 2, kLongestPoll);
    }
    if (hook) hook->waitEnded();
    return locked;
}

bool File::isAt(const Path& path) const { return sameFile(handle_, path); }

void setFileHook(FileHook* hook) { g_hook.store(hook, std::memory_order_release); }

void setWaitHook(WaitHook* hook) { g_waitHook.store(hook, std::memory_order_release); }

}  // namespace files
