#pragma once
// Eases entering the game folder without touching the fixed layout: the
// folder box completes folder names as they are typed, and a folder dropped
// anywhere on the window from a file manager fills the box.

#include <QString>
#include <optional>

class QAbstractButton;
class QAbstractItemView;
class QLineEdit;
class QWidget;

namespace folderinput {

// The game a path names: its save folder, a file in that, or a file beside
// it all name the folder that holds the save folder; a slot's save file
// also names its slot.
struct GamePath {
    QString folder;            // absolute, in the system's separators
    std::optional<int> slot;
};
[[nodiscard]] std::optional<GamePath> gameOf(const QString& path);

// The text to put into the folder box for a dropped path: the game folder it
// names; a slot's save file as it is, so that the check also chooses the slot;
// anything else made absolute, for a file the folder holding it (players drop
// the game's program or a save as readily as the folder itself).
[[nodiscard]] QString folderText(const QString& path);

// Folder-name completion on `box`, and drops of files or folders anywhere on
// `window` (its text boxes included) fill `box`.
void attach(QWidget* window, QLineEdit* box);

// Fills `box` with the folder of `path` and presses `check`, as a player
// would after typing it.
void fillAndCheck(QLineEdit* box, QAbstractButton* check, const QString& path);

// The lists that open under the folder box (the completion list, the recent
// and found folders): one that never takes the focus from the box, one row
// selected at a time, hidden until shown.
void prepareListUnder(QAbstractItemView* view);
// Gives `view` every property of the box's font, not the item views' own
// (Wine gives those the system's icon title font, which may lack Chinese),
// and returns the height of a row of Chinese text in it, whatever the rows
// hold, so no row is cut and the list is as high as its rows.
[[nodiscard]] int fitToBoxFont(const QLineEdit* box, QAbstractItemView* view);
// Puts `view` under `box` at `left` (in its window), `width` wide, as high as
// `rows` rows of `rowHeight`, no more than `most` and no lower than the
// window, and raises it.
void placeUnder(const QLineEdit* box, QAbstractItemView* view, int left, int width, int rows, int most, int rowHeight);

}  // namespace folderinput
