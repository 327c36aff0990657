#pragma once
// What the main window shares with the editor windows. Editors may stay open
// after the main window has closed, so this lives in a shared_ptr held by
// every window that reads it, not in the main window itself.

#include <array>
#include <string_view>

#include "savefile/SaveSelection.h"

// The protagonists, in the order of both protagonist lists (indices 0 to 3).
inline constexpr std::array<std::string_view, 4> kProtagonists{"赛特", "妮可", "卡玛", "李靖"};

struct Session {
    SaveSelection selection;
    int nameChoice = -1;       // chosen entry of the name changer's protagonist list; -1 for none
    int attributeChoice = -1;  // chosen entry of the attribute editor's protagonist list; -1 for none
};
