// The AV side's camera record: its self-wiring, value copies and input
// parameters, against the real UI-to-AV converter and signal bus.

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "support/LogCapture.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using tavro::test::LogCapture;

namespace {

// A pan-tilt rectangle, in the order the setters take it; every case keeps its values between 0
// and 1.
struct Rect
{
    float x;
    float y;
    float w;
    float h;
};

// The four values are set through four separate setters, so each one can signal on its own.
void setRect(AvDeviceInfo &info, const Rect &rect)
{
    info.setPtzX(rect.x);
    info.setPtzY(rect.y);
    info.setPtzW(rect.w);
    info.setPtzH(rect.h);
}

TEST(AvDeviceInfo, TheNetworkFlagFollowsBit31OfTheCameraIndex)
{
    AvDeviceInfo info;
    // The spy counts only real flips of the network flag, not every index write.
    QSignalSpy flag(&info, &AvDeviceInfo::isNetDeviceChanged);
    // 0x80000003 has bit 31 set, so the camera counts as a network device.
    info.setCameraIndex(0x80000003u);
    EXPECT_TRUE(info.getIsNetDevice());
    // 0x80000004 also has bit 31 set, so the flag stays true and nothing is signalled. The plain
    // index 4 then clears the flag, which gives exactly two signals: true, then false.
    info.setCameraIndex(0x80000004u);
    info.setCameraIndex(4);
    EXPECT_FALSE(info.getIsNetDevice());
    ASSERT_EQ(flag.size(), 2);
    EXPECT_EQ(flag.at(0).at(0).toBool(), true);
    EXPECT_EQ(flag.at(1).at(0).toBool(), false);
}

TEST(AvDeviceInfo, SoftZoomResizesThePanTiltRectangleAboutItsCentre)
{
    struct Case
    {
        const char *what;
        Rect before;
        float zoom;
        Rect after;
        bool enabled;
    };
    // The new size is 1/zoom whatever the old size was, and it stays centred on the old centre.
    // For zoom 2 on the full rectangle, the size becomes 0.5 and x = 0.5 - 0.25 = 0.25. For zoom 4
    // near the edge, the size is 0.25 and x would be 0.95 - 0.125 = 0.825, so it is pulled back to
    // 1 - 0.25 = 0.75, while y = 0.5 - 0.125 = 0.375.
    const Case cases[] = {
        {"double", {0, 0, 1, 1}, 2.0f, {0.25f, 0.25f, 0.5f, 0.5f}, true},
        {"back to none", {0.25f, 0.25f, 0.5f, 0.5f}, 1.0f, {0, 0, 1, 1}, false},
        {"below one is none", {0, 0, 1, 1}, 0.5f, {0, 0, 1, 1}, false},
        // Centre 0.95: the quarter-size rectangle stops at the right edge.
        {"near the edge", {0.9f, 0.45f, 0.1f, 0.1f}, 4.0f, {0.75f, 0.375f, 0.25f, 0.25f}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AvDeviceInfo info;
        setRect(info, c.before);
        if (c.zoom == 1.0f)
            info.setSoftZoom(2.0f); // so that 1.0 is a change
        QSignalSpy update(&info, &AvDeviceInfo::update);
        info.setSoftZoom(c.zoom);
        EXPECT_FLOAT_EQ(info.getPtzX(), c.after.x);
        EXPECT_FLOAT_EQ(info.getPtzY(), c.after.y);
        EXPECT_FLOAT_EQ(info.getPtzW(), c.after.w);
        EXPECT_FLOAT_EQ(info.getPtzH(), c.after.h);
        EXPECT_EQ(info.getVirtualPtzEnabled(), c.enabled);
        // One update per changed rectangle value and one at the end.
        const int changedValues = int(c.before.x != c.after.x) + int(c.before.y != c.after.y)
                                  + int(c.before.w != c.after.w) + int(c.before.h != c.after.h);
        // Zoom 0.5 changes no value but still gives the final update, so the count is one. The
        // other cases change all four values, so the count is five.
        EXPECT_EQ(update.size(), c.zoom == 1.0f ? 5 : changedValues + 1);
    }
}

TEST(AvDeviceInfo, AssignmentTakesTheValuePropertiesOnlyAndCopiesAreNotWired)
{
    const std::set<std::string> valueProperties = {
        "deviceKey",  "resolution", "fps",        "bitrate",    "ristBufferMs",      "rotation", "vFlip", "hFlip",
        "softZoom",   "lensSelect", "areaClip",   "areaClipLT", "areaClipLB",        "areaClipRT", "areaClipRB",
        "userVisible", "virtualPtzEnabled", "ptzX", "ptzY", "ptzW", "ptzH", "cameraDirection"};
    // The set collapses duplicate names, so this count catches a repeated or dropped entry.
    ASSERT_EQ(valueProperties.size(), 22u);

    // Every property of the source and of the target set apart from its
    // default and from each other.
    AvDeviceInfo source;
    AvDeviceInfo target;
    const QMetaObject &meta = AvDeviceInfo::staticMetaObject;
    // The loops below cover exactly the class's own 37 properties. A new property makes this fail
    // until the test decides whether assignment copies it.
    ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), 37);
    // Seed 1 fills the source and seed 2 fills the target, so the two differ for every listed
    // type. Any other type gives an invalid QVariant, which the write below has to accept.
    const auto valueFor = [](const QMetaProperty &property, int seed) -> QVariant {
        switch (property.metaType().id()) {
        case QMetaType::UInt:
            return uint(10 + seed);
        case QMetaType::Int:
            return 20 + seed;
        case QMetaType::Float:
            return 1.5f + float(seed);
        case QMetaType::Double:
            return 2.5 + seed;
        case QMetaType::QString:
            return QStringLiteral("key%1").arg(seed);
        case QMetaType::QSize:
            return QSize(100 * seed, 50 * seed);
        case QMetaType::QPointF:
            return QPointF(0.1 * seed, 0.2 * seed);
        default:
            return {};
        }
    };
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        SCOPED_TRACE(property.name());
        // Booleans: the source's turned from its default, the target's not.
        if (property.metaType().id() == QMetaType::Bool) {
            // A boolean has only two values, so flipping the source's while leaving the target's
            // alone still makes them differ.
            ASSERT_TRUE(property.write(&source, !property.read(&source).toBool()));
            continue;
        }
        ASSERT_TRUE(property.write(&source, valueFor(property, 1)));
        ASSERT_TRUE(property.write(&target, valueFor(property, 2)));
    }
    // A snapshot of the target before assignment, for the properties that assignment must leave
    // untouched.
    QVariantMap before;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        before.insert(meta.property(i).name(), meta.property(i).read(&target));

    // Only the 22 value properties may take the source's values. Every other property must keep
    // the target's own value.
    target = source;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        SCOPED_TRACE(property.name());
        const QVariant expected =
            valueProperties.count(property.name()) ? property.read(&source) : before.value(property.name());
        EXPECT_EQ(property.read(&target), expected);
    }

    // A copy carries the values but does not react to its own changes.
    AvDeviceInfo copy(source);
    EXPECT_EQ(copy.getDeviceKey(), source.getDeviceKey());
    EXPECT_EQ(copy.getCameraIndex(), 0u);
    QSignalSpy update(&copy, &AvDeviceInfo::update);
    const float ptzW = copy.getPtzW();
    copy.setSoftZoom(8.0f);
    copy.setCameraIndex(0x80000001u);
    EXPECT_EQ(update.size(), 0);
    EXPECT_EQ(copy.getPtzW(), ptzW);
    EXPECT_FALSE(copy.getIsNetDevice());

    // The same value twice signals once; a NaN is always a change.
    QSignalSpy fps(&copy, &AvDeviceInfo::fpsChanged);
    copy.setFps(25.0f);
    copy.setFps(25.0f);
    copy.setFps(std::nanf(""));
    copy.setFps(std::nanf(""));
    EXPECT_EQ(fps.size(), 3);
}

