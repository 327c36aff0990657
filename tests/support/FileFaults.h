#pragma once
// Lets tests make a given file operation fail for real, as a full disk, a
// missing permission or a vanished folder would, and reach the platform where
// a test needs to set up what a player's folder may hold. Test-only: it fills
// the file layer's hook (savefile/FileHook.h), which the program leaves empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "savefile/FileHook.h"
#include "savefile/FileSystem.h"

namespace files::testing {

using Op = FileOp;

// Uses of an operation that pass before it fails: with passes > 0 a listing
// fails halfway, as when its folder goes or the disk errs.
struct AfterPasses {
    int passes;
};

// Makes `op` fail while it lives: every use, only its n-th, or every use
// after some have passed.
class ScopedFailure {
public:
    // Every occurrence of `op` fails while this lives.
    explicit ScopedFailure(Op op);
    // Only the `occurrence`-th (1 for the first) from now on fails.
    ScopedFailure(Op op, int occurrence);
    // The first `passes` uses of `op` from now on pass, and every later one fails.
    ScopedFailure(Op op, AfterPasses after);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    Op op_;
    bool every_;
};

// Counts every operation the file layer asks about from now on; with a
// step, the process ends (exit code kStoppedAtStep) when that one is asked,
// before it is done, as a crash there would end it.
class ScopedSteps {
public:
    explicit ScopedSteps(int stopAt = 0);
    ~ScopedSteps();
    ScopedSteps(const ScopedSteps&) = delete;
    ScopedSteps& operator=(const ScopedSteps&) = delete;
    [[nodiscard]] int taken() const;
    // How many of them were `op`.
    [[nodiscard]] int taken(Op op) const;
};
inline constexpr int kStoppedAtStep = 86;

// A patch writes its journal first, in one write: its values' writes come after.
inline constexpr int kFirstValueWrite = 2;

[[nodiscard]] bool failing(Op op);

// Tells `listener` of every change the file layer makes while this lives.
class ScopedChanges {
public:
    explicit ScopedChanges(std::function<void(const FileChange&)> listener);
    ~ScopedChanges();
    ScopedChanges(const ScopedChanges&) = delete;
    ScopedChanges& operator=(const ScopedChanges&) = delete;
};

// Runs `action` once, when `op` is next asked about and before it is done,
// so a test can act at that step (another copy of the program taking the
// save, a folder turned into a link).
class ScopedActionAt {
public:
    ScopedActionAt(Op op, std::function<void()> action);
    ~ScopedActionAt();
    ScopedActionAt(const ScopedActionAt&) = delete;
    ScopedActionAt& operator=(const ScopedActionAt&) = delete;
};

// Every file the Windows layer opens is taken as a reparse point with `tag`
// while this lives; `meanwhile` runs once, as the first is asked about,
// before an opening through the filter. Elsewhere nothing asks.
class ScopedReparseTag {
public:
    explicit ScopedReparseTag(std::uint32_t tag, std::function<void()> meanwhile = {});
    ~ScopedReparseTag();
    ScopedReparseTag(const ScopedReparseTag&) = delete;
    ScopedReparseTag& operator=(const ScopedReparseTag&) = delete;
};

// The next new files beside a replaced one are tried under these names first
// (in the same folder), so a test can plant entries there.
class ScopedTemporaryNames {
public:
    explicit ScopedTemporaryNames(std::vector<std::string> names);
    ~ScopedTemporaryNames();
    ScopedTemporaryNames(const ScopedTemporaryNames&) = delete;
    ScopedTemporaryNames& operator=(const ScopedTemporaryNames&) = delete;
};

// The file layer takes `folder` as the user's local application data folder
// while this lives, so a test can plant what Windows keeps there.
class ScopedLocalAppData {
public:
    explicit ScopedLocalAppData(const Path& folder);
    ~ScopedLocalAppData();
    ScopedLocalAppData(const ScopedLocalAppData&) = delete;
    ScopedLocalAppData& operator=(const ScopedLocalAppData&) = delete;
};

// Holds the file open as the game does on Windows: reading (and writing when
// asked), sharing reads only, so no other handle may write it meanwhile.
// Elsewhere no opening keeps others out and this holds nothing.
class ScopedSharingReadsOnly {
public:
    explicit ScopedSharingReadsOnly(const Path& path, bool writing = false);
    ~ScopedSharingReadsOnly();
    ScopedSharingReadsOnly(const ScopedSharingReadsOnly&) = delete;
    ScopedSharingReadsOnly& operator=(const ScopedSharingReadsOnly&) = delete;
    [[nodiscard]] bool holds() const { return handle_ != nullptr; }
    // Whether the handle still reads the file's first byte as `first`.
    [[nodiscard]] bool readsFirstByte(std::uint8_t first) const;

private:
    void* handle_ = nullptr;
};

// Owners, modes and FIFOs exist on POSIX systems only; elsewhere these report
// failure or nullopt.
struct Owner {
    std::int64_t user = 0;
    std::int64_t group = 0;
    bool operator==(const Owner&) const = default;
};
[[nodiscard]] std::optional<Owner> ownerOf(const Path& path);
[[nodiscard]] bool setOwner(const Path& path, Owner owner);
[[nodiscard]] bool makeFifo(const Path& path);
// Whether the process passes every permission check (root on POSIX).
[[nodiscard]] bool privileged();

// Within the scope a privileged run acts as an ordinary user who owns `tree`
// (given to that user for the while), so permission checks apply to it as to
// a player; an unprivileged run is left as it is. POSIX only.
class ScopedUnprivileged {
public:
    explicit ScopedUnprivileged(const Path& tree);
    ~ScopedUnprivileged();
    ScopedUnprivileged(const ScopedUnprivileged&) = delete;
    ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

private:
    Path tree_;
    bool switched_ = false;
};

}  // namespace files::testing
