#pragma once
// Window layouts are given in twips; 15 twips make one pixel at 96 dpi, and
// Qt scales logical pixels for other resolutions.

#include <QRect>

constexpr int twips(int t) { return (t + 7) / 15; }

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
