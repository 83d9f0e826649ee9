/*
 * Drives a device upgrade over the USB serial link. The constructor puts the link on its own
 * worker thread and starts the seed timer. initUpgradeModel checks the package and hands the
 * subclass's plan to the state machine. openUartLink opens the link, and the link's answer starts
 * the machine. Device answers from onCmdRecv and the batch-acknowledgement callback go to the
 * machine's inputs, and each timer tick both guards the link-open wait and feeds the machine's
 * time-outs. The machine's reports return through three callbacks and leave as signals, each
 * emitted from a task queued with addTask; stopped_ is what canRelease reports.
 */
#include "UartUpgradeController.h"

#include "DeviceUpgradeHelper.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeUtils.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

namespace {

// The masked header.cmd must equal this value for a frame to reach the machine; frames of any
// other module are dropped.
constexpr std::uint8_t kUpgradeModule = 9;
// A response whose first data byte equals this counts as success; any other value goes to the
// machine as a refusal.
constexpr std::uint8_t kAccepted = 0x20;

// Formats a thread pointer as hex for the log; a null thread prints as 0x0.
QString threadId(const QThread *thread)
{
    return QStringLiteral("0x%1").arg(quintptr(thread), 0, 16);
}

// Which threads a connection joins, for the debug log.
void logConnection(const char *file, int line, const QObject *sender, const QObject *receiver)
{
    // With no application instance, the main-thread line logs a null thread instead of
    // dereferencing one.
    const QCoreApplication *app = QCoreApplication::instance();
    qDebug().noquote() << "\n🔗 CONNECT调试 (无连接类型参数)";
    qDebug().noquote() << "位置:" << QStringLiteral("%1:%2").arg(QString::fromUtf8(file)).arg(line);
    qDebug().noquote() << "应用主线程:" << threadId(app ? app->thread() : nullptr);
    qDebug().noquote() << "调用者线程:" << threadId(QThread::currentThread());
    qDebug().noquote() << "发送者线程:" << threadId(sender->thread());
    qDebug().noquote() << "接收者线程:" << threadId(receiver->thread());
}

} // namespace

UartUpgradeController::UartUpgradeController(QObject *parent)
    : BaseDeviceUpgradeController(parent)
{
    const VXUsbDevice *device = DeviceUpgradeHelper::getInstance()->getCurDevice();
    if (!device) {
        qCritical() << "handle is null!";
        // Nothing runs: the manager may release it at once.
        stopped_.exchange(true);
        queueStatus(UpgradeFailed);
        return;
    }

    // The link is held by shared pointer: the machine gets the same pointer, and the destructor
    // may keep the link alive past the controller.
    uartCtrl_ = std::make_shared<UsbUartCtrl>(*device, kBaudRate);
    connect(uartCtrl_.get(), &UsbUartCtrl::resCreateSig, this, &UartUpgradeController::onUartCreate);
    logConnection(__FILE__, __LINE__, uartCtrl_.get(), this);
    connect(uartCtrl_.get(), &UsbUartCtrl::cmdRecvSig, this, &UartUpgradeController::onCmdRecv);
    logConnection(__FILE__, __LINE__, uartCtrl_.get(), this);
    // Batch acknowledgements arrive by callback, not by a queued signal, so onBatchAck runs
    // wherever the link calls it; any non-zero byte counts as success.
    uartCtrl_->setBatchAckCallback([this](std::uint8_t ok) { onBatchAck(ok != 0); });

    // The thread has no parent and deletes itself on finished.
    threadMy_ = new QThread();
    connect(threadMy_, &QThread::finished, threadMy_, &QObject::deleteLater);
    // Once the link lives on the worker thread, the automatic connections above deliver
    // onUartCreate and onCmdRecv queued, on the controller's thread.
    uartCtrl_->moveToThread(threadMy_);
    // A direct connection, so the name is set by the new thread on itself.
    connect(
        threadMy_, &QThread::started, threadMy_, [] { setCurrentThreadName("[UPGRADE][Uart upgrade]"); },
        Qt::DirectConnection);
    threadMy_->start(QThread::InheritPriority);
    qDebug() << "threadMy:" << threadMy_;

    connect(&seedTimer_, &QTimer::timeout, this, &UartUpgradeController::onSeedTimerOut);
    logConnection(__FILE__, __LINE__, &seedTimer_, this);
    // Ticks start at construction, before any plan exists; onTimerSupply ignores states outside
    // its timed range.
    seedTimer_.start(kSeedIntervalMs);

    // The machine's three callbacks capture this raw, so the machine must not outlive the
    // controller; the destructor resets it.
    upgradeFsm_ = std::make_shared<UartUpgradeFsm>(
        uartCtrl_, [this](UartUpgCmd cmd) { onUpgCmdRecv(cmd); },
        [this](uchar target, uchar partition, UartUpgSta from, UartUpgSta to) {
            onUpgStaChg(target, partition, from, to);
        },
        [this](UartUpgPhase phase, uchar target, bool ok, uint total, uint done) {
            onUpgProgressChg(phase, target, ok, total, done);
        });
}

