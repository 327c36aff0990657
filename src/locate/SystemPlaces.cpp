// Where this system's installations usually are. Only the system's own
// answers are asked; no folder is read here.
#include "locate/Installations.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace locate {

namespace {

using files::Path;

#ifdef _WIN32

// A null token asks for the current user's folder. CoTaskMemFree accepts null, so it runs on every
// path, including a failed call.
std::optional<Path> knownFolder(const GUID& id) {
    PWSTR folder = nullptr;
    std::optional<Path> path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder)) && folder) path = Path(folder);
    CoTaskMemFree(folder);
    return path;
}

std::optional<Path> environment(const wchar_t* name) {
    wchar_t value[32768];
    // GetEnvironmentVariableW returns the length without the terminator when the value fits, and
    // the size it needs when it does not. A result of the buffer's size or more is therefore a
    // value too long, and zero is unset or failed.
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    if (length == 0 || length >= std::size(value)) return std::nullopt;
    return Path(std::wstring(value, length));
}

// Where Steam put itself, as it records for its own updates.
std::optional<Path> steamFromRegistry() {
    wchar_t value[32768];
    DWORD bytes = sizeof value;
    // RRF_RT_REG_SZ accepts only a plain string value. The size is passed in bytes, and the result
    // is read up to its terminator.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", RRF_RT_REG_SZ, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // make_preferred gives the value backslashes, so addOnce, which compares the text only
    // case-folded, can match it against the Program Files guesses.
    return Path(std::wstring(value)).make_preferred();
}

// Fixed disks only: a network drive may take many seconds to answer, and a
// removable one holds no installation.
std::vector<Path> fixedDrives() {
    std::vector<Path> drives;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        const std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED) drives.emplace_back(root);
    }
    return drives;
}

// FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86.
constexpr GUID kProgramFiles = {0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
constexpr GUID kProgramFilesX86 = {0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};

// Skips an absent or empty path and any path already listed, compared as ASCII-folded UTF-8 text,
// so a folder named by both a known-folder call and the environment is kept once, in the order
// first seen.
void addOnce(std::vector<Path>& list, const std::optional<Path>& path) {
    if (!path || path->empty()) return;
    for (const Path& kept : list)
        if (files::foldAsciiCase(files::utf8FromPath(kept)) == files::foldAsciiCase(files::utf8FromPath(*path))) return;
    list.push_back(*path);
}

#else

// An empty or relative value counts as unset, so no place is taken relative to the working
// directory.
std::optional<Path> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    Path path = files::pathFromUtf8(value);
    return path.is_absolute() ? std::optional(path) : std::nullopt;
}

#endif

}  // namespace

Places systemPlaces() {
    Places places;
#ifdef _WIN32
    // A 32-bit program is told the x86 folder for both; the environment names the other.
    for (const auto& folder : {knownFolder(kProgramFilesX86), knownFolder(kProgramFiles), environment(L"ProgramW6432"),
                               environment(L"ProgramFiles(x86)"), environment(L"ProgramFiles")})
        addOnce(places.programFiles, folder);
    places.localAppData = files::localAppData();
    addOnce(places.steam, steamFromRegistry());
    // The default Steam folder under each Program Files folder follows the registry answer, and
    // addOnce drops it when the registry named the same one.
    for (const Path& folder : places.programFiles) addOnce(places.steam, folder / L"Steam");
    places.drives = fixedDrives();
#else
    // Without an absolute HOME every list stays empty.
    const auto home = environment("HOME");
    if (!home) return places;
    // An unset or relative XDG_DATA_HOME falls back to HOME/.local/share, which also roots the
    // Bottles folder below.
    const Path data = environment("XDG_DATA_HOME").value_or(*home / ".local" / "share");
    places.steam = {data / "Steam", *home / ".steam" / "debian-installation", *home / ".steam" / "steam",
                    *home / ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                    *home / "snap/steam/common/.local/share/Steam"};
    // WINEPREFIX, when set, is searched before the default ~/.wine.
    if (const auto prefix = environment("WINEPREFIX")) places.winePrefixes.push_back(*prefix);
    places.winePrefixes.push_back(*home / ".wine");
    places.prefixFolders = {*home / "Games", data / "bottles" / "bottles",
                            *home / ".var/app/com.usebottles.bottles/data/bottles/bottles",
                            *home / ".PlayOnLinux" / "wineprefix"};
#endif
    return places;
}

}  // namespace locate
