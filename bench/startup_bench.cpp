// Start-up of the editor against a bare Qt Widgets window: each program is
// started in turn on the current X display, timed from the moment it is
// spawned until its first top-level window is mapped (and the processor time
// its threads have had by then), left a moment to paint, then ended; its peak
// RSS comes from wait4. Prints the medians and ratios.
//
//   startup_bench [--runs N] [--settle MS] [--wait-wm] [--verbose] BARE PROGRAM [ARGS...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double mappedMs;
    double cpuMs;  // on a processor, all threads, until mapped
    double peakMiB;
};

// The file name of a program, which labels its figures.
const char* nameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Whether `window` or a window inside it (a window manager's frame holds the
// client) carries _NET_WM_PID `pid`.
bool belongsTo(Display* display, Window window, pid_t pid, Atom pidAtom, int depth = 0) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const bool ours = format == 32 && count == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
        XFree(data);
        if (ours) return true;
    }
    if (depth >= 3) return false;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i) found = belongsTo(display, children[i], pid, pidAtom, depth + 1);
    if (children) XFree(children);
    return found;
}

// The time the process's threads have run on a processor so far, which the
// load of other programs on the machine does not lengthen as it does the wall time.
double cpuMsOf(pid_t pid) {
    double ns = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
                unsigned long long running = 0;
                if (std::fscanf(f, "%llu", &running) == 1) ns += static_cast<double>(running);
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return ns / 1e6;
}

// Waits for the next X event up to `deadline`; false on time-out.
bool nextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
    XNextEvent(display, &event);
    return true;
}

std::optional<Run> runOnce(Display* display, char* const argv[], int settleMs) {
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);  // drop what earlier runs left

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The programs run at the usual priority, whatever the driver's own.
        setpriority(PRIO_PROCESS, 0, 0);
        execv(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    std::optional<double> mapped;
    double cpu = 0;
    const auto deadline = start + std::chrono::seconds(20);
    XEvent event;
    while (!mapped && nextEvent(display, event, deadline)) {
        if (event.type == MapNotify && event.xmap.event == root &&
            belongsTo(display, event.xmap.window, pid, pidAtom)) {
            mapped = msSince(start);
            cpu = cpuMsOf(pid);
        }
    }
    // Time for the first paint, so that the peak memory includes it.
    if (mapped) usleep(static_cast<useconds_t>(settleMs) * 1000);
    kill(pid, SIGTERM);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    XSelectInput(display, root, NoEventMask);
    if (!mapped) {
        std::fprintf(stderr, "%s: no window mapped within 20 s\n", argv[0]);
        return std::nullopt;
    }
    return Run{*mapped, cpu, static_cast<double>(usage.ru_maxrss) / 1024.0};  // ru_maxrss is in KiB
}

// A window manager that has started announces itself on the root window.
bool waitForWindowManager(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int tries = 0; tries < 200; ++tries) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data);
        if (data) XFree(data);
        if (count == 1) return true;
        usleep(50 * 1000);
    }
    return false;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 25, settleMs = 300;
    bool verbose = false, waitWm = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--settle") && i + 1 < argc) settleMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--verbose")) verbose = true;
        else if (!std::strcmp(argv[i], "--wait-wm")) waitWm = true;
        else break;
    }
    if (argc - i < 2 || runs < 1) {
        std::fprintf(stderr, "usage: %s [--runs N] [--settle MS] [--wait-wm] [--verbose] BARE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    // Above the programs it times, so that it sees each map as it happens
    // rather than once a busy machine lets it run (needs root; else as is).
    setpriority(PRIO_PROCESS, 0, -10);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("no X display: run under xvfb-run (bench/startup-bench.sh does)\n", stderr);
        return 2;
    }
    if (waitWm && !waitForWindowManager(display)) {
        std::fputs("no window manager came up within 10 s\n", stderr);
        return 2;
    }
    char* bare[] = {argv[i], nullptr};
    char* const* program = argv + i + 1;
    std::vector<Run> results[2];
    // One round of each first, unmeasured, so that both meet the same warm caches.
    for (int round = -1; round < runs; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Every other round the other program goes first.
            const int which = (round & 1) ? 1 - turn : turn;
            const std::optional<Run> run = runOnce(display, which ? program : bare, settleMs);
            if (!run) return 1;
            if (verbose)
                std::printf("%-16s %3d  %7.1f ms  %7.1f ms  %6.1f MiB\n", nameOf(which ? program[0] : bare[0]), round,
                            run->mappedMs, run->cpuMs, run->peakMiB);
            if (round >= 0) results[which].push_back(*run);
        }
    }
    // Each run against its neighbour of the other program, which drifts less
    // with the load of a shared machine than the ratio of the two medians.
    std::vector<double> pairs[3];
    for (std::size_t r = 0; r < results[0].size(); ++r) {
        pairs[0].push_back(results[1][r].mappedMs / results[0][r].mappedMs);
        pairs[1].push_back(results[1][r].cpuMs / results[0][r].cpuMs);
        pairs[2].push_back(results[1][r].peakMiB / results[0][r].peakMiB);
    }
    double figures[2][3];
    for (int which = 0; which < 2; ++which) {
        std::vector<double> values[3];
        for (const Run& run : results[which]) {
            values[0].push_back(run.mappedMs);
            values[1].push_back(run.cpuMs);
            values[2].push_back(run.peakMiB);
        }
        for (int k = 0; k < 3; ++k) figures[which][k] = median(values[k]);
    }
    const std::string first = nameOf(argv[i]), second = nameOf(program[0]), ratio = second + " / " + first;
    const int width = static_cast<int>(ratio.size());
    std::printf("medians of %d alternating runs\n", runs);
    std::printf("%-*s  %9s  %11s  %9s\n", width, "", "mapped", "CPU so far", "peak RSS");
    for (int which = 0; which < 2; ++which)
        std::printf("%-*s  %6.1f ms  %8.1f ms  %5.1f MiB\n", width, (which ? second : first).c_str(), figures[which][0],
                    figures[which][1], figures[which][2]);
    std::printf("%-*s  %7.2f x  %9.2f x  %7.2f x\n", width, ratio.c_str(), figures[1][0] / figures[0][0],
                figures[1][1] / figures[0][1], figures[1][2] / figures[0][2]);
    std::printf("%-*s  %7.2f x  %9.2f x  %7.2f x  (median of the %d pairs)\n", width, "", median(pairs[0]),
                median(pairs[1]), median(pairs[2]), runs);
    XCloseDisplay(display);
    return 0;
}
