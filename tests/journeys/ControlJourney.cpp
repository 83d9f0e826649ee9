// Control: what the user moves on the options reaches the camera: the
// brightness slider its V4L2 control, a joystick arrow a motor move over
// HID, a preset the motors' positions.

#include "JourneyHarness.h"

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cstring>

using namespace tavro::journey;
using tavro::test::FakeHidCommand;

namespace {


// The motor commands of a head, module bits without the target type.
std::vector<FakeHidCommand> commandsOf(const SimulatedUsb::Camera &camera, const VXHidCmdV2Head &head)
{
    std::vector<FakeHidCommand> found;
    for (const FakeHidCommand &command : camera.hid->commands()) {
        if (command.head.size() == 4 && (command.head[1] & 0x1F) == head.module && command.head[2] == head.sub
            && command.head[3] == head.id)
            found.push_back(command);
    }
    return found;
}

float floatAt(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    float value = 0;
    if (bytes.size() >= offset + sizeof value)
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace

TEST(Journeys, Control)
{
    if (!inProgram()) {
        expectPassed(runProgramSide());
        return;
    }
    const int result = runProgram([](Driver &d) {
        generatedCaptures();
        SimulatedUsb &usb = SimulatedUsb::instance();
        const SimulatedUsb::Camera camera = usb.plugCamera(kPtzCamera, "PTZ0002");
        ASSERT_TRUE(waitForControlledCamera(d, camera.key));

        // Room for the whole options column, as a user would make it.
        d.window()->resize(1440, 1060);
        d.run(300);

        // Brightness: the node's control follows the slider.
        d.click(d.waitForItem(QStringLiteral("tab_device_opt_main_item_effects")));
        const QString slider = QStringLiteral("_slider_Brightness_slider");
        QQuickItem *brightness = d.waitForItem(slider);
        ASSERT_TRUE(brightness);
        const int before = usb.v4l2().control(camera.videoNode, V4L2_CID_BRIGHTNESS).value;
        d.drag(brightness, QPointF(brightness->width() * 0.5, brightness->height() / 2),
               QPointF(brightness->width() * 0.8, brightness->height() / 2));
        const auto shown = [&] { return qRound(d.propertyOf(slider, "value").toDouble()); };
        EXPECT_TRUE(d.waitUntil([&] {
            const int value = usb.v4l2().control(camera.videoNode, V4L2_CID_BRIGHTNESS).value;
            return value != before && value == shown();
        })) << "control " << usb.v4l2().control(camera.videoNode, V4L2_CID_BRIGHTNESS).value << ", slider "
            << shown() << ", before " << before;

        // A joystick arrow: one step of the pan motor, to the right.
        d.click(d.waitForItem(QStringLiteral("tab_device_opt_main_item_view")));
        QQuickItem *ring = d.waitForItem(QStringLiteral("joystick_cloud_control_ring"));
        ASSERT_TRUE(ring);
        camera.hid->clearRecords();
        d.click(ring, QPointF(ring->width() - 22, ring->height() / 2));
        std::vector<FakeHidCommand> moves;
        EXPECT_TRUE(d.waitUntil([&] {
            moves = commandsOf(camera, VXHidCmdHelper::CMD_SET_MOTOR_RELATIVE_POS_VAL);
            return !moves.empty();
        })) << "no motor move";
        if (!moves.empty()) {
            ASSERT_EQ(moves.front().payload.size(), 5u);
            EXPECT_EQ(moves.front().payload[0], 1) << "not the pan motor";
            EXPECT_LT(floatAt(moves.front().payload, 1), 0.0f) << "not to the right";
        }

        // A preset: saved where the camera stands, then picked, it sends the
        // motors their positions.
        d.click(d.waitForItem(QStringLiteral("group_preset_pos_add")));
        QQuickItem *preset = nullptr;
        ASSERT_TRUE(d.waitUntil([&] {
            for (QQuickItem *item : d.findAll(QStringLiteral("group_preset_pos_option_"))) {
                if (item->objectName().count(QLatin1Char('_')) == 4 && item->isVisible())
                    preset = item;
            }
            return preset != nullptr;
        })) << "no preset saved";
        // Its picture arrives a moment later and the list makes its entries
        // anew then: click the entry by name, as it stands after that.
        const QString presetName = preset->objectName();
        d.run(500);
        camera.hid->clearRecords();
        d.click(d.waitForItem(presetName));
        std::vector<FakeHidCommand> positions;
        EXPECT_TRUE(d.waitUntil([&] {
            positions = commandsOf(camera, VXHidCmdHelper::CMD_SET_MOTOR_POS_VAL);
            return positions.size() >= 2;
        })) << "no preset move";
        QSet<int> motors;
        for (const FakeHidCommand &command : positions) {
            if (!command.payload.empty())
                motors.insert(command.payload[0]);
        }
        EXPECT_TRUE(motors.contains(1) && motors.contains(2)) << "pan and tilt not both set";
    });
    EXPECT_EQ(result, 0);
}
