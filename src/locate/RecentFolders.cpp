/*
 * Keeps the recent-folders list as plain strings. parse filters what the settings held: it drops
 * unfit names and any name that sameFolder matches to an earlier one, and it stops at kKept. add
 * puts the new folder in front and runs the result through parse, so its older entry loses to the
 * new one and the oldest falls off. remove drops every entry naming the same folder. All
 * comparison goes through comparable, which unifies separators and trailing slashes and folds
 * ASCII case when asked.
 */
#include "locate/RecentFolders.h"

#include <algorithm>

#include "savefile/FileSystem.h"

namespace recent {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The name as compared: one separator, none at the end (a root keeps its own).
std::string comparable(std::string_view name, bool ignoreCase) {
    std::string out;
    for (char c : name) out += isSeparator(c) ? '/' : c;
    while (out.size() > 1 && out.back() == '/' && out[out.size() - 2] != ':') out.pop_back();
    return ignoreCase ? files::foldAsciiCase(out) : out;
}

bool fitToOffer(const std::string& name) {
    if (name.empty() || name.size() > kLongestName) return false;
    // Bytes below 0x20 and DEL refuse the name; bytes of 0x80 and up pass, so UTF-8 names survive.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return false;
    return files::pathFromUtf8(name).is_absolute();
}

}  // namespace

bool sameFolder(std::string_view a, std::string_view b, bool ignoreCase) {
    return comparable(a, ignoreCase) == comparable(b, ignoreCase);
}

std::vector<std::string> parse(const std::vector<std::string>& stored, bool ignoreCase) {
    std::vector<std::string> list;
    for (const std::string& name : stored) {
        // The count is of names kept, not names read, so unfit or repeated entries use up no
        // places.
        if (list.size() == kKept) break;
        if (!fitToOffer(name)) continue;
        // A name is compared only with the names already kept, so the first spelling of a folder
        // wins.
        if (std::none_of(list.begin(), list.end(), [&](const std::string& kept) { return sameFolder(kept, name, ignoreCase); }))
            list.push_back(name);
    }
    return list;
}

std::vector<std::string> add(const std::vector<std::string>& list, std::string_view folder, bool ignoreCase) {
    // Putting `folder` ahead makes it the spelling parse keeps, and its copy further down goes as
    // a repeat; an unfit `folder` is dropped and the list stays as it was, cut to kKept.
    std::vector<std::string> stored{std::string(folder)};
    stored.insert(stored.end(), list.begin(), list.end());
    return parse(stored, ignoreCase);
}

std::vector<std::string> remove(const std::vector<std::string>& list, std::string_view folder, bool ignoreCase) {
    std::vector<std::string> kept;
    for (const std::string& name : list)
        if (!sameFolder(name, folder, ignoreCase)) kept.push_back(name);
    return kept;
}

}  // namespace recent
