#pragma once

#include <mutex>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

// The kernel's virtual video device as the virtual camera's second output
// on Linux: a v4l2loopback node, which video-conferencing applications list
// as a camera. Its format is set once per announced canvas (planar YUV 4:2:0
// at the canvas size) and each canvas frame is written whole at that size.
// The canvas follows the camera's picture and may change its size while the
// node is read: such frames are scaled to the node's size (one conversion
// into the node's buffer). A frame of the node's size whose planes lie back
// to back is written as it is; another is gathered into the node's buffer
// first. Without such a device nothing is written.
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

    // Writes a planar YUV 4:2:0 frame, scaled to the announced size when its
    // own differs; frames of other formats are skipped. A failed write
    // closes the device.
    void write(const AVFrame *frame);

private:
    void closeLocked();
    // Writes one picture of the node's size, closing the node on a failure.
    void writePicture(const unsigned char *picture);

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> packed_;
    // Kept for the next frame of the same size: scaling allocates nothing
    // per frame.
    SwsContext *scaler_ = nullptr;
    // The frame size last announced in the log.
    int loggedWidth_ = 0;
    int loggedHeight_ = 0;
};
