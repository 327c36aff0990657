#pragma once
// What the main window shares with the editor windows. Editors may stay open
// after the main window has closed, so this lives in a shared_ptr held by
// every window that reads it, not in the main window itself.

#include <map>

#include "savefile/SaveSelection.h"

struct Session {
    SaveSelection selection;
    int nameChoice = -1;       // chosen entry of the name changer's protagonist list; -1 for none
    int attributeChoice = -1;  // chosen entry of the attribute editor's protagonist list; -1 for none
    // Saves whose last slot choice made no backup of them: nothing writes
    // them until a choice does, or 恢复 would bring back an older save than
    // the one edited. True where another program was writing the save.
    std::map<files::Path, bool> withoutBackup;
};
