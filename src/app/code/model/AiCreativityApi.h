#pragma once

#include "app/code/model/rpc/CloudRpcMessages.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The cloud side of the scene assistant: the three "aidrama." methods,
// called anonymously through the RPC client against the region's API host.
// Holds no state between calls; each call ends in exactly one of its
// callbacks, on the GUI thread, and an empty callback is skipped.
class AiCreativityApi : public QObject
{
    Q_OBJECT
public:
    using GeneratedScript = ::GeneratedScript;
    using CustomScriptRequest = ::CustomScriptRequest;

    using ErrorCallback = std::function<void(QString)>;

    explicit AiCreativityApi(QObject *parent = nullptr);

    // An empty reply is an error ("场景刷新返回为空"), never an empty list.
    void refreshScenes(std::function<void(QList<SceneRefreshResult>)> onSuccess, ErrorCallback onError);
    void generateCommonScript(const QString &themePackName,
                              const QString &dynamicThemeLabel,
                              const QString &storySeed,
                              const QString &platform,
                              const QString &duration,
                              std::function<void(GeneratedScript)> onSuccess,
                              ErrorCallback onError);
    void generateCustomScript(const CustomScriptRequest &request,
                              std::function<void(GeneratedScript)> onSuccess,
                              ErrorCallback onError);
};