UartUpgradeController::~UartUpgradeController()
{
    qInfo() << "~UartUpgradeController()";
    // Signals and the batch callback are cut first, so no late answer reaches a controller being
    // destroyed; destroyResource then requests the close.
    if (uartCtrl_) {
        uartCtrl_->disconnect();
        uartCtrl_->setBatchAckCallback({});
        uartCtrl_->destroyResource();
        // The close runs on the link's thread, after any acknowledgement it
        // is still handling; a stuck thread must not hang the program.
        const QDeadlineTimer deadline(kPortCloseWaitMs);
        // Polls every millisecond, so with kPortCloseWaitMs at 3000 the destructor blocks here for
        // about three seconds at most.
        while (!uartCtrl_->isPortReleased() && !deadline.hasExpired())
            QThread::msleep(1);
        if (!uartCtrl_->isPortReleased())
            qCritical() << "uart port not closed after" << kPortCloseWaitMs << "ms";
    } else {
        qCritical() << "uartCtrl_ is nullptr";
    }
    // Stopping the member timer keeps ticks from feeding a machine that is about to be reset.
    seedTimer_.disconnect();
    seedTimer_.stop();
    if (threadMy_) {
        threadMy_->quit();
        if (!threadMy_->wait(QDeadlineTimer(kThreadStopWaitMs))) {
            qCritical() << "uart thread not stopped after" << kThreadStopWaitMs << "ms; left behind";
            // The stuck thread may still be inside the link: the link lives
            // until the thread ends and the thread object is deleted with it.
            connect(threadMy_, &QThread::finished, threadMy_, [link = uartCtrl_] { (void)link; });
        }
    } else {
        qCritical() << "threadMy_ is nullptr";
    }
    // The machine drops its share of the link before the controller drops its own, so the link
    // survives only in the lambda above, if that lambda was made.
    upgradeFsm_.reset();
    uartCtrl_.reset();
    targetList_.clear();
    partitionList_.clear();
}

// --- the plan -----------------------------------------------------------------

bool UartUpgradeController::refuse()
{
    stopped_.exchange(true);
    queueStatus(UpgradeFailed);
    return false;
}

bool UartUpgradeController::initUpgradeModel(VXUpgradeInfoModel *model)
{
    // A null model is refused before the base sees it.
    if (!model)
        return refuse();
    BaseDeviceUpgradeController::initUpgradeModel(model);
    VXDeviceRemoteInfo *remote = model->getRemoteInfo();
    if (!remote) {
        qCritical() << "remoteInfo is null!";
        return refuse();
    }
    auto *post = dynamic_cast<PostDeviceRemoteInfo *>(remote);
    if (!post) {
        qCritical() << "remoteInfo cast fail!";
        return refuse();
    }
    remoteInfo_ = post;
    const QString local = model->getLocalInfo().displayVersion;
    const QString offered = remoteInfo_->version;
    // Only a result of 1 from compareDottedVersion refuses; any other result goes on, and an empty
    // local version skips the check.
    if (!local.isEmpty() && compareDottedVersion(local, offered) == 1) {
        qDebug() << "no need to upgrade, local version:" << local << ", remote version:" << offered;
        return refuse();
    }
    // The plan is parsed only after the version check, so a refused package never fills
    // targetList_.
    if (!parseModelInfo())
        return refuse();
    if (!upgradeFsm_) {
        qCritical() << "upgradeFsm_ is nullptr";
        return refuse();
    }
    // The plan lists are passed by value, so later changes to targetList_ or partitionList_ do not
    // reach the machine.
    upgradeFsm_->configPartitionInfos(targetList_, partitionList_);
    return true;
}

