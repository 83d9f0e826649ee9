// The model manager's scenes with their files, and the item list models.

#include "ModelManagerSupport.h"

#include "app/code/model/VXItemListModel.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <tuple>

using namespace model_test;

namespace {

QString sceneFile(int n)
{
    // Scene number n is stored in scene_n.json in the configuration folder.
    return QStringLiteral("scene_%1.json").arg(n);
}

QList<int> buttonsOf(const QList<VXDeviceSetting> &records)
{
    // The `order` of each record is the button that device sits on.
    QList<int> buttons;
    for (const VXDeviceSetting &record : records)
        buttons.append(record.order);
    return buttons;
}

} // namespace

TEST_F(ModelManagerTest, ScenesLoadWithTheirLocksAndFollowTheCamerasFoundAtStart)
{
    // Plugged before startUsb so that the first pass finds it.
    bus().plugCamera("1-1", kOrbi, "AB12");
    startUsb();
    const QString ab12 = key(kOrbi, "AB12");
    const QString gone = key(kOrbi, "GONE");
    // The device list holds the plugged camera on button 3, an unknown serial on button 9, and a
    // bare number that is not an object.
    writeConfig(sceneFile(1), QJsonObject{
        {"sceneName", "Desk"},
        {"order", 1},
        {"lock_1", true},
        {"lock_3", true},
        {"lock_4", true},
        {"deviceList", QJsonArray{QJsonObject{{"order", 3}, {"lock", 1}, {"index", "5"}, {"serialNumber", ab12},
                                              {"vendorId", kVendor}, {"productId", kOrbi}, {"showSn", "SN1"},
                                              {"product", "stored name"}, {"version", "1.2.3/4.5.6/7.8.9"}},
                                  QJsonObject{{"order", 9}, {"index", "5"}, {"serialNumber", gone},
                                              {"realProductId", 199}},
                                  5}},
    });
    writeConfig(sceneFile(2), QJsonObject{{"sceneName", "Two"}, {"order", 7}});
    // Valid JSON but not an object.
    writeConfig(sceneFile(3), QByteArray("[1, 2]"));
    // Not parseable at all; like file 3, it yields no scene.
    writeConfig(sceneFile(4), QByteArray("{"));

    // The manager is created on first use and loads the files here. Its signals are still
    // recorded, because the recorder exists since the fixture was built.
    VXModelManager &m = model();

    const QMap<int, VXDeviceScene> scenes = m.getScenesMap();
    ASSERT_EQ(scenes.keys(), (QList<int>{1, 2}));
    EXPECT_EQ(scenes.value(2).order, 7) << "kept, though the scene is known by its file";
    const VXDeviceScene desk = scenes.value(1);
    EXPECT_EQ(desk.sceneName, "Desk");
    // Only button 3 holds a device, so only its lock counts.
    EXPECT_EQ(desk.locks, (QMap<int, bool>{{1, false}, {2, false}, {3, true}, {4, false}}));
    ASSERT_EQ(desk.deviceList.size(), 3);

    const VXDeviceSetting found = desk.deviceList.at(0);
    const VXUsbDevice usb = UsbDeviceManager::getInstance()->getVxUsbDevices().value(0);
    EXPECT_EQ(found.serialNumber, ab12);
    // The stored index "5" is ignored for a camera that is online; the USB layer's index is used
    // instead.
    EXPECT_EQ(found.index, int(usb.index)) << "taken from the camera found";
    EXPECT_EQ(found.product, QString::fromStdString(usb.product));
    EXPECT_TRUE(found.isOnline);
    EXPECT_EQ(found.lock, 1);
    EXPECT_EQ(found.showSn, "SN1");
    EXPECT_EQ(found.version, "1.2.3/4.5.6/7.8.9");
    // The type follows the product id of the camera found, kOrbi (192).
    EXPECT_EQ(found.type, 192u);

    const VXDeviceSetting missing = desk.deviceList.at(1);
    EXPECT_EQ(missing.index, 0) << "a stored index is text and reads as 0";
    EXPECT_FALSE(missing.isOnline);
    // The camera was not found, so its type comes from realProductId (199). The manager also
    // answers 199 when asked for that key's type.
    EXPECT_EQ(missing.type, 199u);
    EXPECT_EQ(missing.status, QString());
    EXPECT_EQ(missing.showSn, QString());
    EXPECT_EQ(m.getDeviceType(gone), DeviceType(199));

    const VXDeviceSetting notAnObject = desk.deviceList.at(2);
    EXPECT_EQ(notAnObject.serialNumber, QString());
    EXPECT_FALSE(notAnObject.isOnline);

    // One status is emitted per entry in file order. The non-object entry is reported with an
    // empty key and offline.
    EXPECT_EQ(emitted.of("sigUpdateStatus"), (QList<QVariantList>{{ab12, true}, {gone, false}, {QString(), false}}));
    const QList<QVariantList> listed = emitted.of("sigSceneDeviceListChanged");
    // One list change is emitted per loaded scene, in scene order.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).value(0).toInt(), 1);
    EXPECT_EQ(listed.at(1).value(0).toInt(), 2);

    // Any change rewrites all four files; the two that could not be read are
    // kept aside first.
    m.renameScene(1, "Desk 2");
    EXPECT_EQ(readConfigBytes(sceneFile(3) + ".bad"), "[1, 2]");
    EXPECT_EQ(readConfigBytes(sceneFile(4) + ".bad"), "{");
    EXPECT_EQ(readConfig(sceneFile(3)), QJsonObject());
    EXPECT_EQ(readConfig(sceneFile(4)), QJsonObject());
    const QJsonObject saved = readConfig(sceneFile(1));
    EXPECT_EQ(saved.value("sceneName"), QJsonValue("Desk 2"));
    // The file holds exactly what sceneToJson produces for the scene.
    EXPECT_EQ(saved, m.sceneToJson(1));
    // The live USB index is written as text, which is why reloading reads it back as 0.
    EXPECT_EQ(saved.value("deviceList").toArray().at(0).toObject().value("index"),
              QJsonValue(QString::number(usb.index)));
    EXPECT_EQ(saved.value("lock_3"), QJsonValue(true));
    EXPECT_EQ(saved.value("lock_1"), QJsonValue(false));

    // What was written loads back, the index again as 0.
    m.reloadScenes();
    const VXDeviceScene reloaded = m.getScenesMap().value(1);
    EXPECT_EQ(reloaded.sceneName, "Desk 2");
    // Locks survive the round trip unchanged.
    EXPECT_EQ(reloaded.locks, desk.locks);
    EXPECT_EQ(keysOf(reloaded.deviceList), keysOf(desk.deviceList));
    const VXDeviceSetting back = reloaded.deviceList.at(0);
    EXPECT_EQ(std::tuple(back.order, back.lock, back.showSn, back.version, back.product, back.index),
              std::tuple(3, 1, found.showSn, found.version, found.product, 0));
}

