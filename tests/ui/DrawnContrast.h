#pragma once

// Contrast as the window draws it: WCAG ratios of colours, and of each text
// against the ground it is drawn on, from two grabs of the window: one as
// shown and one with the texts made transparent.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tavro::test {

inline constexpr double kNormalTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0; // large text and controls

inline double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Large text: 24 px, or 18.66 px (14 pt) bold.
inline bool isLargeText(const QQuickItem *text)
{
    const QFont font = text->property("font").value<QFont>();
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4.0 / 3.0;
    return size >= 24 || (size >= 18.66 && font.weight() >= QFont::Bold);
}

// Every text shown below `item` (none with an opacity of 0 on the way).
inline void shownTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() && item->width() > 0
        && item->height() > 0)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        shownTexts(child, found);
}

struct DrawnText
{
    QQuickItem *item = nullptr;
    // The text's most telling pixel and the ground least apart from it.
    QColor text;
    QColor ground;
    double ratio = 0;
    bool large = false;
    // False where nothing of the text reaches the window's picture
    // (clipped away or covered).
    bool drawn = false;
};

// `top` with its own alpha times `opacity` over the opaque `below`.
inline QColor over(const QColor &top, double opacity, const QColor &below)
{
    const double a = top.alphaF() * opacity;
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

inline double effectiveOpacity(const QQuickItem *item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The ground of a text is what the window draws where the text's glyphs
// are: the pixels that differ between the window as shown and the window
// with the text transparent, taken from the latter. The text's colour is
// its own, at its effective opacity, over that ground (the rasteriser's
// anti-aliasing would only lower the figure of thin glyphs). The figure is
// the ratio where the ground is hardest to read on, the 5 % of the glyphs'
// pixels least apart aside, so that a picture ground counts at its worst.
// The texts' opacities are set back as values: a binding of one is gone.
inline std::vector<DrawnText> measureDrawnTexts(QQuickWindow *window, const std::function<void()> &settle)
{
    QList<QQuickItem *> texts;
    shownTexts(window->contentItem(), texts);
    std::vector<DrawnText> results;
    if (texts.isEmpty())
        return results;
    const QImage shown = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    std::vector<double> opacities;
    for (QQuickItem *text : std::as_const(texts)) {
        opacities.push_back(text->opacity());
        text->setOpacity(0);
    }
    settle();
    const QImage bare = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < texts.size(); ++i)
        texts.at(i)->setOpacity(opacities.at(size_t(i)));
    settle();
    if (shown.isNull() || bare.size() != shown.size())
        return results;

    const double scale = shown.width() / double(window->width());
    for (QQuickItem *text : std::as_const(texts)) {
        DrawnText result;
        result.item = text;
        result.large = isLargeText(text);
        // Only the part inside every clipping item above it shows.
        QRectF area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        for (const QQuickItem *above = text->parentItem(); above; above = above->parentItem()) {
            if (above->clip())
                area &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
        }
        const QRect box = QRect((area.topLeft() * scale).toPoint(), (area.size() * scale).toSize()).intersected(shown.rect());
        struct Pixel
        {
            QRgb shown;
            QRgb bare;
        };
        std::vector<Pixel> changed;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = bare.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 12)
                    changed.push_back({a, b});
            }
        }
        if (!changed.empty()) {
            result.drawn = true;
            const QColor colour = text->property("color").value<QColor>();
            const double opacity = effectiveOpacity(text);
            std::vector<std::pair<double, QRgb>> grounds;
            grounds.reserve(changed.size());
            for (const Pixel &p : changed)
                grounds.emplace_back(contrastRatio(over(colour, opacity, QColor(p.bare)), QColor(p.bare)), p.bare);
            std::sort(grounds.begin(), grounds.end());
            const auto &at = grounds.at(grounds.size() / 20);
            result.ratio = at.first;
            result.ground = QColor(at.second);
            result.text = over(colour, opacity, result.ground);
        }
        results.push_back(result);
    }
    return results;
}

} // namespace tavro::test
