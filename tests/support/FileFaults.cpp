#include "FileFaults.h"

#include <array>
#include <cstdlib>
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

constexpr std::size_t kOps = static_cast<std::size_t>(Op::Lock) + 1;

// Set as the file layer's hook the first time a test asks for a failure or
// names, and taken out again before it goes at exit.
class Faults final : public FileHook {
public:
    Faults() { setFileHook(this); }
    ~Faults() { setFileHook(nullptr); }

    bool fails(Op op) override {
        const auto i = static_cast<std::size_t>(op);
        if (counting) {
            ++counted[i];
            if (++steps == stopAt) std::_Exit(kStoppedAtStep);
        }
        if (failures[i] > 0) return true;
        return occurrence[i] > 0 && ++seen[i] == occurrence[i];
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
    std::deque<std::string> names;
};

Faults& faults() {
    static Faults installed;
    return installed;
}

}  // namespace

ScopedFailure::ScopedFailure(Op op) : op_(op), every_(true) { ++faults().failures[static_cast<std::size_t>(op)]; }
ScopedFailure::ScopedFailure(Op op, int occurrence) : op_(op), every_(false) {
    const auto i = static_cast<std::size_t>(op);
    faults().seen[i] = 0;
    faults().occurrence[i] = occurrence;
}
ScopedFailure::~ScopedFailure() {
    const auto i = static_cast<std::size_t>(op_);
    if (every_) --faults().failures[i];
    else faults().occurrence[i] = 0;
}

ScopedSteps::ScopedSteps(int stopAt) {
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
