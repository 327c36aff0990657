#pragma once
// Qt draws some texts itself: the standard buttons of message boxes and
// prompts, the line edits' context menus. Debian's Chinese translation of
// them is built into the program and loaded under every system locale.

// Call once, after the QApplication is made; false if the translation did not load.
bool useChineseQtTexts();
