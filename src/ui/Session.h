#pragma once
// What the main window shares with the editor windows. Editors may stay open
// after the main window has closed, so this lives in a shared_ptr held by
// every window that reads it, not in the main window itself.

#include "savefile/SaveSelection.h"

struct Session {
    SaveSelection selection;
    int nameChoice = -1;       // chosen entry of the name changer's protagonist list; -1 for none
    int attributeChoice = -1;  // chosen entry of the attribute editor's protagonist list; -1 for none
};
