// Holds a save open as the game does while it plays: reading, and sharing
// reads only, so no other program may write it meanwhile. For the Windows
// smoke test; never shipped.
//   hold-save SAVE STOP: opens SAVE, prints "held", and keeps it open until a
//   file STOP appears (two minutes at most); then reads the save's first
//   bytes through the same handle and prints them, to show it still works.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count != 3) {
        std::fputs("usage: hold-save SAVE STOP\n", stderr);
        return 2;
    }
    HANDLE save = CreateFileW(args[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (save == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the save: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    for (int i = 0; i < 2400 && GetFileAttributesW(args[2]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    unsigned char first[16] = {};
    DWORD got = 0;
    OVERLAPPED at{};
    if (!ReadFile(save, first, sizeof first, &got, &at) || got != sizeof first) {
        std::fprintf(stderr, "the held handle no longer reads: error %lu\n", GetLastError());
        return 1;
    }
    std::printf("unharmed");
    for (unsigned char byte : first) std::printf(" %02x", byte);
    std::puts("");
    CloseHandle(save);
    LocalFree(args);
    return 0;
}
