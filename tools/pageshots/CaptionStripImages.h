#pragma once

#include <QQuickImageProvider>

// Pictures of the software-drawn fallback strip of a caption window, for the
// caption page shot: "image://captionstrip/<request>", where the request is a
// percent-encoded JSON object with the source window's logical "width" and
// "height", the "scale" (physical pixels per logical one), the "icons" and
// "color" the window hands to the strip, and the "hover" button (-1 none).
// The picture is the strip's own, at its physical size.
class CaptionStripImages : public QQuickImageProvider
{
public:
    CaptionStripImages();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
