/*
 * Loads the beauty record from BeautyFilter.json in the config folder, keeps that file up to date,
 * and turns the record into the engine's BeautyParams. A single manager, made on first request,
 * owns the debounced writer. The record's valueChanged both schedules a write and pushes the
 * parameters to the engine. The engine only takes them once it is ready, so bindObsApp pushes
 * again when the front end reports initialisation. Reading and writing walk the record's
 * meta-properties, so the file's keys are its property names. The whitening and slimming variants
 * are chosen by BeautyFilterVM's select values, not by the record's own select fields.
 */
#include "BeautyFilterManager.h"

#include "BeautyFilter.h"
#include "BeautyFilterVM.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "frameworks/qt/tool/Debouncer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QTimer>

#include <memory>

namespace {

// Passed to the Debouncer as the write delay, in milliseconds.
constexpr int kWriteDelayMs = 500;
const char *const kFileName = "BeautyFilter.json";

// The record's stored properties: all but the inherited object name.
template<typename Visit>
void forEachStoredProperty(const QObject &record, Visit visit)
{
    const QMetaObject *meta = record.metaObject();
    // Unlike the record's constructor, this loop starts at 0, so inherited properties are included
    // and objectName has to be dropped by name.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (qstrcmp(property.name(), "objectName") != 0)
            visit(property);
    }
}

// A JSON value as the property's type; invalid when it does not fit.
QVariant storedValue(const QMetaProperty &property, const QJsonValue &value)
{
    // Each type is checked against the JSON kind, so a string in place of a number leaves the
    // current value in place instead of turning it into 0.
    switch (property.metaType().id()) {
    case QMetaType::Bool:
        return value.isBool() ? QVariant(value.toBool()) : QVariant();
    case QMetaType::Double:
        return value.isDouble() ? QVariant(value.toDouble()) : QVariant();
    case QMetaType::Int:
        // JSON has a single number type, and an Int property takes it truncated, so 3.8 is read as
        // 3.
        return value.isDouble() ? QVariant(int(value.toDouble())) : QVariant();
    default:
        // Any other type is handed over as QJsonValue converts it, and the property write decides
        // whether that value fits.
        return value.toVariant();
    }
}

int strength(double value)
{
    // Truncated toward zero: 0.9 is sent as 0.
    return int(value);
}

} // namespace

namespace {

std::unique_ptr<BeautyFilterManager> &managerSlot()
{
    // A function-local static, empty until getInstance fills it. existingInstance reads it without
    // ever creating the manager.
    static std::unique_ptr<BeautyFilterManager> instance;
    return instance;
}

} // namespace

BeautyFilterManager *BeautyFilterManager::getInstance()
{
    std::unique_ptr<BeautyFilterManager> &instance = managerSlot();
    if (!instance)
        instance.reset(new BeautyFilterManager);
    return instance.get();
}

BeautyFilterManager *BeautyFilterManager::existingInstance()
{
    return managerSlot().get();
}

void BeautyFilterManager::flushPendingSave()
{
    m_debouncer->flush();
}

void BeautyFilterManager::resetForTests()
{
    std::unique_ptr<BeautyFilterManager> &instance = managerSlot();
    // Nothing needs dropping when no caller has made the manager.
    if (!instance)
        return;
    // The record has no parent and the manager's destructor does not delete it. It is taken out
    // first and deleted only after the manager, whose pending write may still read it.
    BeautyFilter *record = instance->m_beautyFilter;
    instance.reset();
    delete record;
}

BeautyFilterManager::BeautyFilterManager()
{
    m_beautyFilter = new BeautyFilter;
    m_jsonFilePath = QDir::cleanPath(FileStoreManager::getConfigPath() + QLatin1Char('/') + QLatin1String(kFileName));
    qInfo().noquote() << QStringLiteral("jsonFilePath:%1").arg(m_jsonFilePath);
    // Made before readJson and parented to the manager. It captures this, so it is deleted
    // explicitly in the destructor while the manager is still whole.
    m_debouncer = new Debouncer(kWriteDelayMs, [this] { writeJson(); }, this);
    // Loading happens before the valueChanged connection below, so the setter calls it makes
    // neither schedule a write nor reach the engine.
    readJson();
    connect(m_beautyFilter, &BeautyFilter::valueChanged, this, [this] {
        m_debouncer->trigger();
        applyToEngine();
    });
    // The first announcement waits for the event loop: its push reaches the
    // view model, whose construction may be what is making this manager.
    QTimer::singleShot(0, this, [this] { emit m_beautyFilter->valueChanged(); });
}

BeautyFilterManager::~BeautyFilterManager()
{
    // A manager that tests drop writes what is pending, while the path and
    // the record exist; the program's is written by its quit.
    delete m_debouncer;
    m_debouncer = nullptr;
}

void BeautyFilterManager::setBeautyFilter(BeautyFilter *filter)
{
    // Announces only when the pointer actually changes.
    if (m_beautyFilter == filter)
        return;
    m_beautyFilter = filter;
    emit beautyFilterChanged();
}

