/*
 * Hands a one-shot screenshot request from arm, which may run on any thread, to serve, which runs
 * for each frame. The atomic flag carries the request across, textMutex_ guards the folder, name
 * and format copied between the two, and callbackMutex_ keeps the callback from being swapped
 * while it runs.
 */
#include "ScreenshotRequest.h"

#include "FrameUtils.h"

#include <chrono>
#include <ctime>

namespace {

std::string localTimeStamp()
{
    // The stamp has one-second resolution, so two unnamed screenshots taken within the same second
    // get the same path.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

void ScreenshotRequest::setCallback(const Callback &callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = callback;
}

bool ScreenshotRequest::arm(const std::string &dir, const std::string &name, const std::string &format)
{
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        dir_ = dir;
        name_ = name;
        format_ = format;
    }
    // The texts are stored before the flag is set, so a serve that sees the flag reads these texts
    // or newer ones.
    return armed_.exchange(true);
}

void ScreenshotRequest::serve(const AVFrame *frame, const Log &log)
{
    // Clearing and testing in one step means each arm is served by exactly one frame; an arm made
    // during the save fires on a later frame.
    if (!armed_.exchange(false))
        return;
    std::string dir;
    std::string name;
    std::string format;
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        dir = dir_;
        name = name_;
        format = format_;
    }
    if (dir.empty())
        dir = defaultScreenshotDir();
    if (name.empty())
        name = "TAVRO-Screenshot-" + localTimeStamp();
    if (format.empty())
        format = "png";
    const std::string path = dir + "/" + name + "." + format;
    const int code = saveFrameAsImage(frame, path);
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        if (callback_)
            callback_(path, code == 0);
    }
    if (code != 0)
        log("Screenshot failed, error code: " + std::to_string(code), code);
    else
        log("Screenshot saved: " + path, 0);
}
