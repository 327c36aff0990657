/*
 * Backs the test scopes with one hook object that the file layer consults. Each scope writes its
 * setting into that object when made and clears it when destroyed, and the layer's questions
 * (whether an operation fails, a temporary name, a reparse tag, the local data folder) are
 * answered from those settings. The object is a function-local static, so the first scope or call
 * to failing creates and installs it. The platform helpers further down act on the real file
 * system and on the process's identity.
 */
#include "FileFaults.h"

#include <array>
#include <cstdlib>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstddef>
#include <deque>
#include <iterator>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files::testing {
namespace {

constexpr std::size_t kOps = static_cast<std::size_t>(Op::Share) + 1;

// Set as the file layer's hook the first time a test asks for a failure or
// names, and taken out again before it goes at exit.
class Faults final : public FileHook {
public:
    Faults() { setFileHook(this); }
    ~Faults() { setFileHook(nullptr); }

    // Works in a fixed order: a waiting action runs first, then step counting, which may end the
    // process, then the failure checks. An operation is counted even when it is then made to fail.
    bool fails(Op op) override {
        const auto i = static_cast<std::size_t>(op);
        if (action && actionAt == op) {
            // Taken out first: the action itself uses the file layer.
            const auto once = std::move(action);
            action = nullptr;
            once();
        }
        if (counting) {
            ++counted[i];
            // steps is raised before the compare, so a stopAt of 0 never matches; with stopAt 3,
            // the third operation asked about ends the process. _Exit runs no destructors, so
            // files stay as a crash would leave them.
            if (++steps == stopAt) std::_Exit(kStoppedAtStep);
        }
        if (failures[i] > 0) {
            // Uses still to pass, counted down by whichever thread asks.
            for (int left = passes[i]; left > 0;)
                if (passes[i].compare_exchange_weak(left, left - 1)) return false;
            // Reached when no pass is left. A compare_exchange_weak that loses a race reloads
            // left, so two threads never spend the same pass.
            return true;
        }
        // With occurrence 2, the second use returns true and later ones return false, since seen
        // keeps rising until a new ScopedFailure resets it.
        return occurrence[i] > 0 && ++seen[i] == occurrence[i];
    }

    void changed(const FileChange& change) override {
        if (listener) listener(change);
    }

    std::optional<std::string> temporaryName() override {
        if (names.empty()) return std::nullopt;
        std::string name = std::move(names.front());
        names.pop_front();
        return name;
    }

    // Counts, so failures of one operation may nest; atomic, as the file
    // layer may ask from another thread.
    std::array<std::atomic<int>, kOps> failures{};
    std::array<std::atomic<int>, kOps> occurrence{};
    std::array<std::atomic<int>, kOps> seen{};
    std::array<std::atomic<int>, kOps> counted{};
    std::atomic<bool> counting{false};
    std::atomic<int> steps{0};
    std::atomic<int> stopAt{0};
    std::array<std::atomic<int>, kOps> passes{};
    // Every ask sees the tag while one is set. meanwhile is taken out before it runs, so it runs
    // on the first ask only, even if it asks again itself.
    std::optional<std::uint32_t> reparseTag() override {
        if (!tag) return std::nullopt;
        if (meanwhile) {
            const auto once = std::move(meanwhile);
            meanwhile = nullptr;
            once();
        }
        return tag;
    }
    std::optional<std::uint32_t> tag;
    std::function<void()> meanwhile;

    std::optional<std::filesystem::path> localAppData() override {
        const std::lock_guard lock(plantedMutex);
        return planted;
    }

    std::deque<std::string> names;
    std::function<void(const FileChange&)> listener;
    Op actionAt = Op::Open;
    std::function<void()> action;
    std::mutex plantedMutex;
    std::optional<std::filesystem::path> planted;
};

Faults& faults() {
    static Faults installed;
    return installed;
}

}  // namespace

ScopedFailure::ScopedFailure(Op op) : op_(op), every_(true) { ++faults().failures[static_cast<std::size_t>(op)]; }
// A second occurrence scope for the same op replaces the first's count and restarts seen.
ScopedFailure::ScopedFailure(Op op, int occurrence) : op_(op), every_(false) {
    const auto i = static_cast<std::size_t>(op);
    faults().seen[i] = 0;
    faults().occurrence[i] = occurrence;
}
ScopedFailure::ScopedFailure(Op op, AfterPasses after) : op_(op), every_(true) {
    faults().passes[static_cast<std::size_t>(op)] = after.passes;
    ++faults().failures[static_cast<std::size_t>(op)];
}
ScopedFailure::~ScopedFailure() {
    const auto i = static_cast<std::size_t>(op_);
    if (every_) {
        // passes returns to 0 only when the last every-use scope for the op ends.
        if (--faults().failures[i] == 0) faults().passes[i] = 0;
    } else {
        // Turns off the n-th failure even while another occurrence scope for the op still lives.
        faults().occurrence[i] = 0;
    }
}