TEST_F(ModelManagerTest, ScenesAreAddedReplacedLockedAndRemovedWithTheirFilesRewritten)
{
    VXModelManager &m = model();
    // Drops the signals of the construction.
    emitted.clear();

    // The inserted signal carries a scene with no locks, while the stored scene gets four.
    m.addScene(7, "Seven");
    EXPECT_TRUE(m.getScenesMap().contains(7));
    const QList<QVariantList> inserted = emitted.of("sigInsertSceneMap");
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_TRUE(inserted.first().value(1).value<VXDeviceScene>().locks.isEmpty());
    EXPECT_EQ(m.getScenesMap().value(7).locks.size(), 4);
    EXPECT_EQ(emitted.of("sigUpdateSceneButton"), (QList<QVariantList>{{1}}));
    // No scene numbered 1 to 4 exists, so those files read as empty, and scene 7 gets no file at
    // all.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(readConfig(sceneFile(n)), QJsonObject()) << n;
    EXPECT_FALSE(configExists(sceneFile(7)));

    m.addScene(2, "Two");
    for (int lock = 1; lock <= 4; ++lock)
        m.setSceneLock(2, lock, true);
    // The file is removed so that any write can be detected. Lock 5 is out of range and causes
    // none.
    QFile::remove(configFile(sceneFile(2)));
    m.setSceneLock(2, 5, true);
    EXPECT_FALSE(configExists(sceneFile(2))) << "no lock 5, nothing written";
    // A valid lock change rewrites the file with every lock.
    m.setSceneLock(2, 2, false);
    const QJsonObject two = readConfig(sceneFile(2));
    EXPECT_EQ(two.value("sceneName"), QJsonValue("Two"));
    EXPECT_EQ(two.value("lock_1"), QJsonValue(true));
    EXPECT_EQ(two.value("lock_2"), QJsonValue(false));
    EXPECT_EQ(two.value("lock_4"), QJsonValue(true));
    EXPECT_FALSE(two.contains("lock_5"));
    // The name is used by another scene; checking against scene 2 itself excludes its own name.
    EXPECT_TRUE(m.isSceneNameUsed(3, "Two"));
    EXPECT_FALSE(m.isSceneNameUsed(2, "Two")) << "its own name";

    emitted.clear();
    m.removeScene(9);
    m.renameScene(9, "Nine");
    // Even for an unknown scene, removing emits a save and a button update, and renaming emits a
    // save.
    EXPECT_EQ(emitted.names(), (QList<QByteArray>{"sigSaveDataToFile", "sigUpdateSceneButton", "sigSaveDataToFile"}));
    m.removeScene(7);
    EXPECT_EQ(emitted.of("sigWidgetSceneRemove"), (QList<QVariantList>{{7}}));
    EXPECT_EQ(m.getScenesMap().keys(), (QList<int>{2}));
    EXPECT_EQ(emitted.of("sigUpdateSceneButton").last(), (QVariantList{1}));
}

