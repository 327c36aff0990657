// Saves the whole X screen to a PNG: grab-screen OUTPUT.png [X,Y,W,H X,Y,W,H]
// With two rectangles, each holding a caption of the same number of Chinese
// characters, it also fails unless both hold drawn text and the two differ:
// a font without those characters draws them as identical boxes. Each
// rectangle's top row must be background.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

std::optional<QRect> parseRect(const char* text) {
    const QStringList parts = QString::fromLatin1(text).split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

// The strokes of the text: pixels clearly apart from the background, which
// is taken column by column from the top row, as a title bar's background
// is a gradient and its text may be light on dark.
std::vector<bool> strokes(const QImage& image) {
    std::vector<bool> ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink.push_back(std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x, 0))) > 64);
    return ink;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [X,Y,W,H X,Y,W,H]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QImage screen = app.primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.isNull() || !screen.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot grab the screen into %s\n", argv[1]);
        return 1;
    }
    if (argc == 2) return 0;
    const auto a = parseRect(argv[2]), b = parseRect(argv[3]);
    if (!a || !b || a->size() != b->size() || !screen.rect().contains(*a) || !screen.rect().contains(*b)) {
        std::fprintf(stderr, "two rectangles of one size inside the screen are needed\n");
        return 2;
    }
    const std::vector<bool> first = strokes(screen.copy(*a)), second = strokes(screen.copy(*b));
    const auto inkA = std::count(first.begin(), first.end(), true), inkB = std::count(second.begin(), second.end(), true);
    std::printf("caption ink: %td and %td pixels\n", inkA, inkB);
    if (inkA < 20 || inkB < 20) {
        std::fprintf(stderr, "no text drawn where the captions stand\n");
        return 1;
    }
    if (first == second) {
        std::fprintf(stderr, "two different captions look the same: their characters are missing from the font\n");
        return 1;
    }
    return 0;
}
