#pragma once
// What a player's folder may hold besides plain files: links, FIFOs, modes
// and owners. These exist on POSIX systems only.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif

#define SKIP_WITHOUT_POSIX_FILES()                                                                   \
    do {                                                                                             \
        if (!kPosix) GTEST_SKIP() << "links, FIFOs, modes and owners are POSIX features";            \
    } while (false)

inline std::filesystem::perms modeOf(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path).permissions();
}

// Runs `call` on a thread of its own. If it has not returned in a long while
// it is blocked opening `fifo` for reading; a writer opened and closed there
// releases it (it then reads an empty file), so the test ends either way.
template <class Call>
auto notBlockedBy(const std::filesystem::path& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked on the FIFO " << fifo;
        std::ofstream release(fifo);
    }
    return result.get();
}
