#pragma once

#include <mutex>
#include <string>
#include <vector>

struct AVFrame;

// The kernel's virtual video device as the virtual camera's second output
// on Linux: a v4l2loopback node, which video-conferencing applications list
// as a camera. Its format is set once per announced canvas (planar YUV 4:2:0
// at the canvas size) and each canvas frame of that size is written whole.
// Without such a device nothing is written.
//
// open and close run on the media controller's thread, write on the virtual
// camera's stream thread.
class VirtualVideoDevice
{
public:
    VirtualVideoDevice() = default;
    ~VirtualVideoDevice();
    VirtualVideoDevice(const VirtualVideoDevice &) = delete;
    VirtualVideoDevice &operator=(const VirtualVideoDevice &) = delete;

    // Finds the first loopback node and sets its format; false, after one
    // log line, when there is none or it refuses the format.
    bool open(int width, int height);
    void close();
    bool isOpen() const;
    // The node open would take, as it stands now; empty when no loopback
    // output node is loaded.
    static std::string findLoopbackNode();
    // The node written to; empty while closed.
    std::string path() const;

    // Writes a planar YUV 4:2:0 frame of the announced size; other frames
    // are skipped. A failed write closes the device.
    void write(const AVFrame *frame);

private:
    void closeLocked();

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> packed_;
};
