/*
 * Builds and parses version-2 HID command reports. hidCmdSend asks the installed protocol-version
 * lookup whether the device speaks version 2. If it does, it splits the payload into fragments of
 * up to 24 bytes, each behind the 8-byte header. It then hands the reports and a fresh
 * VXHidCmdV2RecvFsm to exchangeHidCommand, which rebuilds the reply through onDataRecv. The lookup
 * is one process-wide function behind a mutex: setProtocolVerQuery replaces it and every send
 * reads it. The remaining functions pack and split module bytes, read one-byte replies, adapt
 * callbacks and build the fixed single-report upgrade requests.
 */
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"

#include "frameworks/qt/device/usb_device/VXHidCmdExchange.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

// ---------------------------------------------------------------- reassembly

std::uint8_t VXHidCmdV2RecvFsm::onDataRecv(const std::uint8_t *data, std::uint8_t len)
{
    // Rejects reports shorter than the 8-byte header, or with another report id, before any header
    // byte is read.
    if (!data || len < kHeaderLen || data[0] != kReportId)
        return kBadReport;
    const std::uint8_t fragLen = data[7];
    // The fragment length in byte 7 must fit in what arrived after the header; a 20-byte report
    // can carry at most 12 payload bytes.
    if (fragLen > len - kHeaderLen)
        return kBadFragment;
    // The fragment index is byte 4, and the total length is bytes 5-6 read little-endian: 0x32,
    // 0x00 gives 50.
    return acceptFragment({data, kHeaderLen, 4, data[4], fragLen, static_cast<std::uint16_t>(data[5] | data[6] << 8)});
}

// ------------------------------------------------------------------- sending

namespace VXHidCmdHelper {
namespace {
std::mutex &queryMutex()
{
    // Function-local statics are built on first use, so the mutex and lookup do not depend on the
    // order in which other files' statics are initialised.
    static std::mutex mutex;
    return mutex;
}

ProtocolVerQuery &queryFunc()
{
    static ProtocolVerQuery query;
    return query;
}

std::uint16_t protocolVer(std::uint16_t vid, std::uint16_t pid)
{
    // The function is copied under the lock and called after the lock is released. A slow lookup
    // therefore never holds the mutex, and setProtocolVerQuery can replace it in the meantime.
    ProtocolVerQuery query;
    {
        std::lock_guard<std::mutex> lock(queryMutex());
        query = queryFunc();
    }
    return query ? query(vid, pid) : 0;
}
} // namespace

void setProtocolVerQuery(ProtocolVerQuery query)
{
    std::lock_guard<std::mutex> lock(queryMutex());
    queryFunc() = std::move(query);
}

int hidCmdSend(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, const std::uint8_t *data, std::uint16_t len,
               bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // A synchronous send needs a callback and a non-zero timeout, and a non-empty payload needs
    // data; these failures return -1 without calling the callback.
    if (!ctrl || (sync && (timeout == 0 || !callback)) || (len > 0 && !data))
        return -1;

    const auto version = protocolVer(ctrl->getVid(), ctrl->getPid());
    if (version != 2) {
        qInfo().noquote().nospace() << "hidCmdSend blocked, device not support hid v2, vid=" << ctrl->getVid()
                                    << ", pid=" << ctrl->getPid() << ", protocolVer=" << version
                                    << ", cmdHead=0x" << QString::number(head.value(), 16).rightJustified(8, '0');
        // Only a synchronous caller is told of the refusal through its callback; an asynchronous
        // one sees just the -1.
        if (sync)
            callback(RetType::SendFail, nullptr, 0);
        return -1;
    }

    std::vector<vx::usb::HidReport> reports;
    // Reserves one slot per 24 bytes, plus one: 50 bytes need 3 reports and reserve 3, while 48
    // bytes need 2 and still reserve 3.
    reports.reserve(len / kFragmentPayload + 1);
    std::uint16_t offset = 0;
    std::uint8_t index = 0;
    // A do-while, so an empty payload still sends one report with fragment length 0. For len 50
    // the fragments are 24, 24 and 2 with indices 0, 1 and 2, and each repeats the total 50 in
    // bytes 5-6.
    do {
        const std::uint8_t fragLen = static_cast<std::uint8_t>(std::min<int>(len - offset, kFragmentPayload));
        vx::usb::HidReport report;
        report.bytes[0] = head.reportId;
        report.bytes[1] = head.module;
        report.bytes[2] = head.sub;
        report.bytes[3] = head.id;
        report.bytes[4] = index++; // longer requests simply wrap
        report.bytes[5] = static_cast<std::uint8_t>(len & 0xff);
        report.bytes[6] = static_cast<std::uint8_t>(len >> 8);
        report.bytes[7] = fragLen;
        if (fragLen)
            std::memcpy(report.bytes.data() + 8, data + offset, fragLen);
        // The length counts the header plus this fragment, so the last report of a 50-byte payload
        // has len 10.
        report.len = 8u + fragLen;
        reports.push_back(report);
        offset = static_cast<std::uint16_t>(offset + fragLen);
    } while (offset < len);

    const std::uint8_t headBytes[4] = {head.reportId, head.module, head.sub, head.id};
    VXHidCmdV2RecvFsm fsm;
    const int result = vx::usb::exchangeHidCommand(*ctrl, reports, sync, callback, timeout, fsm,
                                                   {headBytes, 4, VXHidCmdV2RecvFsm::kHeaderLen});
    callback = nullptr;
    return result;
}

int getLibDeviceType(std::uint8_t moduleByte)
{
    // The device type sits in bits 5-7: 0x45 gives 2.
    return (moduleByte >> 5) & 7;
}

std::uint8_t makeModuleByte(int type, int module)
{
    // Neither argument is masked. Type 2 and module 5 give 0x45, but a module above 31 would reach
    // the type bits.
    return static_cast<std::uint8_t>((type << 5) | module);
}

int hidCmdParseOneByte(const std::uint8_t *data, std::uint16_t len, std::uint8_t &out,
                       const VXHidCmdV2Head &expected)
{
    // Needs the 8-byte header plus one payload byte; the payload length in byte 7 is not
    // consulted.
    if (!data || len <= 8)
        return -1;
    // Masking byte 1 with 0x1f drops the device-type bits, so a reply from any device type matches
    // an expected head whose type bits are zero.
    const VXHidCmdV2Head head(data[0], data[1] & 0x1f, data[2], data[3]);
    if (head != expected)
        return -1;
    out = data[8];
    return 0;
}

HidCmdCallback widenCallback(HidCmdByteCallback callback)
{
    if (!callback)
        return nullptr;
    return [callback = std::move(callback)](RetType ret, const std::uint8_t *data, std::uint16_t len) {
        // Lengths above 255 wrap: 300 reaches the callback as 44.
        callback(ret, data, static_cast<std::uint8_t>(len));
    };
}

} // namespace VXHidCmdHelper

