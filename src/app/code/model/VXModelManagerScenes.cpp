// The model manager's scenes and their files.

#include "VXModelManager.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/VXItemListModel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {

// The number of scene files, and also the number of lock slots and device buttons a scene has;
// every scene loop runs from 1 to this value.
constexpr int kSceneFileCount = 4;

// Builds the JSON key of a lock, for example 2 gives "lock_2".
QString lockKey(int number)
{
    return QStringLiteral("lock_%1").arg(number);
}

// Matches on serialNumber, which holds the device key, so a device is found by its key and not by
// its shown serial number.
bool holdsKey(const QList<VXDeviceSetting> &devices, const QString &key)
{
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&key](const VXDeviceSetting &device) { return device.serialNumber == key; });
}

// A missing field reads as 0 or empty text. The vendor, product and real product ids are cut to 16
// bits. isOnline is left for the caller to set.
VXDeviceSetting deviceFromJson(const QJsonObject &object)
{
    VXDeviceSetting device;
    device.lock = object.value(QLatin1String("lock")).toInt();
    device.order = object.value(QLatin1String("order")).toInt();
    // Written as text, read as a number: a stored index reads as 0 until the
    // status update finds the device.
    device.index = object.value(QLatin1String("index")).toInt();
    device.vendorId = static_cast<std::uint16_t>(object.value(QLatin1String("vendorId")).toInt());
    device.productId = static_cast<std::uint16_t>(object.value(QLatin1String("productId")).toInt());
    device.serialNumber = object.value(QLatin1String("serialNumber")).toString();
    device.showSn = object.value(QLatin1String("showSn")).toString();
    device.manufacturer = object.value(QLatin1String("manufacturer")).toString();
    device.product = object.value(QLatin1String("product")).toString();
    device.status = object.value(QLatin1String("status")).toString();
    device.version = object.value(QLatin1String("version")).toString();
    device.realProductId = static_cast<std::uint16_t>(object.value(QLatin1String("realProductId")).toInt());
    // With no real product id stored, the type is the number before the first "_" of the key: the
    // key "1234_5678_X" gives 1234. Otherwise it is the known type of the real product id, or
    // 0xFFFF for an unknown model.
    device.type = device.realProductId == 0
                      ? VXModelManager::productIdFromKey(device.serialNumber)
                      : static_cast<std::uint32_t>(VXModelManager::knownDeviceType(device.realProductId));
    return device;
}

// The reverse of deviceFromJson except for isOnline, which is not written and is worked out again
// on each load.
QJsonObject deviceToJson(const VXDeviceSetting &device)
{
    QJsonObject object;
    object.insert(QLatin1String("lock"), device.lock);
    object.insert(QLatin1String("order"), device.order);
    object.insert(QLatin1String("index"), QString::number(device.index));
    object.insert(QLatin1String("vendorId"), device.vendorId);
    object.insert(QLatin1String("productId"), device.productId);
    object.insert(QLatin1String("serialNumber"), device.serialNumber);
    object.insert(QLatin1String("showSn"), device.showSn);
    object.insert(QLatin1String("manufacturer"), device.manufacturer);
    object.insert(QLatin1String("product"), device.product);
    object.insert(QLatin1String("status"), device.status);
    object.insert(QLatin1String("version"), device.version);
    object.insert(QLatin1String("realProductId"), device.realProductId);
    return object;
}

} // namespace

QString VXModelManager::sceneFilePath(int n) const
{
    // The file name is appended to the config path as it stands: scene 3 gives the config path
    // followed by "scene_3.json".
    return FileStoreManager::getConfigPath() + QStringLiteral("scene_%1.json").arg(n);
}

