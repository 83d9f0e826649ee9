#pragma once

// Contrast as the window draws it: WCAG ratios of colours, and of each text
// against the ground it is drawn on, from grabs of the window with its
// texts as shown, transparent, black and white.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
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

// A text item of any kind (a label, an input's content, an edited text)
// with something to show.
inline bool isTextItem(const QQuickItem *item)
{
    return (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
           && !item->property("text").toString().trimmed().isEmpty();
}

struct DrawnText
{
    QQuickItem *item = nullptr;
    // The effect the text is drawn through when its own item is a hidden
    // source of that effect (a gradient or a mask seen through the text).
    QQuickItem *effect = nullptr;
    // The text and its ground at the pixel of the figure.
    QColor text;
    QColor ground;
    // The lower of the figure from the drawn glyph pixels and the one from
    // the text's colour property over the same ground (none for a text
    // drawn through an effect, whose property is not what shows).
    double ratio = 0;
    double drawnRatio = 0;
    double propertyRatio = 0;
    bool large = false;
    // Glyph pixels were found.
    bool drawn = false;
    // Nothing of the text can show: clipped away, off the window, or under
    // an opaque item painted after it.
    bool hidden = false;
    // Painted under one of the veils the caller named (a modal dialog's
    // overlay).
    bool veiled = false;
};

namespace drawn_detail {

struct Rgb
{
    double r = 0, g = 0, b = 0;
};

inline Rgb rgb(QRgb p)
{
    return {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
}

inline Rgb minus(const Rgb &a, const Rgb &b)
{
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}

inline double manhattan(const Rgb &a)
{
    return std::abs(a.r) + std::abs(a.g) + std::abs(a.b);
}

inline QColor colour(const Rgb &c)
{
    const auto clamp = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return QColor(clamp(c.r), clamp(c.g), clamp(c.b));
}

// The order in which the scene graph paints the items: children by z, the
// ones below zero before their parent.
inline void paintOrder(QQuickItem *item, QHash<const QQuickItem *, int> &order, int &next)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *child : std::as_const(children)) {
        if (child->z() < 0)
            paintOrder(child, order, next);
    }
    order.insert(item, next++);
    for (QQuickItem *child : std::as_const(children)) {
        if (child->z() >= 0)
            paintOrder(child, order, next);
    }
}

// The part of `area` (scene coordinates) that the clipping items from
// `from` upwards let through.
inline QRectF clipped(QRectF area, const QQuickItem *from)
{
    for (const QQuickItem *above = from; above; above = above->parentItem()) {
        if (above->clip())
            area &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return area;
}

// The item an effect draws, when it names one: a shader effect source's
// item, or a graphical effect's source or mask.
inline QList<QQuickItem *> effectSources(const QQuickItem *effect)
{
    QList<QQuickItem *> sources;
    for (const char *name : {"sourceItem", "source", "maskSource"}) {
        const QVariant value = effect->property(name);
        if (!value.isValid() || !(value.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        if (auto *item = qobject_cast<QQuickItem *>(value.value<QObject *>()))
            sources.append(item);
    }
    return sources;
}

// Whether the item or one of its ancestors draws itself through a layer
// effect, so that its colour property is not what shows.
inline bool insideLayerEffect(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        const QObject *layer = item->property("layer").value<QObject *>();
        if (layer && layer->property("enabled").toBool() && layer->property("effect").isValid()
            && layer->property("effect").value<QObject *>())
            return true;
    }
    return false;
}

struct Found
{
    QQuickItem *text = nullptr;
    // The visible effect a hidden source is drawn through, and that source.
    QQuickItem *effect = nullptr;
    QQuickItem *source = nullptr;
};

inline void collectShown(QQuickItem *item, QList<Found> &found, QQuickItem *effect, QQuickItem *source)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (isTextItem(item))
        found.append(Found{item, effect, source});
    for (QQuickItem *child : item->childItems())
        collectShown(child, found, effect, source);
}

// Visible effects whose source is hidden, anywhere below `item`.
inline void collectEffects(QQuickItem *item, QList<std::pair<QQuickItem *, QQuickItem *>> &effects)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    for (QQuickItem *source : effectSources(item)) {
        if (!source->isVisible())
            effects.append(std::make_pair(item, source));
    }
    for (QQuickItem *child : item->childItems())
        collectEffects(child, effects);
}

// Every text of the window: the shown ones, and the ones inside a hidden
// source of a shown effect (found with the source made visible for the
// look, and hidden again).
inline QList<Found> findTexts(QQuickWindow *window)
{
    QList<Found> found;
    collectShown(window->contentItem(), found, nullptr, nullptr);
    QList<std::pair<QQuickItem *, QQuickItem *>> effects;
    collectEffects(window->contentItem(), effects);
    QList<QQuickItem *> seen;
    for (const auto &[effect, source] : std::as_const(effects)) {
        if (seen.contains(source))
            continue;
        seen.append(source);
        source->setVisible(true);
        if (source->isVisible())
            collectShown(source, found, effect, source);
        source->setVisible(false);
    }
    return found;
}

// Whether a shown item, or one below it, draws anything (an input's
// background does, a mouse area does not).
inline bool draws(const QQuickItem *item)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return false;
    if (item->flags() & QQuickItem::ItemHasContents)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), draws);
}

