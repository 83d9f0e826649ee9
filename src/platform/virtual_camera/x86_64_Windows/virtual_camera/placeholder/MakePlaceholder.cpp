// Draws the virtual camera's placeholder picture, shown while the program
// sends no frames: a dark rounded panel with a crossed-out video camera.
// Usage: MakePlaceholder <output.png>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argc > 0 ? argv[0] : "MakePlaceholder");
        return 2;
    }
    constexpr int kWidth = 640;
    constexpr int kHeight = 360;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Panel with transparent corners.
    painter.setPen(QPen(QColor(0x3A, 0x40, 0x48), 2));
    painter.setBrush(QColor(0x1E, 0x22, 0x28));
    painter.drawRoundedRect(QRectF(1, 1, kWidth - 2, kHeight - 2), 28, 28);

    // Camera body and lens.
    const QColor glyph(0x9A, 0xA3, 0xAD);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glyph);
    painter.drawRoundedRect(QRectF(196, 120, 180, 120), 18, 18);
    QPolygonF finder;
    finder << QPointF(386, 180) << QPointF(446, 136) << QPointF(446, 224);
    painter.drawPolygon(finder);
    painter.setBrush(QColor(0x1E, 0x22, 0x28));
    painter.drawEllipse(QPointF(286, 180), 38, 38);
    painter.setBrush(QColor(0x5C, 0x66, 0x70));
    painter.drawEllipse(QPointF(286, 180), 22, 22);

    // The stroke that says "no picture", with a gap in the panel colour.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x1E, 0x22, 0x28), 22, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(200, 92), QPointF(440, 268));
    painter.setPen(QPen(QColor(0xE0, 0x64, 0x5A), 10, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(200, 92), QPointF(440, 268));
    painter.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
