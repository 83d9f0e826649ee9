/*
 * Draws the caption window's fallback strip as a QImage for the QML image provider. requestImage
 * decodes the JSON request, scales the logical size to physical pixels, sets up a
 * TitleBarFallbackStrip with the buttons, colour and geometry, and can hover one button through
 * the strip's own mouse handling before rendering it.
 */
#include "CaptionStripImages.h"

#include "app/code/FrameworkWidget/TitleBarFallbackStrip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

CaptionStripImages::CaptionStripImages()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage CaptionStripImages::requestImage(const QString &id, QSize *size, const QSize & /*requestedSize*/)
{
    // Malformed JSON gives an empty object, so width and height read 0 and a null image is
    // returned.
    const QJsonObject request = QJsonDocument::fromJson(QUrl::fromPercentEncoding(id.toUtf8()).toUtf8()).object();
    const double scale = request.value(QLatin1String("scale")).toDouble(1.0);
    // Rounded physical size: a width of 400 at scale 1.5 gives 600 pixels.
    const int width = int(std::lround(request.value(QLatin1String("width")).toDouble() * scale));
    const int height = int(std::lround(request.value(QLatin1String("height")).toDouble() * scale));
    QImage picture;
    if (width > 0 && height > 0) {
        // The strip as the caption window sets it up, hovered through its
        // own mouse input.
        TitleBarFallbackStrip strip;
        strip.setButtons(request.value(QLatin1String("icons")).toVariant().toStringList(),
                         QColor(request.value(QLatin1String("color")).toString()));
        strip.setGeometry(QRect(0, 0, width, height), scale);
        const int hover = request.value(QLatin1String("hover")).toInt(-1);
        // Hover defaults to -1, which leaves every button unhovered.
        if (hover >= 0)
            strip.handleMouseMove(strip.buttonCell(hover).center());
        picture = strip.render();
    }
    if (size)
        *size = picture.size();
    return picture;
}
