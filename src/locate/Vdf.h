#pragma once
// Steam's libraryfolders.vdf, as far as the search needs it: the folders of
// the player's game libraries. The file is outside input (hand-edited,
// half-written, from any version of Steam), so the reading is bounded and
// gives what it could make out, never more than kMaxLibraries folders.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vdf {

inline constexpr std::size_t kMaxLibraries = 64;
inline constexpr std::size_t kMaxText = 1 << 20;  // a real file is a few KiB
inline constexpr std::size_t kMaxDepth = 16;

// The folders named in the file: `"path"` of each numbered block, or, in
// files of older Steams, the numbered keys' own values. Text past kMaxText,
// or nested deeper than kMaxDepth, is not read.
[[nodiscard]] std::vector<std::string> libraryFolders(std::string_view text);

}  // namespace vdf