void UartUpgradeController::setTimeouts(quint64 defaultMs, quint64 streamDataMs, quint64 endPartitionMs,
                                        quint64 endDeviceMs)
{
    if (upgradeFsm_)
        upgradeFsm_->setTimeouts(defaultMs, streamDataMs, endPartitionMs, endDeviceMs);
}

void UartUpgradeController::setNeedUpdateVer(bool need)
{
    if (upgradeFsm_)
        upgradeFsm_->setNeedUpdateVer(need);
}

void UartUpgradeController::setPartitionNameFunc(UartUpgradeFsm::PartitionNameFunc func)
{
    if (upgradeFsm_)
        upgradeFsm_->setPartitionNameFunc(std::move(func));
}

// --- the link -----------------------------------------------------------------

void UartUpgradeController::openUartLink()
{
    if (!uartCtrl_)
        return;
    uartCtrl_->createResource();
    // The wait is timed from here by onSeedTimerOut; zero means no wait is running.
    uartWaitStartMs_ = quint64(currentTimeMs());
}

void UartUpgradeController::onUartCreate(bool sta)
{
    // Cleared first so that a later tick cannot time this wait out.
    uartWaitStartMs_ = 0;
    if (stopped_.load()) {
        // The wait ran out or the upgrade ended: the outcome was reported.
        qWarning() << "uart create result after the upgrade ended ignored, sta:" << sta;
        return;
    }
    if (!sta) {
        stopped_.exchange(true);
        queueStatus(UpgradeFailed);
        return;
    }
    // The machine enters StartDevice and then expects that state's acknowledgement, id 0 in
    // onCmdRecv.
    uartCtrl_->sendStartUpgradeDevice();
    upgradeFsm_->startUpgradeDevice();
}

void UartUpgradeController::onSeedTimerOut()
{
    const quint64 now = quint64(currentTimeMs());
    // Times out only when a wait is running, the clock has not gone back, and more than
    // kUartWaitMs has passed. For example, a start at 5000 and a tick at 15001 give 10001 > 10000.
    if (uartWaitStartMs_ != 0 && uartWaitStartMs_ < now && now - uartWaitStartMs_ > kUartWaitMs) {
        qInfo() << "Wait uart create timeout.";
        uartWaitStartMs_ = 0;
        stopped_.exchange(true);
        queueStatus(UpgradeFailed);
    }
    // The machine is fed on every tick, whether or not a wait is running.
    if (upgradeFsm_)
        upgradeFsm_->onTimerSupply(now);
}

void UartUpgradeController::onCmdRecv(const ULINK_HEADER_T_CTRL &header, const QByteArray &data)
{
    // After logging, requests from the device, empty responses and any frame without a machine are
    // dropped.
    if ((header.cmd & ULINK_MODULE_MASK) != kUpgradeModule)
        return;
    const bool response = (header.flags & ULINK_FLAGS_RESPONSE_BIT) != 0;
    qDebug() << "onCmdRecv cmd:" << int(header.id) << ", index:" << response;
    if (!response || data.isEmpty() || !upgradeFsm_)
        return;
    // For every id except 6, the first data byte decides success.
    const bool ok = std::uint8_t(data.at(0)) == kAccepted;
    switch (header.id) {
    case 0:
        upgradeFsm_->onAckStartUpgradeDevice(ok);
        break;
    case 1:
        upgradeFsm_->onAckStartUpgradeTarget(ok);
        break;
    case 2:
        upgradeFsm_->onAckStartUpgradePartition(ok);
        break;
    case 3:
        upgradeFsm_->onAckEndUpgradePartition(ok);
        break;
    case 4:
        upgradeFsm_->onAckEndUpgradeTarget(ok);
        break;
    case 5:
        upgradeFsm_->onAckEndUpgradeDevice(ok);
        break;
    case 6:
        // Id 6 carries the target in byte 0 and the result in byte 1; a one-byte frame counts as
        // failure.
        upgradeFsm_->onNotifyUpgradeStaChg(uchar(data.at(0)),
                                           data.size() > 1 && std::uint8_t(data.at(1)) == kAccepted);
        break;
    default:
        break;
    }
}