TEST_F(ModelManagerTest, OnlySlottedCamerasJoinTheCurrentSceneOnce)
{
    startWithTwoCameras();
    VXModelManager &m = model();
    const QString unslotted = key(kOrbi, "K9");
    m.addScene(1, "One");
    emitted.clear();

    // Button 2 of the current scene 1. The view signal carries scene, button, key, product, online
    // state and the default showSn.
    m.addDeviceToScene(2, k1);
    const QString product = slotRecord(k1).product;
    ASSERT_FALSE(product.isEmpty());
    EXPECT_EQ(emitted.of("sigSceneDeviceAddedForUpdateView"),
              (QList<QVariantList>{{1, 2, k1, product, true, QStringLiteral("000000000000")}}));
    EXPECT_EQ(keysOf(m.getScenesMap().value(1).deviceList), QStringList{k1});
    EXPECT_TRUE(m.isDeviceInCurrentScene(k1));

    // Already there: nothing is announced or written.
    QFile::remove(configFile(sceneFile(1)));
    emitted.clear();
    m.addDeviceToScene(3, k1);
    EXPECT_TRUE(emitted.names().isEmpty());
    EXPECT_FALSE(configExists(sceneFile(1)));

    // Without a slot: announced as offline and empty, the list unchanged.
    m.addDeviceToScene(3, unslotted);
    EXPECT_EQ(emitted.of("sigSceneDeviceAddedForUpdateView"),
              (QList<QVariantList>{{1, 3, unslotted, QString(), false, QString()}}));
    const QList<QVariantList> listed = emitted.of("sigSceneDeviceListChanged");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(keysOf(listed.first().value(1).value<QList<VXDeviceSetting>>()), QStringList{k1});
    EXPECT_TRUE(configExists(sceneFile(1)));

    m.addDeviceToScene(4, k2);
    // The position in the list gives the button, and empty entries are skipped: k2 goes to button
    // 1 and k1 to button 3. The records keep their k1, k2 order.
    m.updateSceneDeviceOrder(1, {k2, QString(), k1});
    EXPECT_EQ(keysOf(m.getScenesMap().value(1).deviceList), (QStringList{k1, k2}));
    EXPECT_EQ(buttonsOf(m.getScenesMap().value(1).deviceList), (QList<int>{3, 1}));
    const QJsonArray saved = readConfig(sceneFile(1)).value("deviceList").toArray();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.at(0).toObject().value("order").toInt(), 3);

    m.removeSceneDevice(1, k1);
    EXPECT_EQ(keysOf(m.getScenesMap().value(1).deviceList), QStringList{k2});
    EXPECT_FALSE(m.isDeviceInCurrentScene(k1));
    m.setCurrentScene(3);
    // The current scene number can name a scene that does not exist.
    EXPECT_FALSE(m.isDeviceInCurrentScene(k2)) << "scene 3 does not exist";

    // A new scene under a used number starts without devices.
    m.addScene(1, "One again");
    // Adding under a used number replaces the scene rather than merging into it.
    EXPECT_TRUE(m.getScenesMap().value(1).deviceList.isEmpty());
}

