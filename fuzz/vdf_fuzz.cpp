// Whatever Steam's libraryfolders.vdf holds, and whatever the settings hold
// for the recent folders, what comes out stays within its bounds: a few
// folders without control characters, each once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "locate/RecentFolders.h"
#include "locate/Vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> folders = vdf::libraryFolders(text);
    if (folders.size() > vdf::kMaxLibraries) std::abort();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        if (folder.empty() || std::any_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            std::abort();
        if (std::find(folders.begin() + static_cast<std::ptrdiff_t>(i) + 1, folders.end(), folder) != folders.end())
            std::abort();
    }
    // The same bytes, a line each, as a hand-edited settings file's list.
    std::vector<std::string> stored;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at)
        if (at == text.size() || text[at] == '\n') {
            stored.emplace_back(text.substr(start, at - start));
            start = at + 1;
        }
    for (bool ignoreCase : {false, true}) {
        const auto list = recent::parse(stored, ignoreCase);
        if (list.size() > recent::kKept) std::abort();
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (recent::sameFolder(list[i], list[j], ignoreCase)) std::abort();
        if (!list.empty() && recent::add(list, list.back(), ignoreCase).front() != list.back()) std::abort();
    }
    return 0;
}