// Scene n is stored under the file number n, whatever "order" the file holds. A file that reads as
// an empty object leaves any scene already held under n as it was.
void VXModelManager::loadScene(int n)
{
    const QJsonObject root = FileStoreManager::readJsonDocumentFromFile(sceneFilePath(n)).object();
    if (root.isEmpty())
        return;

    VXDeviceScene scene;
    scene.sceneName = root.value(QLatin1String("sceneName")).toString();
    scene.order = root.value(QLatin1String("order")).toInt();
    // A lock counts only when a device sits on its button.
    bool locks[kSceneFileCount + 1] = {};
    const QJsonArray elements = root.value(QLatin1String("deviceList")).toArray();
    for (const QJsonValue &element : elements) {
        VXDeviceSetting device = deviceFromJson(element.toObject());
        // A device whose button is outside 1 to 4 sets no lock. A button with no device keeps its
        // lock false, even when the file stores true for it.
        if (device.order >= 1 && device.order <= kSceneFileCount)
            locks[device.order] = root.value(lockKey(device.order)).toBool();
        // Online means listed in the USB device list at load time; the status update changes it
        // later.
        device.isOnline = holdsKey(deviceList_, device.serialNumber);
        scene.deviceList.append(device);
    }
    // Every loaded scene gets all four lock numbers, so setSceneLock accepts 1 to 4 on it.
    for (int number = 1; number <= kSceneFileCount; ++number)
        scene.locks.insert(number, locks[number]);
    scenesMap_.insert(n, scene);
}

void VXModelManager::reloadScenes()
{
    for (int n = 1; n <= kSceneFileCount; ++n)
        loadScene(n);
}

// The scene files are written only from the in-memory map, so a scene missing from the map is
// saved as an empty object. That object reads as empty and is skipped on the next load.
void VXModelManager::saveScenes()
{
    for (int n = 1; n <= kSceneFileCount; ++n) {
        const QString path = sceneFilePath(n);
        // A file that could not be read is kept aside, never replaced.
        if (!FileStoreManager::setAsideUnreadableJsonFile(path))
            continue;
        FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(sceneToJson(n)));
    }
}

QJsonObject VXModelManager::sceneToJson(int n) const
{
    const auto scene = scenesMap_.constFind(n);
    if (scene == scenesMap_.cend())
        return {};
    QJsonObject object;
    object.insert(QLatin1String("sceneName"), scene->sceneName);
    object.insert(QLatin1String("order"), scene->order);
    QJsonArray devices;
    for (const VXDeviceSetting &device : scene->deviceList)
        devices.append(deviceToJson(device));
    object.insert(QLatin1String("deviceList"), devices);
    // Only the lock numbers the scene holds are written; the others are left out of the file.
    for (int number = 1; number <= kSceneFileCount; ++number) {
        if (scene->locks.contains(number))
            object.insert(lockKey(number), scene->locks.value(number));
    }
    return object;
}

// A scene added with an order already in use replaces that scene. sigInsertSceneMap carries the
// copy made before the four locks are added, so its receivers see a scene without locks, while the
// stored scene has locks 1 to 4, all false.
void VXModelManager::addScene(int order, const QString &name)
{
    VXDeviceScene scene;
    scene.sceneName = name;
    scene.order = order;
    scenesMap_.insert(order, scene);
    emit sigInsertSceneMap(order, scene);
    for (int number = 1; number <= kSceneFileCount; ++number)
        scenesMap_[order].locks.insert(number, false);
    emit sigSaveDataToFile();
    emit sigUpdateSceneButton(scenesMap_.size());
}

// The save request and the new button count are sent even when no scene had this order.
void VXModelManager::removeScene(const int &order)
{
    if (scenesMap_.remove(order) > 0)
        emit sigWidgetSceneRemove(order);
    emit sigSaveDataToFile();
    emit sigUpdateSceneButton(scenesMap_.size());
}

// The name is not checked here; callers use isSceneNameUsed first.
void VXModelManager::renameScene(const int &order, const QString &name)
{
    const auto scene = scenesMap_.find(order);
    if (scene != scenesMap_.end())
        scene->sceneName = name;
    emit sigSaveDataToFile();
}

// Only a lock number the scene already has is changed. Unknown scenes and lock numbers are ignored
// silently and nothing is saved.
void VXModelManager::setSceneLock(int order, int lockIndex, bool locked)
{
    const auto scene = scenesMap_.find(order);
    if (scene == scenesMap_.end() || !scene->locks.contains(lockIndex))
        return;
    scene->locks.insert(lockIndex, locked);
    emit sigSaveDataToFile();
}

