#pragma once

#include "app/code/controller/media/SharedMemoryWriter.h"
#include "app/code/controller/media/VXMediaInterface.h"
#include "app/code/tool/container/VXStream.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <utility>

class VirtualVideoDevice;

// The media graph's virtual-camera output: canvas capture hands it every
// composed frame through its input stream, and it copies each one into the
// shared frame block that the virtual-camera filter library reads in other
// programs. On Linux it also feeds the kernel's virtual video device where
// one is loaded. On construction it reports whether the filter library is
// registered and whether COM can create the filter.
//
// One instance per process. The media controller's thread announces the
// canvas, starts and stops the output and takes its receiver; frames are
// written on the input stream's consumer thread.
class WinVirtualCamera : public QObject, public vx::VideoRendererInterface, public vx::StreamControllerInterface
{
    Q_OBJECT

public:
    static WinVirtualCamera *getInstance();
    ~WinVirtualCamera() override;

    // Whether the filter library is registered in either registry view with
    // a file that exists.
    bool isRegistered() const;

    // Announce the canvas in the block, opening the block when needed.
    void setCurResolution(std::pair<int, int> res);
    void setFps(unsigned fps);

    void startWork() override;
    void stopWork() override;
    // True while the block is open, whether or not frames flow.
    bool isWorking() const override;

    // Empty while the output is not working.
    vx::FrameSenderHandle getVideoReceiver() override;
    // Kept for the interface; the output writes every frame.
    void setVideoEnabled(bool enabled) override;
    bool isVideoEnabled() override;

protected:
    WinVirtualCamera();

private:
    friend struct WinVirtualCameraTestAccess;

    // Opens the block unless it is open; logs a failure naming the caller.
    bool openWriter(const char *caller);
    void writeFrame(const vx::FramePtr &frame);

    std::shared_ptr<vx::Stream<vx::FramePtr>> inputStream;
    vx::SharedMemoryWriter writer;
    bool videoEnabled = true;
    bool working = false;
    std::mutex mutex;
    std::unique_ptr<VirtualVideoDevice> videoDevice;
};

// Where the filter library is expected: the program's folder joined with
// these (the 32-bit build is never built here, so its view stays empty).
QString virtualCameraExpectedPath64();
QString virtualCameraExpectedPath32();
