#include "FileFaults.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <iterator>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files::testing {
namespace {

constexpr std::size_t kOps = static_cast<std::size_t>(Op::List) + 1;

// Set as the file layer's hook the first time a test asks for a failure or
// names, and taken out again before it goes at exit.
class Faults final : public FileHook {
public:
    Faults() { setFileHook(this); }
    ~Faults() { setFileHook(nullptr); }

    bool fails(Op op) override { return failures[static_cast<std::size_t>(op)] > 0; }

    std::optional<std::string> temporaryName() override {
        if (names.empty()) return std::nullopt;
        std::string name = std::move(names.front());
        names.pop_front();
        return name;
    }

    // Counts, so failures of one operation may nest; atomic, as the file
    // layer may ask from another thread.
    std::array<std::atomic<int>, kOps> failures{};
    std::deque<std::string> names;
};

Faults& faults() {
    static Faults installed;
    return installed;
}

}  // namespace

ScopedFailure::ScopedFailure(Op op) : op_(op) { ++faults().failures[static_cast<std::size_t>(op)]; }
ScopedFailure::~ScopedFailure() { --faults().failures[static_cast<std::size_t>(op_)]; }
bool failing(Op op) { return faults().fails(op); }

ScopedTemporaryNames::ScopedTemporaryNames(std::vector<std::string> names) {
    faults().names.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}
ScopedTemporaryNames::~ScopedTemporaryNames() { faults().names.clear(); }

#ifdef _WIN32
std::optional<Owner> ownerOf(const Path&) { return std::nullopt; }
bool setOwner(const Path&, Owner) { return false; }
bool makeFifo(const Path&) { return false; }
bool privileged() { return false; }
#else
std::optional<Owner> ownerOf(const Path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return Owner{st.st_uid, st.st_gid};
}
bool setOwner(const Path& path, Owner owner) {
    return ::lchown(path.c_str(), static_cast<uid_t>(owner.user), static_cast<gid_t>(owner.group)) == 0;
}
bool makeFifo(const Path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
bool privileged() { return ::geteuid() == 0; }
#endif

}  // namespace files::testing