// Where the window draws the text, in scene coordinates, before clipping:
// its laid-out glyphs (which may overflow the item) with a pixel around for
// anti-aliasing; through an effect, the same part of the effect.
inline QRectF textArea(const Found &text)
{
    QRectF local = text.text->boundingRect().adjusted(-1, -1, 1, 1);
    // A text input's bounding rectangle leaves out its padding, inside
    // which its glyphs are drawn.
    if (text.text->inherits("QQuickTextInput"))
        local.translate(text.text->property("leftPadding").toReal(), text.text->property("topPadding").toReal());
    if (text.text->clip())
        local &= QRectF(0, 0, text.text->width(), text.text->height());
    if (!text.effect)
        return clipped(text.text->mapRectToScene(local), text.text->parentItem());
    QRectF inSource = text.text->mapRectToItem(text.source, local);
    for (const QQuickItem *above = text.text->parentItem(); above && above != text.source;
         above = above->parentItem()) {
        if (above->clip())
            inSource &= above->mapRectToItem(text.source, QRectF(0, 0, above->width(), above->height()));
    }
    const double sx = text.source->width() > 0 ? text.effect->width() / text.source->width() : 1;
    const double sy = text.source->height() > 0 ? text.effect->height() / text.source->height() : 1;
    const QRectF inEffect(inSource.x() * sx, inSource.y() * sy, inSource.width() * sx, inSource.height() * sy);
    return clipped(text.effect->mapRectToScene(inEffect), text.effect);
}

// An opaque item painted after the text that covers most of its area (the
// line's box is taller than the glyphs).
inline bool coveredAfter(QQuickItem *root, QRectF area, int textOrder, const QHash<const QQuickItem *, int> &order,
                         const QQuickItem *text)
{
    // The glyphs, without the pixel around them for anti-aliasing.
    area.adjust(1, 1, -1, -1);
    bool covered = false;
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (covered || !item->isVisible() || item->opacity() <= 0)
            return;
        if (order.value(item, -1) > textOrder && item->inherits("QQuickRectangle") && !item->isAncestorOf(text)
            && effectiveOpacity(item) >= 0.99 && item->property("color").value<QColor>().alpha() == 255) {
            const QRectF box = clipped(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                                       item->parentItem());
            const QRectF under = box & area;
            if (under.width() * under.height() >= 0.5 * area.width() * area.height())
                covered = true;
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(root);
    return covered;
}

} // namespace drawn_detail

