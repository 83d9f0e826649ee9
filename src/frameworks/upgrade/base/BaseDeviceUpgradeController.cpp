/*
 * Supplies the do-nothing defaults of the upgrade controller hooks. It registers the state and
 * chip-code types for queued signals, and stopUpgradeComplete emits the release signal.
 */
#include "BaseDeviceUpgradeController.h"

#include "VXUpgradeInfoModel.h"

namespace {

// The states and chip codes cross queued connections, also by name.
[[maybe_unused]] const bool kMetaTypesRegistered = [] {
    // Runs once during static initialization, before any queued connection can need the types; the
    // names let string-based signatures match.
    qRegisterMetaType<UpgradeState>("UpgradeState");
    qRegisterMetaType<UpgradeICType>("UpgradeICType");
    return true;
}();

} // namespace

BaseDeviceUpgradeController::BaseDeviceUpgradeController(QObject *parent)
    : LineTaskObjet(parent)
{
}

BaseDeviceUpgradeController::~BaseDeviceUpgradeController()
{
    // Drops every connection of this object before the model is touched, so no signal from it
    // reaches a receiver during teardown.
    disconnect();
    if (model_)
        model_->clearDownloadedFiles();
}

bool BaseDeviceUpgradeController::initUpgradeModel(VXUpgradeInfoModel *model)
{
    model_ = model;
    return true;
}

void BaseDeviceUpgradeController::startUpgradeDevice() {}

void BaseDeviceUpgradeController::startUpgradeIC(UpgradeICType) {}

void BaseDeviceUpgradeController::onDeviceRestartComplete() {}

bool BaseDeviceUpgradeController::canRelease()
{
    // The base controller runs nothing, so releasing it never needs a stop first.
    return true;
}

void BaseDeviceUpgradeController::stopUpgrade() {}

void BaseDeviceUpgradeController::onDeviceVerUpdAck(int) {}

void BaseDeviceUpgradeController::stopUpgradeComplete()
{
    emit sigReadyReleaseSelf();
}
