#pragma once
// Eases entering the game folder without touching the fixed layout: the
// folder box completes folder names as they are typed, and a folder dropped
// anywhere on the window from a file manager fills the box.

#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace folderinput {

// The text to put into the folder box for a path: the path made absolute,
// and for a file the folder holding it (players drop the game's program or a
// save as readily as the folder itself).
[[nodiscard]] QString folderText(const QString& path);

// Folder-name completion on `box`, and drops of files or folders anywhere on
// `window` (its text boxes included) fill `box`.
void attach(QWidget* window, QLineEdit* box);

// Fills `box` with the folder of `path` and presses `check`, as a player
// would after typing it.
void fillAndCheck(QLineEdit* box, QAbstractButton* check, const QString& path);

}  // namespace folderinput