// Each text of the window measured against the ground it is drawn on.
//
// Four grabs of the window: as shown, with the texts transparent (the
// ground), and with every text black and then white. Between black and
// white each channel of a pixel moves by as much as the glyphs cover of it
// (which also finds the glyphs of a text that hardly differs from its
// ground, or of one in the colour of the ground, and follows sub-pixel
// anti-aliasing channel by channel). A veil over the text moves it less: a
// text whose best covered pixel moves less than 70 % counts as veiled, and
// its cover is taken relative to that pixel. Inline spans and links lose
// their own colours in these two grabs, and an effect that draws a hidden
// source in the source's own place gives way to the source, so that their
// glyphs show their cover too.
//
// The colour each well covered glyph pixel is drawn in is then taken back
// out of the shown pixel (shown = ground + cover x (text - ground)), so that
// an inline span, a veil, a gradient or layer effect or a ground the text
// blends into counts as drawn while anti-aliased edges do not lower the
// figure; where it is the text's own colour to within rounding (3 of 255;
// the spread measured on plain texts is 2), it is that colour. Where the
// text changes the picture but its cover does not show (an effect drawn
// elsewhere than its source), the glyph pixels are the ones that change,
// each channel taken at its strongest around the pixel.
//
// The figure is the lower of the drawn one and the one of the colour
// property at its effective opacity over the same ground (none for a text
// drawn through an effect), where the ground is hardest to read on, the
// 5 % of the glyphs' pixels least apart aside, so that a picture ground
// counts at its worst.
//
// Items in `veils` (a modal dialog's overlay) mark the texts painted under
// them. The texts' opacities, colours and marked-up texts are set back as
// values after the grabs (their bindings stay), and `settle` then runs the
// events that this posts.
inline std::vector<DrawnText> measureDrawnTexts(QQuickWindow *window, const std::function<void()> &settle,
                                                const QList<QQuickItem *> &veils = {})
{
    using namespace drawn_detail;
    std::vector<DrawnText> results;
    const QList<Found> texts = findTexts(window);
    if (texts.isEmpty())
        return results;

    QHash<const QQuickItem *, int> order;
    int next = 0;
    paintOrder(window->contentItem(), order, next);
    const auto orderOf = [&](const Found &text) { return order.value(text.effect ? text.effect : text.text, -1); };
    // No events run between the grabs, so that animations stand still; a
    // grab lays out and draws what changed by itself.
    const auto grab = [window] { return window->grabWindow().convertToFormat(QImage::Format_RGB32); };

    // An animated colour would not have its new value yet when grabbed.
    std::vector<QColor> colours;
    std::vector<std::pair<QObject *, bool>> behaviours;
    for (const Found &text : texts) {
        colours.push_back(text.text->property("color").value<QColor>());
        for (QObject *child : text.text->children()) {
            if (child->inherits("QQuickBehavior")) {
                behaviours.emplace_back(child, child->property("enabled").toBool());
                child->setProperty("enabled", false);
            }
        }
    }

    // The ground: a text without items of its own that draw turns
    // transparent as a whole (its spans too); one that holds such items (an
    // input's background), or that is itself the hidden source of an
    // effect, loses only its colour.
    const QImage shown = grab();
    std::vector<double> opacities;
    for (const Found &text : texts) {
        opacities.push_back(text.text->opacity());
        // A hidden text that an effect draws passes a change of its
        // opacity on to the effect only once it shows again.
        const QList<QQuickItem *> children = text.text->childItems();
        if (text.source == text.text || std::any_of(children.cbegin(), children.cend(), draws))
            text.text->setProperty("color", QColor(Qt::transparent));
        else
            text.text->setOpacity(0);
    }
    const QImage bare = grab();
    for (int i = 0; i < texts.size(); ++i)
        texts.at(i).text->setOpacity(opacities.at(size_t(i)));

    // Inline spans and links follow the text's colour in these grabs, so
    // that their glyphs' cover shows too: their own colours are left out of
    // the marked-up text for the while, and links are plain spans.
    std::vector<std::pair<QQuickItem *, QString>> markedUp;
    static const QRegularExpression spanColour(
        QStringLiteral(R"(\bcolor\s*:\s*[^;'"]*;?|\bcolor\s*=\s*(?:'[^']*'|"[^"]*"|[^\s>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression link(QStringLiteral(R"(<(/?)a\b)"), QRegularExpression::CaseInsensitiveOption);
    for (const Found &text : texts) {
        const QString marked = text.text->property("text").toString();
        if (text.text->property("textFormat").toInt() != 0 && (marked.contains(spanColour) || marked.contains(link))) {
            markedUp.emplace_back(text.text, marked);
            const QString plain = QString(marked).remove(spanColour).replace(link, QStringLiteral("<\\1span"));
            text.text->setProperty("text", plain);
        }
    }
    // An effect that draws a hidden source in the source's own place gives
    // way to the source itself, whose glyphs then show their cover.
    std::vector<std::pair<QQuickItem *, QQuickItem *>> inPlace; // effect, source
    for (const Found &text : texts) {
        if (!text.effect || text.source->isVisible()
            || std::any_of(inPlace.cbegin(), inPlace.cend(), [&](const auto &e) { return e.second == text.source; }))
            continue;
        const auto sceneArea = [](const QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF effectArea = sceneArea(text.effect);
        const QRectF sourceArea = sceneArea(text.source);
        if ((effectArea.topLeft() - sourceArea.topLeft()).manhattanLength() < 1
            && (effectArea.bottomRight() - sourceArea.bottomRight()).manhattanLength() < 1)
            inPlace.emplace_back(text.effect, text.source);
    }
    for (const auto &[effect, source] : inPlace) {
        effect->setVisible(false);
        source->setVisible(true);
    }
    const auto paintTexts = [&](const QColor &colour) {
        for (const Found &text : texts)
            text.text->setProperty("color", colour);
        return grab();
    };
    const QImage dark = paintTexts(Qt::black);
    const QImage light = paintTexts(Qt::white);
    for (const auto &[effect, source] : inPlace) {
        source->setVisible(false);
        effect->setVisible(true);
    }
    for (const auto &[item, marked] : markedUp)
        item->setProperty("text", marked);
    for (int i = 0; i < texts.size(); ++i)
        texts.at(i).text->setProperty("color", colours.at(size_t(i)));
    for (const auto &[behaviour, enabled] : behaviours)
        behaviour->setProperty("enabled", enabled);
    settle();
    if (shown.isNull() || bare.size() != shown.size() || dark.size() != shown.size() || light.size() != shown.size())
        return results;

    // The areas in the picture, and which text each pixel belongs to: the
    // one painted last there.
    const double scale = shown.width() / double(window->width());
    std::vector<QRect> boxes;
    for (const Found &text : texts) {
        const QRectF area = textArea(text);
        boxes.push_back(area.isEmpty() ? QRect()
                                       : QRect((area.topLeft() * scale).toPoint(), (area.size() * scale).toSize())
                                             .intersected(shown.rect()));
    }
    std::vector<int> owner(size_t(shown.width()) * size_t(shown.height()), -1);
    std::vector<int> byOrder(size_t(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        byOrder[size_t(i)] = i;
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [&](int a, int b) { return orderOf(texts.at(a)) < orderOf(texts.at(b)); });
    for (const int i : byOrder) {
        const QRect &box = boxes[size_t(i)];
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                owner[size_t(y) * size_t(shown.width()) + size_t(x)] = i;
        }
    }

    for (int i = 0; i < texts.size(); ++i) {
        const Found &found = texts.at(i);
        DrawnText result;
        result.item = found.text;
        result.effect = found.effect;
        result.large = isLargeText(found.text);
        const QRect &box = boxes[size_t(i)];
        const QRectF area = textArea(found);
        for (QQuickItem *veil : veils) {
            if (veil && order.value(veil, -1) > orderOf(found)
                && veil->mapRectToScene(QRectF(0, 0, veil->width(), veil->height())).intersects(area))
                result.veiled = true;
        }
        if (box.isEmpty()) {
            result.hidden = true;
            results.push_back(result);
            continue;
        }

        struct Pixel
        {
            QPoint at;
            Rgb shown, bare, coverage;
        };
        std::vector<Pixel> pixels;
        Rgb most;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (owner[size_t(y) * size_t(shown.width()) + size_t(x)] != i)
                    continue;
                const Rgb swing = minus(rgb(light.pixel(x, y)), rgb(dark.pixel(x, y)));
                const Rgb coverage{std::clamp(swing.r / 255, 0.0, 1.0), std::clamp(swing.g / 255, 0.0, 1.0),
                                   std::clamp(swing.b / 255, 0.0, 1.0)};
                most = {std::max(most.r, coverage.r), std::max(most.g, coverage.g), std::max(most.b, coverage.b)};
                pixels.push_back({QPoint(x, y), rgb(shown.pixel(x, y)), rgb(bare.pixel(x, y)), coverage});
            }
        }

        // The glyph pixels, each with the colour drawn there at full cover
        // and its ground.
        std::vector<std::pair<Rgb, Rgb>> glyphs;
        const QColor own = colours.at(size_t(i));
        const double opacity = effectiveOpacity(found.text);
        const bool followsColour = std::min({most.r, most.g, most.b}) >= 0.2;
        // A text whose best covered pixel is far from covered lies under a
        // veil; its drawn colour is what the veil lets through.
        const Rgb full{most.r < 0.7 ? most.r : 1.0, most.g < 0.7 ? most.g : 1.0, most.b < 0.7 ? most.b : 1.0};
        // The cover of a text drawn through an effect comes from the text
        // drawn in its place, whose edges may be smoothed otherwise than in
        // the effect's layer: only its fully covered pixels count.
        const double wellCovered = found.effect ? 0.9 : 0.7;
        const int width = box.width();
        std::vector<int> ownAt(size_t(width) * size_t(box.height()), -1);
        std::vector<const Pixel *> others;
        for (const Pixel &p : pixels) {
            const Rgb change = minus(p.shown, p.bare);
            const Rgb relative = followsColour
                                     ? Rgb{p.coverage.r / full.r, p.coverage.g / full.g, p.coverage.b / full.b}
                                     : Rgb{};
            if (followsColour
                && std::min({p.coverage.r / most.r, p.coverage.g / most.g, p.coverage.b / most.b}) >= wellCovered) {
                Rgb drawn{p.bare.r + change.r / relative.r, p.bare.g + change.g / relative.g,
                          p.bare.b + change.b / relative.b};
                const Rgb expected = rgb(over(own, opacity, colour(p.bare)).rgb());
                const Rgb off = minus(drawn, expected);
                if (std::max({std::abs(off.r), std::abs(off.g), std::abs(off.b)}) <= 3)
                    drawn = expected;
                glyphs.emplace_back(drawn, p.bare);
            } else if (manhattan(change) >= 24 && (p.coverage.r + p.coverage.g + p.coverage.b) * 255 < 12) {
                ownAt[size_t(p.at.y() - box.top()) * size_t(width) + size_t(p.at.x() - box.left())] =
                    int(others.size());
                others.push_back(&p);
            }
        }
        for (const Pixel *p : others) {
            const int x = p->at.x() - box.left();
            const int y = p->at.y() - box.top();
            Rgb strongest = p->shown;
            const auto further = [](double value, double candidate, double ground) {
                return std::abs(candidate - ground) > std::abs(value - ground) ? candidate : value;
            };
            for (int ny = std::max(0, y - 2); ny <= std::min(box.height() - 1, y + 2); ++ny) {
                for (int nx = std::max(0, x - 2); nx <= std::min(width - 1, x + 2); ++nx) {
                    const int near = ownAt[size_t(ny) * size_t(width) + size_t(nx)];
                    if (near < 0)
                        continue;
                    const Rgb &c = others[size_t(near)]->shown;
                    strongest = {further(strongest.r, c.r, p->bare.r), further(strongest.g, c.g, p->bare.g),
                                 further(strongest.b, c.b, p->bare.b)};
                }
            }
            glyphs.emplace_back(strongest, p->bare);
        }

        if (glyphs.empty()) {
            result.hidden = coveredAfter(window->contentItem(), area, orderOf(found), order,
                                         found.effect ? found.effect : found.text);
            results.push_back(result);
            continue;
        }
        result.drawn = true;

        std::vector<std::pair<double, size_t>> drawnRatios;
        for (size_t g = 0; g < glyphs.size(); ++g)
            drawnRatios.emplace_back(contrastRatio(colour(glyphs[g].first), colour(glyphs[g].second)), g);
        std::sort(drawnRatios.begin(), drawnRatios.end());
        const auto &drawnAt = drawnRatios.at(drawnRatios.size() / 20);
        result.drawnRatio = drawnAt.first;
        result.ratio = result.drawnRatio;
        result.text = colour(glyphs[drawnAt.second].first);
        result.ground = colour(glyphs[drawnAt.second].second);

        if (!found.effect && !insideLayerEffect(found.text)) {
            std::vector<std::pair<double, size_t>> propertyRatios;
            for (size_t g = 0; g < glyphs.size(); ++g) {
                const QColor ground = colour(glyphs[g].second);
                propertyRatios.emplace_back(contrastRatio(over(own, opacity, ground), ground), g);
            }
            std::sort(propertyRatios.begin(), propertyRatios.end());
            const auto &propertyAt = propertyRatios.at(propertyRatios.size() / 20);
            result.propertyRatio = propertyAt.first;
            if (result.propertyRatio < result.ratio) {
                result.ratio = result.propertyRatio;
                result.ground = colour(glyphs[propertyAt.second].second);
                result.text = over(own, opacity, result.ground);
            }
        }
        results.push_back(result);
    }
    return results;
}

// Why a measured text does not read, or nothing when it does (or cannot
// show at all).
inline QString shortfall(const DrawnText &text)
{
    if (text.hidden)
        return QString();
    if (!text.drawn)
        return QStringLiteral("visible, but changes no pixel of the window");
    const double least = text.large ? kLargeTextContrast : kNormalTextContrast;
    if (text.ratio >= least)
        return QString();
    return QStringLiteral("%1 on %2: %3 (drawn %4, property %5), needs %6")
        .arg(text.text.name(), text.ground.name())
        .arg(text.ratio, 0, 'f', 2)
        .arg(text.drawnRatio, 0, 'f', 2)
        .arg(text.propertyRatio, 0, 'f', 2)
        .arg(least);
}

} // namespace tavro::test