void VXModelManager::setCurrentScene(int order)
{
    // Not checked against the map: with no scene under this order, the current-scene methods do
    // nothing and areItemsInCurrentScene reports true.
    currentScene_ = order;
    emit sigRefreshItemView();
}

// A key already in the current scene is ignored with no signal and no save. The scene gets a copy
// of each settings-slot record with this key, with its order set to the button. A key held by no
// slot adds nothing, yet the view is still told of a device with an empty product that is offline.
void VXModelManager::addDeviceToScene(const int &btnIndex, const QString &key)
{
    const auto scene = scenesMap_.find(currentScene_);
    if (scene != scenesMap_.end()) {
        if (holdsKey(scene->deviceList, key))
            return;
        QString product;
        QString showSn;
        bool isOnline = false;
        for (const VXDeviceSetting &slot : std::as_const(deviceSettingMap_)) {
            if (slot.serialNumber != key)
                continue;
            VXDeviceSetting copy = slot;
            copy.order = btnIndex;
            scene->deviceList.append(copy);
            product = slot.product;
            showSn = slot.showSn;
            isOnline = slot.isOnline;
        }
        emit sigSceneDeviceAddedForUpdateView(currentScene_, btnIndex, key, product, isOnline, showSn);
        emit sigSceneDeviceListChanged(currentScene_, scene->deviceList);
    }
    emit sigSaveDataToFile();
}

void VXModelManager::addItemToScene(int itemKey, int btnIndex)
{
    // Without an item list model the key is empty, which no slot holds.
    addDeviceToScene(btnIndex, itemListModel_ ? itemListModel_->itemText(itemKey) : QString());
    emit sigRefreshItemView();
}

void VXModelManager::removeSceneDevice(const int &order, const QString &key)
{
    const auto scene = scenesMap_.find(order);
    if (scene != scenesMap_.end()) {
        // Every record with this key is removed, not only the first.
        scene->deviceList.removeIf([&key](const VXDeviceSetting &device) { return device.serialNumber == key; });
        emit sigSceneDeviceListChanged(order, scene->deviceList);
    }
    emit sigSaveDataToFile();
    emit sigRefreshItemView();
}

void VXModelManager::updateSceneDeviceOrder(const int &order, const QList<QString> &keys)
{
    const auto scene = scenesMap_.find(order);
    if (scene != scenesMap_.end()) {
        // Buttons count from 1, and empty keys use up a position: keys "A", "", "B" put A on
        // button 1 and B on button 3. A scene device whose key is not listed keeps its button, and
        // a key given twice ends on its last position.
        int button = 0;
        for (const QString &key : keys) {
            ++button;
            qDebug() << "updateSceneDeviceOrder key:" << key;
            if (key.isEmpty())
                continue;
            for (VXDeviceSetting &device : scene->deviceList) {
                if (device.serialNumber == key)
                    device.order = button;
            }
        }
        emit sigSceneDeviceListChanged(order, scene->deviceList);
    }
    emit sigSaveDataToFile();
}

bool VXModelManager::isDeviceInCurrentScene(const QString &key) const
{
    const auto scene = scenesMap_.constFind(currentScene_);
    return scene != scenesMap_.cend() && holdsKey(scene->deviceList, key);
}

bool VXModelManager::isSceneNameUsed(int order, const QString &name) const
{
    // Compares with each scene's stored order, not its map key. A scene renamed to its own name is
    // therefore not reported as used.
    return std::any_of(scenesMap_.cbegin(), scenesMap_.cend(), [&](const VXDeviceScene &scene) {
        return scene.sceneName == name && scene.order != order;
    });
}

bool VXModelManager::areItemsInCurrentScene() const
{
    const auto scene = scenesMap_.constFind(currentScene_);
    if (scene == scenesMap_.cend() || !itemListModel_)
        return true;
    const QMap<int, QString> &items = itemListModel_->items();
    // An empty item list counts as all items being in the scene.
    return std::all_of(items.cbegin(), items.cend(),
                       [&](const QString &key) { return holdsKey(scene->deviceList, key); });
}
