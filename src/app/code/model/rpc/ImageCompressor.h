#pragma once

#include <QString>
#include <QtGlobal>

// Shrinks a picture below a byte limit before it is uploaded.
class ImageCompressor
{
public:
    ImageCompressor() = delete;

    // The path to upload: the file itself when it is within the limit (ok
    // true), otherwise a JPEG copy in the compressed-image folder (ok true
    // when the copy fits). Every failure gives the file itself with ok
    // false. Decodes and encodes on the calling thread.
    static QString compressIfNeeded(const QString &filePath, qint64 limitBytes, bool *ok = nullptr);

    // Where the copies live: a folder of the caches folder, only the user's
    // own; created when missing.
    static QString compressedImageFolder();
    // The copy of a source path: the MD5 of the path, ".jpg".
    static QString compressedImagePath(const QString &filePath);

    static constexpr qint64 kDecodeLimitBytes = 209715200; // 200 MiB
};
