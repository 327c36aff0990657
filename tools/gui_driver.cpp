// Plays keyboard input into a running Windows program, the way a user types,
// for the smoke test of the Windows build under Wine. Input goes through the
// system's input queue (SendInput), so any character can be typed, whatever
// keyboard layout the X server has. Steps, run in order:
//   window TITLE SECONDS   wait until a visible window has exactly this title,
//                          bring it to the front, print its client area as
//                          "client X Y WIDTH HEIGHT" in screen pixels
//   gone TITLE SECONDS     wait until no visible window has this title
//   closed SECONDS         wait until the window the last "window" step found
//                          is closed: one prompt can follow another of the
//                          same title at once
//   type TEXT              type the text
//   key NAME [COUNT]       press Return, Tab, Escape, Space, Up, Down or End
//   pause MILLISECONDS
// Exits 1 at the first step that fails, naming it.
#include <windows.h>
#include <shellapi.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct NamedKey {
    std::wstring_view name;
    WORD vk;
};

constexpr std::array<NamedKey, 7> kKeys{{
    {L"Return", VK_RETURN},
    {L"Tab", VK_TAB},
    {L"Escape", VK_ESCAPE},
    {L"Space", VK_SPACE},
    {L"Up", VK_UP},
    {L"Down", VK_DOWN},
    {L"End", VK_END},
}};

// Keys of the navigation block, which the keyboard sends as extended ones.
bool isExtended(WORD vk) { return vk == VK_UP || vk == VK_DOWN || vk == VK_END; }

constexpr DWORD kPollMs = 20;
// Lets the program take in one key before the next, as a typist would.
constexpr DWORD kKeyGapMs = 15;

std::string utf8(std::wstring_view text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

struct Search {
    const std::wstring* title;
    HWND found = nullptr;
};

BOOL CALLBACK matchTitle(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    if (text != *search->title) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// Any visible top-level window of that title: a hidden one of the same title
// (FindWindow may well return that) does not hide it.
HWND visibleWindow(const std::wstring& title) {
    Search search{&title};
    EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool waitClosed(HWND hwnd, DWORD seconds) {
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
    while (IsWindow(hwnd) && IsWindowVisible(hwnd)) {
        if (GetTickCount64() > deadline) return false;
        Sleep(kPollMs);
    }
    return true;
}

bool waitFor(const std::wstring& title, DWORD seconds, bool present, HWND* found) {
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
    for (;;) {
        HWND hwnd = visibleWindow(title);
        if ((hwnd != nullptr) == present) {
            if (found) *found = hwnd;
            return true;
        }
        if (GetTickCount64() > deadline) return false;
        Sleep(kPollMs);
    }
}

void send(std::vector<INPUT>& inputs) {
    for (INPUT& input : inputs) {
        SendInput(1, &input, sizeof(INPUT));
        Sleep(kKeyGapMs);
    }
}

INPUT keyInput(WORD vk, WORD scan, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    return input;
}

void typeText(std::wstring_view text) {
    std::vector<INPUT> inputs;
    for (wchar_t unit : text) {
        inputs.push_back(keyInput(0, unit, KEYEVENTF_UNICODE));
        inputs.push_back(keyInput(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    send(inputs);
}

bool pressKey(std::wstring_view name, int count) {
    for (const NamedKey& key : kKeys) {
        if (key.name != name) continue;
        const WORD scan = static_cast<WORD>(MapVirtualKeyW(key.vk, MAPVK_VK_TO_VSC));
        const DWORD extended = isExtended(key.vk) ? KEYEVENTF_EXTENDEDKEY : 0;
        std::vector<INPUT> inputs;
        for (int i = 0; i < count; ++i) {
            inputs.push_back(keyInput(key.vk, scan, extended));
            inputs.push_back(keyInput(key.vk, scan, extended | KEYEVENTF_KEYUP));
        }
        send(inputs);
        return true;
    }
    return false;
}

void printClientArea(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right - client.left, client.bottom - client.top);
    std::fflush(stdout);
}

class Steps {
public:
    Steps(wchar_t** argv, int argc) : argv_(argv), argc_(argc) {}

    int run() {
        while (next_ < argc_) {
            const std::wstring step = argv_[next_++];
            if (!runStep(step)) {
                std::fprintf(stderr, "gui-driver: step \"%s\" failed\n", utf8(step).c_str());
                return 1;
            }
        }
        return 0;
    }

private:
    bool hasArg() const { return next_ < argc_; }
    std::wstring arg() { return argv_[next_++]; }
    DWORD number() { return static_cast<DWORD>(std::wcstoul(arg().c_str(), nullptr, 10)); }

    bool runStep(const std::wstring& step) {
        if (step == L"window" && argc_ - next_ >= 2) {
            const std::wstring title = arg();
            HWND hwnd = nullptr;
            if (!waitFor(title, number(), true, &hwnd)) return false;
            SetForegroundWindow(hwnd);
            printClientArea(hwnd);
            found_ = hwnd;
            return true;
        }
        if (step == L"closed" && hasArg()) return found_ && waitClosed(found_, number());
        if (step == L"gone" && argc_ - next_ >= 2) {
            const std::wstring title = arg();
            return waitFor(title, number(), false, nullptr);
        }
        if (step == L"type" && hasArg()) {
            typeText(arg());
            return true;
        }
        if (step == L"key" && hasArg()) {
            const std::wstring name = arg();
            int count = 1;
            if (hasArg() && std::iswdigit(argv_[next_][0])) count = static_cast<int>(number());
            return pressKey(name, count);
        }
        if (step == L"pause" && hasArg()) {
            Sleep(number());
            return true;
        }
        return false;
    }

    wchar_t** argv_;
    int argc_;
    int next_ = 1;
    HWND found_ = nullptr;
};

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    const int status = Steps(argv, argc).run();
    LocalFree(argv);
    return status;
}
