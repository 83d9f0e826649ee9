#pragma once

// The stream qualities that the preview and streaming views offer for each
// camera model, and the resolution a newly added camera starts with, read
// once from the "preview" sections of the per-device preset files.

#include "app/code/DeviceType.h"
#include "app/code/controller/media/PushPullParam.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>

struct PreviewConfig
{
    QString toString() const;

    // Shown in the debug text only.
    bool dynamicResolution = false;
    // Empty: the views fall back to the highest resolution the camera has.
    std::optional<PushPullParam> defaultResolution;
    QList<PushPullParam> pushPullList;
};

class PreviewConfigManager
{
public:
    // Loads the files on the first call.
    static PreviewConfigManager *getInstance();

    // The type's own entry, or the default entry for a type without one.
    const PreviewConfig &getPreviewConfig(const DeviceType &type) const;
    const PreviewConfig &defaultConfig() const { return defaultConfig_; }

    void loadAllTypeFilters();
    // False (after its warning) for a file that cannot be read or is not a
    // JSON object; nothing of it is kept. A file without a "preview"
    // section is read and keeps nothing either: its types use the default.
    bool loadFiltersFromFile(QString path);

    PreviewConfigManager(const PreviewConfigManager &) = delete;
    PreviewConfigManager &operator=(const PreviewConfigManager &) = delete;

private:
    PreviewConfigManager();

    std::map<DeviceType, PreviewConfig> configs_;
    PreviewConfig defaultConfig_;
};
