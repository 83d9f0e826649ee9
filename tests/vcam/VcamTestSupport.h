#pragma once

#include "SharedMemoryTool.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavro::test {

// Gives the frame block a name of this test process's own and removes the
// block again afterwards.
class ScopedBlockName
{
public:
    ScopedBlockName();
    ~ScopedBlockName();
    const std::string &name() const { return m_name; }

private:
    std::string m_name;
};

// Maps the current block as any process of this user could, to inspect it or
// to play a hostile writer.
class BlockView
{
public:
    BlockView();
    ~BlockView();
    bool valid() const { return m_memory != nullptr; }
    vx::VirtualCameraMemory *operator->() const { return m_memory; }

private:
    vx::VirtualCameraMemory *m_memory = nullptr;
};

// A planar 4:2:0 frame with chosen strides, each byte a function of plane,
// row, column and seed.
class TestFrame
{
public:
    TestFrame(int width, int height, int lumaStride, int chromaStride, int seed);
    ~TestFrame();
    TestFrame(const TestFrame &) = delete;
    TestFrame &operator=(const TestFrame &) = delete;

    AVFrame *frame() const { return m_frame; }
    static std::uint8_t value(int plane, int row, int column, int seed);
    // The planes as readers expect them in the block: Y, U, V back to back.
    std::vector<std::uint8_t> packed() const;

private:
    AVFrame *m_frame = nullptr;
    std::vector<std::uint8_t> m_planes[3];
};

// The filter log's current file.
std::string readFilterLog();
// Removes the filter log and its numbered files: an earlier test's lines.
void removeFilterLogs();
int countOccurrences(const std::string &text, const std::string &needle);

// Runs `body` in a child process that talks to the test over two pipes: the
// test sends one byte per step with `send`, the child waits for it with
// `wait` and answers with `send`.
class ChildProcess
{
public:
    struct Channel
    {
        int in;
        int out;
        bool wait() const;
        void send() const;
    };

    explicit ChildProcess(const std::function<void(const Channel &)> &body);
    ~ChildProcess();

    void step() const; // let the child take its next step
    bool stepped() const; // wait for its answer
    int join(); // exit status of the child
    void kill(); // ends the child at once, as a crash would

private:
    int m_pid = -1;
    Channel m_channel{-1, -1};
};

} // namespace tavro::test
