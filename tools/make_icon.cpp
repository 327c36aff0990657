// Draws the program's icon, a sword over a save disk, from one vector design:
//   make-icon ico FILE.ico        every size Windows asks for, as PNGs in one icon
//   make-icon png SIZE FILE.png   one square bitmap
//   make-icon svg FILE.svg        the design itself
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTextStream>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace {

// Coordinates are in a 256-unit square.
constexpr double kUnits = 256;

struct Shape {
    enum class Kind { RoundedRect, Polygon, Circle };
    Kind kind;
    std::vector<QPointF> points;  // rect: top-left, bottom-right; circle: centre, (radius, 0)
    double radius = 0;            // corner radius of a rounded rect
    QColor fill;
    QColor stroke;
    double strokeWidth = 0;
};

Shape rect(double x0, double y0, double x1, double y1, double r, QColor fill, QColor stroke = {}, double sw = 0) {
    return {Shape::Kind::RoundedRect, {{x0, y0}, {x1, y1}}, r, fill, stroke, sw};
}

// The sword lies on the diagonal from the lower left to the upper right: `t`
// runs along the blade from the guard, `s` across it.
QPointF onSword(double t, double s) {
    constexpr QPointF guard{90, 166};
    const double k = std::sqrt(0.5);
    return guard + QPointF(k * t, -k * t) + QPointF(k * s, k * s);
}

Shape swordPart(std::initializer_list<std::array<double, 2>> ts, QColor fill, QColor stroke, double sw) {
    Shape shape{Shape::Kind::Polygon, {}, 0, fill, stroke, sw};
    for (auto [t, s] : ts) shape.points.push_back(onSword(t, s));
    return shape;
}

std::vector<Shape> design() {
    const QColor ink("#1b2533"), diskBlue("#2f64a8"), metal("#d5dbe2"), paper("#fbf5e6"), rule("#c9bd9f");
    const QColor blade("#f1f4f8"), gold("#e2a623"), leather("#7b4622");
    return {
        // the save disk: body, shutter with its window, label with two ruled lines
        rect(34, 34, 222, 222, 20, diskBlue, ink, 7),
        rect(86, 34, 170, 98, 4, metal, ink, 5),
        rect(136, 46, 156, 86, 2, diskBlue),
        rect(58, 124, 198, 222, 6, paper, ink, 5),
        rect(76, 148, 180, 154, 0, rule),
        rect(76, 172, 180, 178, 0, rule),
        // the sword: blade with its point, cross guard, grip, pommel
        swordPart({{4, -9}, {150, -9}, {172, 0}, {150, 9}, {4, 9}}, blade, ink, 5),
        swordPart({{-7, -30}, {7, -30}, {7, 30}, {-7, 30}}, gold, ink, 5),
        swordPart({{-7, -6}, {-42, -6}, {-42, 6}, {-7, 6}}, leather, ink, 4),
        {Shape::Kind::Circle, {onSword(-52, 0), {11, 0}}, 0, gold, ink, 4},
    };
}

void paint(QPainter& painter, const Shape& shape) {
    painter.setBrush(shape.fill);
    if (shape.strokeWidth > 0) {
        painter.setPen(QPen(shape.stroke, shape.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        painter.setPen(Qt::NoPen);
    }
    switch (shape.kind) {
        case Shape::Kind::RoundedRect:
            painter.drawRoundedRect(QRectF(shape.points[0], shape.points[1]), shape.radius, shape.radius);
            break;
        case Shape::Kind::Polygon:
            painter.drawPolygon(QPolygonF(QList<QPointF>(shape.points.begin(), shape.points.end())));
            break;
        case Shape::Kind::Circle: {
            const double r = shape.points[1].x();
            painter.drawEllipse(shape.points[0], r, r);
            break;
        }
    }
}

QImage render(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kUnits, size / kUnits);
    for (const Shape& shape : design()) paint(painter, shape);
    return image;
}

QByteArray png(int size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    render(size).save(&buffer, "PNG");
    return bytes;
}

void putLE(QByteArray& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An .ico: a 6-byte header, one 16-byte entry per image, then the images;
// Windows reads PNG-compressed entries of every size since Vista.
QByteArray ico() {
    constexpr std::array kSizes{16, 20, 24, 32, 40, 48, 64, 128, 256};
    std::vector<QByteArray> images;
    for (int size : kSizes) images.push_back(png(size));
    QByteArray out;
    putLE(out, 0, 2);
    putLE(out, 1, 2);  // an icon, not a cursor
    putLE(out, kSizes.size(), 2);
    std::uint32_t offset = 6 + 16 * kSizes.size();
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        putLE(out, kSizes[i] % 256, 1);  // 0 stands for 256
        putLE(out, kSizes[i] % 256, 1);
        putLE(out, 0, 1);   // no palette
        putLE(out, 0, 1);
        putLE(out, 1, 2);   // planes
        putLE(out, 32, 2);  // bits per pixel
        putLE(out, images[i].size(), 4);
        putLE(out, offset, 4);
        offset += images[i].size();
    }
    for (const QByteArray& image : images) out.append(image);
    return out;
}

QString svgColor(const QColor& c) { return c.isValid() ? c.name() : QStringLiteral("none"); }

QByteArray svg() {
    QString text;
    QTextStream out(&text);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    for (const Shape& shape : design()) {
        const QString paintAttrs = QStringLiteral("fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\" stroke-linejoin=\"round\"")
                                       .arg(svgColor(shape.fill), svgColor(shape.stroke))
                                       .arg(shape.strokeWidth);
        switch (shape.kind) {
            case Shape::Kind::RoundedRect: {
                const QRectF r(shape.points[0], shape.points[1]);
                out << QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ")
                           .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(shape.radius)
                    << paintAttrs << "/>\n";
                break;
            }
            case Shape::Kind::Polygon: {
                out << "  <polygon points=\"";
                for (const QPointF& p : shape.points) out << QString::number(p.x(), 'f', 2) << ',' << QString::number(p.y(), 'f', 2) << ' ';
                out << "\" " << paintAttrs << "/>\n";
                break;
            }
            case Shape::Kind::Circle:
                out << QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" ")
                           .arg(shape.points[0].x(), 0, 'f', 2).arg(shape.points[0].y(), 0, 'f', 2).arg(shape.points[1].x())
                    << paintAttrs << "/>\n";
                break;
        }
    }
    out << "</svg>\n";
    out.flush();
    return text.toUtf8();
}

bool writeFile(const char* path, const QByteArray& bytes) {
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s ico FILE.ico | png SIZE FILE.png | svg FILE.svg\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const std::string_view what = argv[1];
    QByteArray bytes;
    const char* output = argv[2];
    if (what == "ico" && argc == 3) {
        bytes = ico();
    } else if (what == "svg" && argc == 3) {
        bytes = svg();
    } else if (what == "png" && argc == 4) {
        const int size = std::atoi(argv[2]);
        if (size < 1 || size > 1024) return usage(argv[0]);
        bytes = png(size);
        output = argv[3];
    } else {
        return usage(argv[0]);
    }
    if (!writeFile(output, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", output);
        return 1;
    }
    return 0;
}
