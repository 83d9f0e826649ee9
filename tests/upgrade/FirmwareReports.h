/*
 * Collects every report a download callback delivers so a test can split progress values from
 * final outcomes, and provides an MD5 hex helper. The lambda from callback() captures `this`, so a
 * Reports must outlive any download still able to call it. Each final report also records how many
 * "download failed!" critical lines the attached log holds at that moment. wait() spins the Qt
 * event loop until enough final reports exist, returning false once timeoutMs passes first.
 */
#pragma once

#include "frameworks/upgrade/base/VXDeviceClientSevice.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QList>
#include <QTest>

namespace tavro::test {

// Every report of one download, in order.
struct Reports
{
    struct Report
    {
        QString path;
        VXDonwloadSta state;
        int percent;
    };
    QList<Report> all;
    // "download failed!" lines logged when the final report came.
    int failedLinesAtEnd = -1;
    const LogCapture *log = nullptr;

    VXDeviceClientSevice::DownloadCallback callback()
    {
        return [this](QString path, VXDonwloadSta state, int percent) {
            all.append({path, state, percent});
            // The count is taken only when a log is attached, otherwise failedLinesAtEnd stays -1;
            // a later final report overwrites the count an earlier one stored.
            if (state != Downloading && log)
                failedLinesAtEnd = log->count(QtCriticalMsg, "download failed!");
        };
    }
    QList<Report> finals() const
    {
        QList<Report> result;
        for (const Report &r : all)
            if (r.state != Downloading)
                result.append(r);
        return result;
    }
    QList<int> progress() const
    {
        QList<int> result;
        for (const Report &r : all)
            if (r.state == Downloading)
                result.append(r.percent);
        return result;
    }
    // Runs the event loop until `count` final reports came.
    bool wait(int count = 1, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([this, count] { return finals().size() >= count; }, timeoutMs);
    }
};

inline QByteArray md5Of(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

} // namespace tavro::test