TEST(AvDeviceInfo, InputParametersReachTheConverterAndTurnOnlyWhereSupported)
{
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    QSignalSpy fpsChanged(bus, &VXGlobalSignalSlot::sigDeviceCaptureFpsChanged);
    QSignalSpy inputsChanged(bus, &VXGlobalSignalSlot::avInputParamsChanged);

    // Index 0 names no camera: the converter refuses it.
    {
        // With index 0, setting a resolution reaches the converter, which logs exactly one
        // critical line and stores no parameters.
        LogCapture log;
        AvDeviceInfo unplaced;
        unplaced.setResolution(QSize(1280, 720));
        EXPECT_EQ(log.count(QtCriticalMsg, "Invalid camIndex:"), 1);
        EXPECT_FALSE(converter->hasInputParams(0));
    }

    AvDeviceInfo info;
    info.setCameraIndex(7);
    info.setDeviceKey(QStringLiteral("252_12943_SN"));
    // A direction set before any resolution must produce no input-parameter change for index 7.
    info.setCameraDirection(1); // no resolution yet: nothing to turn
    EXPECT_EQ(inputsChanged.size(), 0);
    EXPECT_FALSE(converter->hasInputParams(7));
    info.setResolution(QSize(1920, 1080));
    // The converter keeps whole numbers by dropping the fraction: 29.97 becomes 29 and 4500.9
    // becomes 4500.
    info.setFps(29.97f);
    info.setBitrate(4500.9f);
    EXPECT_EQ(converter->getInputFps(7), 29);
    EXPECT_EQ(converter->getInputBitrate(7), 4500);
    // Of the writes so far, only the fps change is expected to signal the capture fps, once, and
    // it carries the device key rather than the index.
    ASSERT_EQ(fpsChanged.size(), 1);
    EXPECT_EQ(fpsChanged.at(0).at(0).toString(), QStringLiteral("252_12943_SN"));

    // The portrait direction turns a landscape size only for a type with the
    // direction setting; a key without a decimal type has none.
    struct Case
    {
        const char *deviceKey;
        QSize expected;
    };
    // With direction 1, key 252 turns 1920x1080 into 1080x1920, while 192 keeps it. The leading x
    // stops the type part from reading as a decimal number, so that key does not turn either.
    const Case cases[] = {
        {"252_12943_SN", QSize(1080, 1920)},
        {"192_12943_SN", QSize(1920, 1080)},
        {"x252_12943_SN", QSize(1920, 1080)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deviceKey);
        // Only the key changes between cases; toInputParams derives the size again from the stored
        // resolution and direction.
        info.setDeviceKey(QString::fromLatin1(c.deviceKey));
        const AvInputParams params = info.toInputParams();
        EXPECT_EQ(QSize(params.width, params.height), c.expected);
    }
    info.setDeviceKey(QStringLiteral("252_12943_SN"));
    // Setting the direction off and then on again leaves two input-parameter changes on the bus,
    // the last one for index 7, and the converter holds the turned size.
    info.setCameraDirection(0);
    info.setCameraDirection(1);
    EXPECT_EQ(converter->getInputResolution(7), (std::pair<int, int>{1080, 1920}));
    EXPECT_EQ(inputsChanged.size(), 2);
    EXPECT_EQ(inputsChanged.at(1).at(0).toUInt(), 7u);
}

} // namespace
