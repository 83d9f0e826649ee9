// The image-parameter list model on its own: rows, roles, writes and resets,
// also under Qt's model checker.

#include "UvcConfigVMSupport.h"

#include "app/code/view_model/device/FilterParamsModel.h"

#include <QAbstractItemModelTester>
#include <QMetaEnum>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using uvc_vm_test::reading;

// The arguments are key, minimum, maximum, value and auto flag. EV is the only row in automatic
// mode.
QList<FilterParam> threeRows()
{
    return {reading(FilterParamKey::EV, -13, -1, -5, true), reading(FilterParamKey::Gain, 0, 255, 40, false),
            reading(FilterParamKey::Hue, -180, 180, 10, false)};
}

} // namespace

// The model is checked on its own for every custom role, including the invalid indexes that must
// answer nothing.
TEST(FilterParamsModel, RowsAnswerEveryRoleAndNothingOutsideThem)
{
    FilterParamsModel model;
    // The fatal checker watches the model's consistency through every later change and stops the
    // test on the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFilterParams(threeRows());

    EXPECT_EQ(model.rowCount(), 3);
    // The model is a flat list: any parent index, even one of its own rows, still gives three
    // rows.
    EXPECT_EQ(model.rowCount(model.index(1)), 3) << "the parent is ignored";
    const QModelIndex gain = model.index(1);
    using R = FilterParamsModel::Roles;
    // For Gain the label and the key are the same text, because both come from the parameter's key
    // name.
    EXPECT_EQ(model.data(gain, R::LabelRole), QVariant(QStringLiteral("Gain")));
    EXPECT_EQ(model.data(gain, R::KeyRole), QVariant(QStringLiteral("Gain")));
    EXPECT_EQ(model.data(gain, R::ValueRole), QVariant(40));
    EXPECT_EQ(model.data(gain, R::MinRole), QVariant(0));
    EXPECT_EQ(model.data(gain, R::MaxRole), QVariant(255));
    EXPECT_EQ(model.data(model.index(0), R::IsAutoRole), QVariant(true));
    EXPECT_EQ(model.data(model.index(2), R::MinRole), QVariant(-180));
    // Qt's display role is not served. Only the model's own roles answer.
    EXPECT_FALSE(model.data(gain, Qt::DisplayRole).isValid());

    // Row 3 of three and an index of another model are no rows.
    FilterParamsModel other;
    // The other model has five rows, so index 3 is valid there. It belongs to another model, and
    // model.index(3) is past the last of three rows.
    other.setFilterParams(QList<FilterParam>(5, reading(FilterParamKey::Zoom, 100, 500, 100, false)));
    for (const QModelIndex &index : {QModelIndex(), other.index(3), model.index(3)}) {
        EXPECT_FALSE(model.data(index, R::ValueRole).isValid());
        EXPECT_FALSE(model.setData(index, 1, R::ValueRole));
    }

    const QHash<int, QByteArray> names = model.roleNames();
    // The roles are numbered from 257, Qt::UserRole plus one, in declaration order: label, key,
    // value, min, max, isAuto.
    EXPECT_EQ(names, (QHash<int, QByteArray>{{257, "label"}, {258, "key"}, {259, "value"},
                                              {260, "min"}, {261, "max"}, {262, "isAuto"}}));
    // The role enum is registered with Qt's meta-object system, so its names and its qualified
    // type name can be looked up at run time.
    EXPECT_STREQ(QMetaEnum::fromType<FilterParamsModel::Roles>().valueToKey(R::IsAutoRole), "IsAutoRole");
    EXPECT_STREQ(QMetaType::fromType<FilterParamsModel::Roles>().name(), "FilterParamsModel::Roles");
}

TEST(FilterParamsModel, ValueAndModeAreWritableAndEveryWriteSignals)
{
    FilterParamsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFilterParams(threeRows());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    using R = FilterParamsModel::Roles;
    const QModelIndex hue = model.index(2);

    // A write, and whether the model accepts it. readBack is what the role reads afterwards, which
    // is the old value when the write is refused.
    struct Write
    {
        int role;
        QVariant value;
        bool accepted;
        QVariant readBack;
    };
    // Only value and isAuto are writable. The qint64 0x100000007 keeps its low 32 bits, which is
    // 7. Key, label and max refuse writes and keep "Hue" and 180.
    const Write writes[] = {
        {R::ValueRole, 25, true, 25},
        {R::ValueRole, 25, true, 25}, // the same value signals again
        {R::ValueRole, QVariant(qint64(0x100000007)), true, 7}, // the low 32 bits
        {R::IsAutoRole, true, true, true},
        {R::KeyRole, QStringLiteral("EV"), false, QStringLiteral("Hue")},
        {R::LabelRole, QStringLiteral("x"), false, QStringLiteral("Hue")},
        {R::MaxRole, 9, false, 180},
    };
    for (const Write &write : writes) {
        SCOPED_TRACE(write.role);
        // The spy is emptied before each write, so each accepted write must emit exactly one
        // dataChanged.
        changed.clear();
        EXPECT_EQ(model.setData(hue, write.value, write.role), write.accepted);
        EXPECT_EQ(model.data(hue, write.role), write.readBack);
        if (!write.accepted) {
            EXPECT_EQ(changed.size(), 0);
            continue;
        }
        ASSERT_EQ(changed.size(), 1);
        // The signal covers the written row alone, as both first and last index, and names only
        // the written role.
        EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), hue);
        EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), hue);
        EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{write.role});
    }
    EXPECT_EQ(model.data(model.index(1), R::ValueRole), QVariant(40)) << "other rows stay";
}

TEST(FilterParamsModel, ReplacingTheRowsIsOneResetAlsoWhenEmpty)
{
    FilterParamsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.setFilterParams(threeRows());
    EXPECT_EQ(model.rowCount(), 3);
    // Replacing rows always uses a full model reset: three calls give three resets, even when
    // empty rows replace empty ones. No rowsInserted is emitted.
    model.setFilterParams({});
    EXPECT_EQ(model.rowCount(), 0);
    model.setFilterParams({});
    EXPECT_EQ(aboutToReset.size(), 3);
    EXPECT_EQ(reset.size(), 3);
    EXPECT_EQ(inserted.size(), 0);
}