void BeautyFilterManager::readJson()
{
    QFile file(m_jsonFilePath);
    // A missing or unreadable file leaves every default in place, and the first later change
    // writes the file through the debouncer.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Coundn't open json file." << m_jsonFilePath;
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject()) {
            qWarning().noquote() << "doc is not a json file." << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
        } else {
            const QJsonObject object = document.object();
            forEachStoredProperty(*m_beautyFilter, [&](const QMetaProperty &property) {
                // A key that is absent from the file keeps the record's current value. A key that
                // matches no property is ignored.
                const auto found = object.constFind(QLatin1String(property.name()));
                if (found == object.constEnd())
                    return;
                const QVariant value = storedValue(property, *found);
                if (value.isValid())
                    property.write(m_beautyFilter, value);
            });
        }
    }
    qInfo() << "read json finish.";
}

void BeautyFilterManager::writeJson()
{
    // A damaged file is kept aside as "BeautyFilter.json.bad" before it is
    // replaced.
    if (!FileStoreManager::setAsideUnreadableJsonFile(m_jsonFilePath)) {
        qWarning().noquote() << "Coundn't open json file." << m_jsonFilePath;
        return;
    }
    qInfo() << "write to json file.";
    QJsonObject object;
    forEachStoredProperty(*m_beautyFilter, [&](const QMetaProperty &property) {
        // Every stored property is written each time, so a file saved before a property existed
        // gains that key on the next save.
        object.insert(QLatin1String(property.name()), QJsonValue::fromVariant(property.read(m_beautyFilter)));
    });
    if (!FileStoreManager::writeJsonDocumentToFile(m_jsonFilePath, QJsonDocument(object)))
        qWarning().noquote() << "Coundn't open json file." << m_jsonFilePath;
}

// Each level is truncated to a whole number. An effect is enabled only when its group switch is on
// and that number is above zero. For example, with beautyEnabled true and smooth at 0.9,
// smoothValue is 0 and smoothEnable is false.
BeautyParams BeautyFilterManager::buildBeautyParams(const BeautyFilter &filter, bool beautyEnabled,
                                                    bool delicateFeaturesEnabled, int whitenSelect,
                                                    int slimFaceSelect)
{
    BeautyParams params;
    params.smoothValue = strength(filter.beautySmooth());
    params.smoothEnable = beautyEnabled && params.smoothValue > 0;

    switch (whitenSelect) {
    case 1:
        params.whitenType = 1;
        params.whitenValue = strength(filter.beautyWhitenFair());
        break;
    case 2:
        params.whitenType = 2;
        params.whitenValue = strength(filter.beautyWhitenRosy());
        break;
    case 3:
        params.whitenType = 3;
        params.whitenValue = strength(filter.beautyWhitenRuddy());
        break;
    // Any whitening select other than 1, 2 or 3, including negative values, falls back to Natural
    // as type 0.
    default:
        params.whitenType = 0;
        params.whitenValue = strength(filter.beautyWhitenNatural());
        break;
    }
    params.whitenEnable = beautyEnabled && params.whitenValue > 0;

    params.sharpenValue = strength(filter.beautySharpen());
    params.sharpenEnable = beautyEnabled && params.sharpenValue > 0;
    params.clarityValue = strength(filter.beautyClarity());
    params.clarityEnable = beautyEnabled && params.clarityValue > 0;

    switch (slimFaceSelect) {
    case 1:
        params.slimFaceType = 1;
        params.slimFaceValue = strength(filter.delicateFeaturesFaceFaceslimmingGoddess());
        break;
    case 2:
        params.slimFaceType = 2;
        params.slimFaceValue = strength(filter.delicateFeaturesFaceFaceslimmingMalegod());
        break;
    // For slimming, 1 picks Goddess, 2 picks Malegod and any other value picks Faceslimming as
    // type 0. This order differs from the order in which the properties are declared.
    default:
        params.slimFaceType = 0;
        params.slimFaceValue = strength(filter.delicateFeaturesFaceFaceslimmingFaceslimming());
        break;
    }
    params.slimFaceEnable = delicateFeaturesEnabled && params.slimFaceValue > 0;

    params.bigEyeValue = strength(filter.delicateFeaturesEyelidSize());
    params.bigEyeEnable = delicateFeaturesEnabled && params.bigEyeValue > 0;
    return params;
}

void BeautyFilterManager::applyToEngine()
{
    VXOBSManager *engine = VXOBSManager::getInstance();
    // Changes made before the engine is ready are skipped here and caught up by the obsInitialized
    // handler set in bindObsApp.
    if (!engine->isReady())
        return;
    // Only the levels come from the record; the group switches and the variant selects are read
    // from the view model.
    const BeautyFilterVM *viewModel = BeautyFilterVM::getInstance();
    engine->setBeautyParams(buildBeautyParams(*m_beautyFilter, viewModel->beautyEnabled(),
                                              viewModel->delicateFeaturesEnabled(),
                                              int(viewModel->beautyWhitenSelect()),
                                              int(viewModel->delicateFeaturesFaceFaceslimmingSelect())));
}

void BeautyFilterManager::bindObsApp()
{
    VXOBSApp *app = obsApp();
    // Without the front end the manager still stores changes, but the engine is never given the
    // filter or its parameters.
    if (!app) {
        qWarning() << "BeautyFilterManager::bindObsApp: no media engine front end in \"VXOBSAppPtr\"";
        return;
    }
    connect(app, &VXOBSApp::obsInitialized, this, [this] {
        // addBeautyFilter runs before applyToEngine, so the complete current parameters follow the
        // filter's creation.
        VXOBSManager::getInstance()->addBeautyFilter();
        applyToEngine();
    });
}