// --- item lists

TEST_F(ModelManagerTest, ItemListsNumberTheirTextsAndTellAFirstFillingFromAReplacement)
{
    VXItemListModel plain;
    VXItemListSceneModel forScenes;
    // Both classes run the same checks.
    for (VXItemListModel *list : {&plain, static_cast<VXItemListModel *>(&forScenes)}) {
        SCOPED_TRACE(list->metaObject()->className());
        QSignalSpy init(list, &VXItemListModel::sigModelInit);
        QSignalSpy updated(list, &VXItemListModel::sigModelUpdated);

        list->setItem(7, "Z");
        EXPECT_EQ(list->items(), (QMap<int, QString>{{7, "Z"}}));
        EXPECT_EQ(init.size() + updated.size(), 0) << "setItem is silent";

        // Texts are numbered from 1, replacing whatever was held.
        list->setItemList({"A", "B", "C"});
        EXPECT_EQ(list->items(), (QMap<int, QString>{{1, "A"}, {2, "B"}, {3, "C"}}));
        list->setItemList({"X"});
        EXPECT_EQ(list->itemText(1), "X");
        EXPECT_EQ(list->itemText(2), QString());
        // Item 0 is never used.
        EXPECT_EQ(list->itemText(0), QString());
        EXPECT_EQ(list->items().size(), 1) << "lookups add nothing";
        list->setItemList({});
        EXPECT_TRUE(list->items().isEmpty());
        list->setItemList({});
        list->setItemList({"Y"});

        // A model holding items counts as filled, even when set item by item.
        EXPECT_EQ(updated.size(), 3);
        // The list of A, B, C, the list of X and the first empty list each find items already held
        // (Z from setItem first), giving three updates. The second empty list and the list of Y
        // find none, giving two inits.
        EXPECT_EQ(init.size(), 2);
    }
}

TEST_F(ModelManagerTest, ItemsCountAsEmptyWithoutScenesAndJoinTheCurrentSceneByNumber)
{
    startWithTwoCameras();
    VXModelManager &m = model();
    VXItemListModel *items = m.getItemListModel();
    ASSERT_NE(items, nullptr);

    items->setItemList({k1});
    // Without any scene the items count as empty, even though item 1 has text.
    EXPECT_TRUE(items->isAllItemsEmpty()) << "no scene yet";
    EXPECT_TRUE(m.areItemsInCurrentScene());

    m.addScene(1, "One");
    EXPECT_FALSE(items->isAllItemsEmpty());
    EXPECT_FALSE(m.areItemsInCurrentScene());
    emitted.clear();
    // Item 1 (text k1) goes to button 2 of the current scene, and the item view is refreshed once.
    m.addItemToScene(1, 2);
    EXPECT_EQ(emitted.of("sigRefreshItemView").size(), 1);
    EXPECT_EQ(keysOf(m.getScenesMap().value(1).deviceList), QStringList{k1});
    EXPECT_EQ(buttonsOf(m.getScenesMap().value(1).deviceList), QList<int>{2});
    EXPECT_TRUE(m.areItemsInCurrentScene());

    items->setItemList({k1, k2});
    // k2 is not in the scene, so the items no longer all belong to it.
    EXPECT_FALSE(m.areItemsInCurrentScene());
    items->setItemList({QString(), QString()});
    // Empty texts count as empty items.
    EXPECT_TRUE(items->isAllItemsEmpty());
    items->setItemList({});
    EXPECT_TRUE(items->isAllItemsEmpty());
}