ScopedReparseTag::ScopedReparseTag(std::uint32_t tag, std::function<void()> meanwhile) {
    faults().meanwhile = std::move(meanwhile);
    faults().tag = tag;
}
ScopedReparseTag::~ScopedReparseTag() {
    faults().tag = std::nullopt;
    faults().meanwhile = nullptr;
}

ScopedActionAt::ScopedActionAt(Op op, std::function<void()> action) {
    faults().actionAt = op;
    faults().action = std::move(action);
}
ScopedActionAt::~ScopedActionAt() { faults().action = nullptr; }

ScopedSteps::ScopedSteps(int stopAt) {
    // Counts are reset before counting is switched on, so taken reports only this scope's
    // operations.
    faults().steps = 0;
    for (auto& n : faults().counted) n = 0;
    faults().stopAt = stopAt;
    faults().counting = true;
}
ScopedSteps::~ScopedSteps() {
    faults().counting = false;
    faults().stopAt = 0;
}
int ScopedSteps::taken() const { return faults().steps; }
int ScopedSteps::taken(Op op) const { return faults().counted[static_cast<std::size_t>(op)]; }
bool failing(Op op) { return faults().fails(op); }

ScopedChanges::ScopedChanges(std::function<void(const FileChange&)> listener) {
    faults().listener = std::move(listener);
}
ScopedChanges::~ScopedChanges() { faults().listener = nullptr; }

ScopedTemporaryNames::ScopedTemporaryNames(std::vector<std::string> names) {
    faults().names.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}
ScopedTemporaryNames::~ScopedTemporaryNames() { faults().names.clear(); }

ScopedLocalAppData::ScopedLocalAppData(const Path& folder) {
    const std::lock_guard lock(faults().plantedMutex);
    faults().planted = folder;
}
ScopedLocalAppData::~ScopedLocalAppData() {
    const std::lock_guard lock(faults().plantedMutex);
    faults().planted.reset();
}

#ifdef _WIN32
// Sharing reads only makes any other open that asks for write access fail while this handle lives.
// If opening fails, handle_ stays null, which holds reports.
ScopedSharingReadsOnly::ScopedSharingReadsOnly(const Path& path, bool writing) {
    const DWORD access = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) handle_ = h;
}
ScopedSharingReadsOnly::~ScopedSharingReadsOnly() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}
bool ScopedSharingReadsOnly::readsFirstByte(std::uint8_t first) const {
    if (!handle_) return false;
    // A zeroed OVERLAPPED makes the read start at offset 0, wherever the file pointer is.
    OVERLAPPED at{};
    std::uint8_t byte = 0;
    DWORD got = 0;
    return ReadFile(static_cast<HANDLE>(handle_), &byte, 1, &got, &at) && got == 1 && byte == first;
}

std::optional<Owner> ownerOf(const Path&) { return std::nullopt; }
bool setOwner(const Path&, Owner) { return false; }
bool makeFifo(const Path&) { return false; }
bool privileged() { return false; }
ScopedUnprivileged::ScopedUnprivileged(const Path& tree) : tree_(tree) {}
ScopedUnprivileged::~ScopedUnprivileged() = default;
#else
ScopedSharingReadsOnly::ScopedSharingReadsOnly(const Path&, bool) {}
ScopedSharingReadsOnly::~ScopedSharingReadsOnly() = default;
bool ScopedSharingReadsOnly::readsFirstByte(std::uint8_t) const { return false; }

std::optional<Owner> ownerOf(const Path& path) {
    struct stat st {};
    // lstat gives a link's own owner, not its target's; lchown below matches it.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return Owner{st.st_uid, st.st_gid};
}
bool setOwner(const Path& path, Owner owner) {
    return ::lchown(path.c_str(), static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)) == 0;
}
bool makeFifo(const Path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
bool privileged() { return ::geteuid() == 0; }

namespace {
constexpr uid_t kNobody = 65534;

// Uses lchown on the folder and on everything below it, so links change but their targets do not.
// Results are ignored, and the walk ends at the first iterator error.
void ownTree(const Path& tree, uid_t user, gid_t group) {
    std::error_code ec;
    (void)::lchown(tree.c_str(), user, group);
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), user, group);
}
}  // namespace

ScopedUnprivileged::ScopedUnprivileged(const Path& tree) : tree_(tree) {
    if (!privileged()) return;
    // The tree is handed over while the process is still root, because an ordinary user could not
    // chown it.
    ownTree(tree_, kNobody, kNobody);
    // Group first: once the effective uid is not 0, setegid would be refused.
    switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    if (!switched_) std::abort();  // a test that thinks it is unprivileged must be
}

ScopedUnprivileged::~ScopedUnprivileged() {
    if (!switched_) return;
    // Only the effective ids were changed, so seteuid(0) can succeed, and it must come before
    // setegid. The tree then goes back to uid and gid 0.
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
    ownTree(tree_, 0, 0);
}
#endif

}  // namespace files::testing