void UartUpgradeController::onBatchAck(bool ok)
{
    // The machine's stream input ignores ok; each acknowledgement simply releases the next chunk.
    if (upgradeFsm_)
        upgradeFsm_->onAckStreamDataRecv(ok);
}

// --- the machine's reports ------------------------------------------------------

void UartUpgradeController::queueStatus(UpgradeState state)
{
    // State is captured by value, so several queued reports each keep their own state.
    addTask([this, state] { emit sigUpgradeStatusChanged(state); });
}

void UartUpgradeController::queueProgress()
{
    // The value when the task runs: a later report wins.
    addTask([this] { emit sigProgressUpdate(int(upgProgress_.load())); });
}

void UartUpgradeController::onUpgStaChg(uchar, uchar, UartUpgSta from, UartUpgSta to)
{
    qInfo() << "UartUpgradeController::onUpgStaChg,from:" << int(from) << "to:" << int(to);
    // Success, Failed and Timeout are final and set stopped_, so canRelease lets the manager
    // release the controller. StartDevice reports UpgradeStarted, and every other state reports
    // Upgrading.
    switch (to) {
    case UartUpgSta::Success:
        stopped_.exchange(true);
        queueStatus(UpgradeSucceeded);
        break;
    case UartUpgSta::Failed:
    case UartUpgSta::Timeout:
        stopped_.exchange(true);
        queueStatus(UpgradeFailed);
        break;
    case UartUpgSta::StartDevice:
        queueStatus(UpgradeStarted);
        break;
    default:
        queueStatus(Upgrading);
        break;
    }
}

void UartUpgradeController::onUpgProgressChg(UartUpgPhase phase, uchar, bool ok, uint total, uint done)
{
    if (phase == UartUpgPhase::Transfer) {
        // A plan whose sizes add up to nothing has no scale.
        if (total == 0)
            return;
        // The transfer fills 0 to 50: done 300 of total 1200 gives 300*50/1200 = 12. The product
        // is widened to 64 bits so large byte counts do not overflow.
        upgProgress_.store(uchar(quint64(done) * 50 / total));
        queueProgress();
    } else if (phase == UartUpgPhase::Update && ok) {
        // Finished targets fill 50 to 100: with 4 targets, the second success gives 2*50/4+50 =
        // 75. A failed update report adds nothing.
        if (targetCount_ == 0)
            return;
        ++doneTargetCount_;
        upgProgress_.store(uchar(uint(doneTargetCount_) * 50 / targetCount_ + 50));
        qDebug() << "upgProgress_ chg:" << int(upgProgress_.load());
        queueProgress();
    }
}

void UartUpgradeController::onUpgCmdRecv(UartUpgCmd cmd)
{
    // Only the version-update request is carried out, and the record is built inside the task from
    // remoteInfo_ as it is then.
    if (cmd != UartUpgCmd::UpdateVersion)
        return;
    addTask([this] {
        const QString version = remoteInfo_ ? remoteInfo_->version : QString();
        QByteArray record;
        // When no record can be built, nothing is sent; the machine then waits in UpdateDeviceVer
        // until its time-out sends the device end.
        if (!genUpdateVersionCmd(version, record)) {
            qCritical() << "genUpdateVersionCmd fail, version=" << version;
            return;
        }
        emit sigSendHidCmd(record, int(record.size()));
    });
}

// --- the contract ---------------------------------------------------------------

void UartUpgradeController::onDeviceRestartComplete()
{
    // Forwarded to the machine, whose handler does nothing.
    if (upgradeFsm_)
        upgradeFsm_->onDeviceRestartComplete();
}

bool UartUpgradeController::canRelease()
{
    // True once a final outcome, a refusal or stopUpgrade has set the flag.
    return stopped_.load();
}

void UartUpgradeController::stopUpgrade()
{
    // Only marks the controller as releasable; the machine and the link keep running until
    // destruction.
    stopped_.exchange(true);
}

void UartUpgradeController::onDeviceVerUpdAck(int status)
{
    // Only the low byte of status is compared with kAccepted, so 0x120 counts as accepted.
    if (upgradeFsm_)
        upgradeFsm_->onAckUpdateDeviceVer((status & 0xFF) == kAccepted);
}
