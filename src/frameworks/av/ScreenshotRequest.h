#pragma once

// The one-shot screenshot of a capture object: armed from any thread, served
// on the capture thread from the next frame handed on. Empty texts choose the
// default folder, "TAVRO-Screenshot-" with the local date and time, and PNG.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

struct AVFrame;

class ScreenshotRequest
{
public:
    using Callback = std::function<void(const std::string &path, bool ok)>;
    using Log = std::function<void(const std::string &message, int code)>;

    void setCallback(const Callback &callback);
    // Stores the texts, then arms; whether it was armed already.
    bool arm(const std::string &dir, const std::string &name, const std::string &format);
    // When armed: disarms, saves the frame, tells the callback and logs the
    // outcome.
    void serve(const AVFrame *frame, const Log &log);

private:
    std::mutex callbackMutex_;
    Callback callback_;
    std::atomic<bool> armed_{false};
    // Guards the texts between arm and serve (callbackMutex_ is held while
    // the callback runs).
    std::mutex textMutex_;
    std::string dir_;
    std::string name_;
    std::string format_;
};
