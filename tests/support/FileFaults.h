#pragma once
// Lets tests make a given file operation fail for real, as a full disk, a
// missing permission or a vanished folder would, and reach the platform where
// a test needs to set up what a player's folder may hold. Test-only: it fills
// the file layer's hook (savefile/FileHook.h), which the program leaves empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "savefile/FileHook.h"
#include "savefile/FileSystem.h"

namespace files::testing {

using Op = FileOp;

// Fails `op` from its use number passes + 1 within the scope on: with
// passes > 0 a listing fails halfway, as when its folder goes or the disk errs.
class ScopedFailure {
public:
    explicit ScopedFailure(Op op, int passes = 0);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    Op op_;
};

[[nodiscard]] bool failing(Op op);

// The next new files beside a replaced one are tried under these names first
// (in the same folder), so a test can plant entries there.
class ScopedTemporaryNames {
public:
    explicit ScopedTemporaryNames(std::vector<std::string> names);
    ~ScopedTemporaryNames();
    ScopedTemporaryNames(const ScopedTemporaryNames&) = delete;
    ScopedTemporaryNames& operator=(const ScopedTemporaryNames&) = delete;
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
