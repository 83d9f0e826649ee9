/*
 * Turns the package and the device's version into the target and partition lists of its
 * serial-link base, then starts the upgrade. parseModelInfo sorts each package file into a kind by
 * its name prefix and into a partition by its name suffix. It marks a kind needed when the kind's
 * part of the local version differs from the file group's version, and it appends the needed kinds
 * in kKinds order. startUpgradeDevice only queues the HID start command, and startUpgradeIC opens
 * the link for the main chip.
 */
#include "G9403UpgradeController.h"

#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// One upgradable unit: a file belongs to it when its name starts with prefix, and target is the
// code added to targetList_ when the unit is needed.
struct Kind
{
    const char *prefix;
    uchar target;
    // Name suffixes, tried in order; a suffix's position is the partition id.
    std::array<const char *, 4> suffixes;
};

// In the order the kinds are upgraded, which is also the order of their
// parts in the device's version.
const std::array<Kind, 5> kKinds = {{
    {"image", 1, {"kernel", "vendor"}},
    {"ai", 2, {"ap", "config", "cp", "res"}},
    {"motor", 3, {"project", "info"}},
    {"power", 4, {"app"}},
    {"ble", 6, {"app"}},
}};

// Kinds whose lists are put in partition order; the others keep file order.
constexpr int kSortedKinds = 3;

} // namespace

G9403UpgradeController::G9403UpgradeController(QObject *parent)
    : UartUpgradeController(parent)
{
    setNeedUpdateVer(true);
    setPartitionNameFunc(&G9403UpgradeController::stripPartitionPrefix);
}

G9403UpgradeController::~G9403UpgradeController()
{
    qInfo() << "~G9403UpgradeController()";
}

void G9403UpgradeController::startUpgradeDevice()
{
    // The command is built and sent from a queued task, not during this call.
    addTask([this] {
        const QByteArray cmd = genUpgradeStartCmd();
        emit sigSendHidCmd(cmd, int(cmd.size()));
    });
}

void G9403UpgradeController::startUpgradeIC(UpgradeICType type)
{
    // Other chip types are ignored here.
    if (type == MainIC)
        openUartLink();
}

bool G9403UpgradeController::parseModelInfo()
{
    const QString localVersion = model_->getLocalInfo().version;
    qDebug() << "initUpgradeModel localVersion:" << localVersion;
    const QStringList parts = localVersion.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // The local version must split into exactly one part per kind. Empty parts are kept, so
    // "1.0//2.0/3.0/4.0" still has five parts.
    if (parts.size() != int(kKinds.size())) {
        qCritical() << "LocalVersion not ok";
        return false;
    }
    // Where the manager's download put the files.
    const QString folder = VXDeviceUpgradeManager::firmwareCacheDir();
    std::array<QList<UpgPartitionInfo>, kKinds.size()> lists;
    // All flags start false, so a kind with no file in the package never becomes a target.
    std::array<bool, kKinds.size()> needed{};

    for (const FirmwareItem &group : remoteInfo_->firmwares) {
        for (const CtrlItem &file : group.list) {
            const QString diskName = fileNameFromUrl(file.url);
            const QString path = firmwareFilePath(folder, file.url);
            const int size = localFileSize(path);
            const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind &k) {
                return file.name.startsWith(QLatin1String(k.prefix));
            });
            // A file whose name starts with no known prefix is skipped.
            if (kind == kKinds.end())
                continue;
            const auto index = std::size_t(kind - kKinds.begin());
            // Each file of the kind decides again: the last one counts.
            needed[index] = compareDottedVersion(parts.at(int(index)), group.version) != 0;
            // Unused suffix slots are null and are skipped. The first matching suffix wins, so an
            // "ai" file ending in "cp" gets partition id 2. A file of the kind that matches no
            // suffix has still set needed above, but it adds no partition.
            for (std::size_t id = 0; id < kind->suffixes.size(); ++id) {
                const char *suffix = kind->suffixes[id];
                if (!suffix || !file.name.endsWith(QLatin1String(suffix)))
                    continue;
                UpgPartitionInfo info;
                info.id = uchar(id);
                info.filePath = path;
                info.fileName = diskName;
                info.md5 = file.md5;
                info.fileSize = size;
                lists[index].append(info);
                break;
            }
        }
    }

    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        // Only the first kSortedKinds kinds (image, ai, motor) are sorted by id. The sort is
        // stable, so files with the same id keep their package order.
        if (int(i) < kSortedKinds) {
            std::stable_sort(lists[i].begin(), lists[i].end(),
                             [](const UpgPartitionInfo &a, const UpgPartitionInfo &b) { return a.id < b.id; });
        }
        if (!needed[i])
            continue;
        // A needed kind whose list is empty still adds its target.
        targetList_.append(kKinds[i].target);
        partitionList_.append(lists[i]);
    }
    // Only the low 8 bits of the size are kept, so a size of 300 becomes 44.
    targetCount_ = uchar(partitionList_.size() & 0xFF);
    return true;
}

QString G9403UpgradeController::stripPartitionPrefix(const QString &name)
{
    // For "ai_v2_cp.bin" the second "_" is at index 5, which gives "cp.bin".
    const qsizetype first = name.indexOf(QLatin1Char('_'));
    if (first < 0)
        return name;
    const qsizetype second = name.indexOf(QLatin1Char('_'), first + 1);
    if (second < 0)
        return name;
    return name.mid(second + 1);
}
