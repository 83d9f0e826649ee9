#include "UiTestSupport.h"

#include "support/QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::plain;
using tavro::test::QmlHarness;

TEST(Smoke, Loads)
{
    QmlHarness harness;
    ASSERT_NE(harness.load(R"(
        import QtQuick
        import VXBasicComponents
        Column {
            VXMenu { objectName: "menu"; inputOptions: [{label: "A", value: "a"}, {label: "B", value: "b"}] }
            VXCascader { objectName: "cas"; inputOptions: [{label: "A", value: "a", children: [{label: "C", value: "c"}]}]; inputSelectedValue: ["a", "c"] }
            VXTab { objectName: "tab"; width: 300; height: 100; inputOptions: [{label: "A", value: "a"}] }
            VXDescriptions { objectName: "desc"; width: 300; inputOptions: [{label: "Name", key: "name", children: "x"}] }
        })"), nullptr);
}
