#pragma once
// The game folders that passed the check lately, newest first, as the
// settings keep them between runs. Plain data: the settings store belongs to
// the windows; what is kept and how it is cleaned is decided here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace recent {

inline constexpr std::size_t kKept = 8;
// The longest folder name kept; Windows' own limit for a wide path.
inline constexpr std::size_t kLongestName = 32767;

#ifdef _WIN32
inline constexpr bool kIgnoreCase = true;
#else
inline constexpr bool kIgnoreCase = false;
#endif

// Whether two names are one folder: either separator, trailing separators
// ignored, letter case too where the platform ignores it.
[[nodiscard]] bool sameFolder(std::string_view a, std::string_view b, bool ignoreCase = kIgnoreCase);

// What the settings held, made fit to offer: entries that name no absolute
// folder (empty, relative, too long, holding control characters) are
// dropped, and so is each repeat of an earlier one; at most kKept are kept.
// The settings are the player's file, so anything may stand there.
[[nodiscard]] std::vector<std::string> parse(const std::vector<std::string>& stored, bool ignoreCase = kIgnoreCase);

// `folder` first, its earlier place in the list removed, the oldest beyond kKept gone.
[[nodiscard]] std::vector<std::string> add(const std::vector<std::string>& list, std::string_view folder,
                                           bool ignoreCase = kIgnoreCase);
[[nodiscard]] std::vector<std::string> remove(const std::vector<std::string>& list, std::string_view folder,
                                              bool ignoreCase = kIgnoreCase);

}  // namespace recent