// ---------------------------------------------------------- upgrade requests

namespace {
QByteArray singleReport(std::uint8_t module, std::uint8_t sub, std::uint8_t id)
{
    // 32 zeroed bytes with report id 9. The fragment index, total length and fragment length stay
    // 0, so these requests carry no payload.
    QByteArray report(32, '\0');
    report[0] = char(9);
    report[1] = char(module);
    report[2] = char(sub);
    report[3] = char(id);
    return report;
}

std::uint8_t upgradeModule(int type)
{
    // Module 9 with the type in bits 5-7: type 1 gives 0x29.
    return static_cast<std::uint8_t>(9 | (type & 7) << 5);
}
} // namespace

QByteArray genUpgradeStartCmd()
{
    return singleReport(9, 0, 0);
}

QByteArray genUpgradeTriggerCmd(int type)
{
    return singleReport(upgradeModule(type), 0, 1);
}

QByteArray genUpgradeEndCmd(int type)
{
    return singleReport(upgradeModule(type), 0, 4);
}

QByteArray genUpgradeFinishCmd()
{
    return singleReport(9, 0, 5);
}

bool genUpdateVersionCmd(const QString &version, QByteArray &out)
{
    const QByteArray text = version.toUtf8();
    if (text.size() < 5 || text.size() > 24)
        return false;
    // Bytes 5 and 7 both get the text length, as the total and the fragment length of a single
    // fragment. Byte 6 stays 0 because the text has at most 24 bytes, and 8 + 24 fills the 32-byte
    // report exactly.
    QByteArray report = singleReport(1, 0, 13);
    report[5] = char(text.size());
    report[7] = char(text.size());
    std::memcpy(report.data() + 8, text.constData(), size_t(text.size()));
    out = report;
    return true;
}
