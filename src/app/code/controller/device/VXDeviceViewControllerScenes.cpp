// The device view controller's scene switching and the scenes file.
//
// Everything here runs on the GUI thread. `scenesMap_` is written under
// `scenesMapMutex_`, because the HID loading reads a scene's devices from
// the pool; the file is read and written under `scenesFileMutex_`, never
// with the scenes lock taken first.

#include "VXDeviceViewController.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

void VXDeviceViewController::setActiveScene(int order)
{
    // A recording keeps the scene it started in.
    if (isRecording_)
        return;
    qDebug() << "切换场景！！！！！！！！！！！！！！！！！！！！！！！！！";
    sureSetActiveScene(order);
}

void VXDeviceViewController::sureSetActiveScene(int order)
{
    qDebug() << "切换场景！！！！！！！！！！！！！！！！！！！！！！！！！";
    activeSceneOrder_ = order;
    updateSceneFromFile(scenesMap_);
    if (order != 0)
        initSceneAudioConfig();
    initSceneVideoConfig();
    emit sigActiveScenesChanged(activeSceneOrder_);
    initUsbDevicesBySence(order);
}

void VXDeviceViewController::updateSceneFromFile(const QMap<int, VXDeviceViewSceneConfig> &scenes)
{
    static const char *const kLine = "控制器，收到场景sigGetScenes，清理文件-----------！";
    qDebug() << kLine << scenes.size();
    if (!isSceneActive())
        return;
    loadScenesFromJson(scenesFilePath_);
    for (auto it = scenesMap_.cbegin(); it != scenesMap_.cend(); ++it)
        qDebug() << "遍历文件存储的scenesMap_" << it.key() << it->order << it->sceneName;
    qDebug() << kLine << scenes.size();
}

void VXDeviceViewController::loadScenesFromJson(const QString &path)
{
    // A write still waiting for its quiet interval holds the latest state;
    // reading first would bring back what it was about to replace.
    if (saveScenesDebouncer_ && saveScenesDebouncer_->isPending())
        saveScenesDebouncer_->flush();

    std::lock_guard<std::mutex> fileLock(scenesFileMutex_);
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(path);
    if (document.isNull() || !document.isObject()) {
        qDebug() << "Failed to load or parse JSON document.";
        return;
    }
    const QJsonObject scenes = document.object();
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        for (auto member = scenes.begin(); member != scenes.end(); ++member) {
            // A key that is not a number reads as the normal scene.
            const int order = member.key().toInt();
            auto scene = scenesMap_.find(order);
            if (scene == scenesMap_.end())
                continue;
            VXDeviceViewSceneConfig stored;
            stored.fromJson(member.value().toObject());
            // The order, the name and the device count are the model's.
            scene->devicesMap = stored.devicesMap;
            scene->videoConfig = stored.videoConfig;
            scene->withVideoConfig = stored.withVideoConfig;
            scene->audioConfig = stored.audioConfig;
            scene->withAudioConfig = stored.withAudioConfig;
        }
    }
    qDebug() << "场景加载成功，加载了" << scenesMap_.size() << "个场景";
}

void VXDeviceViewController::onSaveScenesToJson(const QString &path)
{
    std::lock_guard<std::mutex> fileLock(scenesFileMutex_);
    qDebug() << "onSaveScenesToJson";
    QJsonObject scenes;
    for (auto it = scenesMap_.cbegin(); it != scenesMap_.cend(); ++it)
        scenes.insert(QString::number(it.key()), it->toJson());
    // A failed write is logged by the file store; the next request writes
    // the scenes again.
    FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(scenes));
}

void VXDeviceViewController::onSaveDeviceConfig(uint deviceIndex, SceneConfigType type)
{
    if (!isSceneActive())
        return;
    const int mapKey = getDevicesMapKey(deviceIndex);
    if (mapKey == -1)
        return;
    VXDeviceViewConfig live;
    {
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        live = devicesMap_.value(static_cast<quint32>(mapKey));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        VXDeviceViewConfig &saved = scenesMap_[activeSceneOrder_].devicesMap[live.deviceKey];
        switch (type) {
        case SceneConfigType::ActiveFilterIndex:
            saved.activeFilterIndex = live.activeFilterIndex;
            break;
        case SceneConfigType::CustomFilters:
            saved.customFilters = live.customFilters;
            break;
        case SceneConfigType::UvcParamsMap:
            saved.uvcParamsMap = live.uvcParamsMap;
            break;
        case SceneConfigType::HidConfig:
            saved.hidConfig = live.hidConfig;
            break;
        case SceneConfigType::ActiveFilterAndCustomFilters:
            saved.activeFilterIndex = live.activeFilterIndex;
            saved.customFilters = live.customFilters;
            break;
        case SceneConfigType::CustomFiltersAndUvcParams:
            saved.customFilters = live.customFilters;
            saved.uvcParamsMap = live.uvcParamsMap;
            break;
        default:
            saved = live;
            break;
        }
    }
    saveScenesToJson(scenesFilePath_);
}

void VXDeviceViewController::initSceneVideoConfig()
{
    if (!isSceneActive()) {
        loadCapabilityResolution();
        return;
    }
    const auto scene = scenesMap_.constFind(activeSceneOrder_);
    if (scene == scenesMap_.cend() || !scene->withVideoConfig) {
        saveVideoConfig();
        return;
    }
    loadSceneResolution();
}

void VXDeviceViewController::saveVideoConfig()
{
    {
        std::lock_guard<std::recursive_mutex> lock(scenesMapMutex_);
        scenesMap_[activeSceneOrder_].videoConfig = sceneVideoConfig_;
    }
    saveScenesToJson(scenesFilePath_);
}
