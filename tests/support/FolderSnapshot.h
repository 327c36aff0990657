#pragma once
// Everything below a folder as it stands, to show that a command changed
// nothing there but what it should.

#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SaveBuilder.h"

// What stands at each path below a folder: a file's bytes, a link's target,
// else only the kind (a FIFO is never opened).
struct FolderEntry {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::vector<std::uint8_t> bytes;
    std::filesystem::path target;
    bool operator==(const FolderEntry&) const = default;
};
using FolderSnapshot = std::map<std::string, FolderEntry>;

inline FolderSnapshot snapshotOf(const std::filesystem::path& root) {
    FolderSnapshot s;
    if (!std::filesystem::exists(std::filesystem::symlink_status(root))) return s;
    const std::filesystem::recursive_directory_iterator end;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != end; ++it) {
        FolderEntry e{it->symlink_status().type(), {}, {}};
        if (e.type == std::filesystem::file_type::regular) e.bytes = readFileBytes(it->path());
        if (e.type == std::filesystem::file_type::symlink) e.target = std::filesystem::read_symlink(it->path());
        s[it->path().lexically_relative(root).generic_string()] = std::move(e);
    }
    return s;
}

// The names whose entries differ, so a failure says where.
inline std::vector<std::string> differences(const FolderSnapshot& expected, const FolderSnapshot& actual) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : expected)
        if (auto it = actual.find(name); it == actual.end() || !(it->second == entry)) names.push_back(name);
    for (const auto& [name, entry] : actual)
        if (!expected.contains(name)) names.push_back(name + " (new)");
    return names;
}

// The entries beside `folder` named as a file made next to it from its name
// would be (its name, a point, and more: a temporary file's name).
inline std::vector<std::string> namesBeside(const std::filesystem::path& folder) {
    const std::string own = folder.filename().string() + ".";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(own)) names.push_back(name);
    }
    return names;
}
