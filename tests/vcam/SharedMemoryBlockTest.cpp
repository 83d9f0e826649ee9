// The frame block between the program's writer and the filter's reader.
#include "SharedMemoryReader.h"
#include "SharedMemoryWriter.h"
#include "VcamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tavro::test::BlockView;
using tavro::test::ChildProcess;
using tavro::test::countOccurrences;
using tavro::test::readFilterLog;
using tavro::test::ScopedBlockName;
using tavro::test::TestFrame;

namespace {

// Copies the bytes the frame stores, as many as SharedFrameBytes gives for its width and height,
// so they can be compared with TestFrame::packed().
std::vector<std::uint8_t> storedPlanes(const vx::SharedFrame &frame)
{
    const std::size_t bytes = vx::SharedFrameBytes(frame.width, frame.height);
    return {frame.data, frame.data + bytes};
}

// Each test gets a block name of its own from ScopedBlockName, which holds for the whole test, and
// a SharedFrame on the heap to read frames into.
class vcamBlock : public ::testing::Test
{
protected:
    ScopedBlockName name;
    std::unique_ptr<vx::SharedFrame> frame = std::make_unique<vx::SharedFrame>();
};

// No block exists under the fixture's name, so open fails each time and each getter falls back:
// fps 30, a 0x0 resolution, and readTo and deliver return false.
TEST_F(vcamBlock, WithoutBlockReaderGivesSilentFalseAnd30Fps)
{
    vx::SharedMemoryReader reader;
    const std::string before = readFilterLog();
    EXPECT_FALSE(reader.open());
    EXPECT_FALSE(reader.open());
    // The log is compared whole around both open calls, so even one line written by a failed open
    // would show up here.
    EXPECT_EQ(readFilterLog(), before) << "a missing block costs no log line";
    EXPECT_FALSE(reader.isWriterAlive());
    EXPECT_EQ(reader.fps(), 30u);
    EXPECT_EQ(reader.inputResolution(), std::make_pair(0, 0));
    EXPECT_FALSE(reader.readTo(frame.get()));
    std::uint8_t out[16];
    EXPECT_FALSE(reader.deliver(out, sizeof out, {4, 2}, 0));
    const std::string log = readFilterLog();
    EXPECT_NE(log.find("[fps]memory_ nullptr\r\n"), std::string::npos);
    EXPECT_NE(log.find("[inputResolution]inputResolution memory_ nullptr\r\n"), std::string::npos);
    EXPECT_NE(log.find("[readTo]!opened()\r\n"), std::string::npos);
    EXPECT_NE(log.find("[deliver]!opened()\r\n"), std::string::npos);
}

// A writer process and a reader process exchange frames through the flags;
// the reader keeps its mapping while the writer closes, reopens and dies.
TEST_F(vcamBlock, TwoProcessesExchangeFrames)
{
    // Each parent.send() tells the parent that one step is done, and each parent.wait() blocks
    // until the parent calls step(). If a wait or a write fails, the body returns, the child exits
    // and the pipe closes, so the parent's next stepped() returns false instead of hanging.
    ChildProcess writerProcess([](const ChildProcess::Channel &parent) {
        vx::SharedMemoryWriter writer;
        TestFrame first(640, 360, 640, 320, 1);
        TestFrame second(640, 360, 704, 352, 2);
        if (!writer.open())
            return;
        writer.setInputResolution({1280, 720});
        writer.setFps(60);
        parent.send();
        for (const TestFrame *frame : {&first, &second}) {
            if (!parent.wait() || !writer.writeFrame(frame->frame()))
                return;
            parent.send();
        }
        parent.wait();
        writer.close();
        parent.send();
        parent.wait();
        if (!writer.open())
            return;
        parent.send();
        parent.wait();
        // Ends without closing, as a crash would.
        ::_exit(0);
    });

    // The first stepped() returns once the child has opened and announced 1280x720 at 60 fps. The
    // block must then exist with mode 0600 and exactly kVirtualCameraMemorySize bytes.
    ASSERT_TRUE(writerProcess.stepped());
    struct stat info = {};
    const int fd = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &info), 0);
    ::close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, static_cast<off_t>(vx::kVirtualCameraMemorySize));

    vx::SharedMemoryReader reader;
    ASSERT_TRUE(reader.open());
    // BlockView maps the same block a second time, so the test can read the raw flags next to the
    // reader's own view.
    BlockView block;
    ASSERT_TRUE(block.valid());
    EXPECT_TRUE(reader.isWriterAlive());
    EXPECT_EQ(reader.fps(), 60u);
    EXPECT_EQ(reader.inputResolution(), std::make_pair(1280, 720));
    // Before the first write the flags stand at writable 1 and readable 0, so nothing can be read
    // yet.
    EXPECT_FALSE(reader.isReadable());
    EXPECT_FALSE(reader.readTo(frame.get())) << "no frame written yet";
    EXPECT_EQ(block->writable, 1);

    // Each step makes the child write one frame, with seeds 1 and 2 matching its two TestFrames.
    // The second frame has padded strides of 704 and 352, yet the reader reports 640 and 320 and
    // the same packed bytes, because the writer stores rows back to back at the picture's width.
    for (int seed : {1, 2}) {
        writerProcess.step();
        ASSERT_TRUE(writerProcess.stepped());
        const TestFrame expected(640, 360, 640, 320, seed);
        for (int read = 0; read < 2; ++read) {
            ASSERT_TRUE(reader.readTo(frame.get())) << "a frame can be read again until the next one";
            EXPECT_EQ(frame->width, 640u);
            EXPECT_EQ(frame->height, 360u);
            EXPECT_EQ(frame->format, 0);
            EXPECT_EQ(frame->linesize[0], 640);
            EXPECT_EQ(frame->linesize[1], 320);
            EXPECT_EQ(storedPlanes(*frame), expected.packed());
        }
        // 640*360*3/2 = 345600 bytes holds the packed luma plane and two quarter-size chroma
        // planes. Destination format 0 is the format readTo reports above, so deliver returns a
        // plain copy.
        std::vector<std::uint8_t> copy(640 * 360 * 3 / 2);
        ASSERT_TRUE(reader.deliver(copy.data(), copy.size(), {640, 360}, 0));
        EXPECT_EQ(copy, expected.packed());
        EXPECT_EQ(block->writable, 1);
        EXPECT_EQ(block->readable, 1);
    }

    // The third step makes the child call close. The alive flag drops to 0 and readTo fails, but
    // the fps and resolution the writer announced stay readable.
    writerProcess.step();
    ASSERT_TRUE(writerProcess.stepped());
    EXPECT_FALSE(reader.isWriterAlive());
    EXPECT_EQ(block->alive, 0);
    EXPECT_FALSE(reader.readTo(frame.get()));
    EXPECT_EQ(reader.fps(), 60u) << "announcements outlive the writer";
    EXPECT_EQ(reader.inputResolution(), std::make_pair(1280, 720));

    // The fourth step makes the child open again under the same name. The reader never remapped,
    // so the writer's open must reuse the block the reader still holds.
    writerProcess.step();
    ASSERT_TRUE(writerProcess.stepped());
    EXPECT_TRUE(reader.isWriterAlive()) << "the reopened block is the one the reader still holds";

    // The last step lets the child _exit without close. The alive flag is still 1, so
    // isWriterAlive cannot be going by that flag alone.
    writerProcess.step();
    const int status = writerProcess.join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(block->alive, 1) << "a writer that dies leaves its flags behind";
    EXPECT_FALSE(reader.isWriterAlive()) << "but not its lock";
}

TEST_F(vcamBlock, WriterStoresPlanesBackToBackWithTruncatedHalves)
{
    // Each case gives the source size and strides, then the linesizes the reader should report for
    // the stored planes.
    struct Case
    {
        int width, height, lumaStride, chromaStride;
        int storedLuma, storedChroma;
    };
    const Case cases[] = {
        {640, 360, 640, 320, 640, 320}, // packed: strides kept
        {641, 361, 704, 352, 641, 320}, // padded, odd: rows of w and w/2
        {640, 361, 640, 320, 640, 320}, // packed, odd height
        {320, 240, -320, -160, 320, 160}, // bottom-up rows
    };
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    vx::SharedMemoryReader reader;
    ASSERT_TRUE(reader.open());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " stride " << c.lumaStride);
        // TestFrame takes only positive strides, so the bottom-up case builds a top-down frame
        // first and flips it below.
        TestFrame source(c.width, c.height, std::abs(c.lumaStride), std::abs(c.chromaStride), 3);
        AVFrame *avFrame = source.frame();
        std::vector<std::uint8_t> expected = source.packed();
        // To flip a plane, data is moved to its last row and linesize is negated, so each step by
        // linesize walks up one row. The chroma row count is (h+1)/2, as TestFrame allocates it.
        // For 320x240 the luma pointer moves by 239*320 bytes.
        if (c.lumaStride < 0) {
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? c.height : (c.height + 1) / 2;
                avFrame->data[plane] += static_cast<std::ptrdiff_t>(rows - 1) * std::abs(avFrame->linesize[plane]);
                avFrame->linesize[plane] = -avFrame->linesize[plane];
            }
            // Rows now come out in reverse order.
            expected.clear();
            // The expected bytes are rebuilt by walking the flipped pointers with the truncated
            // counts h/2 and w/2. The source's last row therefore comes first, and the planes are
            // stored at 320 and 160 bytes per row.
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? c.height : c.height / 2;
                const int columns = plane == 0 ? c.width : c.width / 2;
                for (int row = 0; row < rows; ++row) {
                    for (int column = 0; column < columns; ++column)
                        expected.push_back(avFrame->data[plane][row * avFrame->linesize[plane] + column]);
                }
            }
        }
        ASSERT_TRUE(writer.writeFrame(avFrame));
        ASSERT_TRUE(reader.readTo(frame.get()));
        EXPECT_EQ(frame->linesize[0], c.storedLuma);
        EXPECT_EQ(frame->linesize[1], c.storedChroma);
        EXPECT_EQ(frame->linesize[2], c.storedChroma);
        EXPECT_EQ(storedPlanes(*frame), expected);
    }
}

TEST_F(vcamBlock, WriterRefusesFramesItCannotStore)
{
    vx::SharedMemoryWriter writer;
    TestFrame small(64, 32, 64, 32, 1);
    EXPECT_FALSE(writer.writeFrame(small.frame())) << "not open";
    writer.setFps(60); // no block: nothing happens
    ASSERT_TRUE(writer.open());
    BlockView block;
    ASSERT_TRUE(block.valid());
    // fps is 0 here, which shows the setFps call made before open left nothing behind. A freshly
    // opened block has alive 1, writable 1 and readable 0.
    EXPECT_EQ(block->fps, 0u);
    EXPECT_EQ(block->alive, 1);
    EXPECT_EQ(block->writable, 1);
    EXPECT_EQ(block->readable, 0);

    // A 4096x2160 frame, a frame whose format was changed to 23 and a null frame are all refused.
    // None of them sets readable or writes a width into the header.
    TestFrame tooLarge(4096, 2160, 4096, 2048, 1);
    TestFrame nv12(64, 32, 64, 32, 1);
    nv12.frame()->format = 23;
    EXPECT_FALSE(writer.writeFrame(tooLarge.frame()));
    EXPECT_FALSE(writer.writeFrame(nv12.frame()));
    EXPECT_FALSE(writer.writeFrame(nullptr));
    EXPECT_EQ(block->readable, 0);
    EXPECT_EQ(block->frame.width, 0u);

    // A 3840x2160 frame is accepted, so the block holds at least 3840*2160*3/2 bytes of planes.
    TestFrame largest(3840, 2160, 3840, 1920, 1);
    EXPECT_TRUE(writer.writeFrame(largest.frame()));

    // A reader is copying: the writer leaves the block as it is.
    block->writable = 0;
    // With writable cleared, writeFrame returns false, and the 3840-wide frame stays in the
    // header, still flagged readable.
    EXPECT_FALSE(writer.writeFrame(small.frame()));
    EXPECT_EQ(block->readable, 1);
    EXPECT_EQ(block->frame.width, 3840u);
    // writable is set back before close, so close starts from a normal state.
    block->writable = 1;

    // close clears all three flags, so a reader still mapped sees no writer and no frame.
    writer.close();
    EXPECT_EQ(block->alive, 0);
    EXPECT_EQ(block->writable, 0);
    EXPECT_EQ(block->readable, 0);
    writer.close(); // closing twice is harmless
}

TEST_F(vcamBlock, ReaderBacksOffWhileWriterIsCopying)
{
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    TestFrame source(64, 32, 64, 32, 1);
    ASSERT_TRUE(writer.writeFrame(source.frame()));
    vx::SharedMemoryReader reader;
    ASSERT_TRUE(reader.open());
    BlockView block;
    // Clearing readable by hand stands in for a writer that is partway through a copy.
    block->readable = 0; // the writer has begun its next frame
    EXPECT_FALSE(reader.readTo(frame.get()));
    // 64*32*2 = 4096 bytes is enough for format 1 at two bytes per pixel, as the deliver test
    // below shows, so the failure can only come from the flags.
    std::vector<std::uint8_t> out(64 * 32 * 2);
    EXPECT_FALSE(reader.deliver(out.data(), out.size(), {64, 32}, 1));
    EXPECT_EQ(block->writable, 1) << "the reader hands the block back";
}

// Each bad header is written over a good frame that is already in the block. Two readTo calls and
// one deliver must all fail, writable must end at 1, and the refusal must appear in the log only
// once for each header.
TEST_F(vcamBlock, HostileHeaderIsRefusedAndLoggedOnce)
{
    struct Header
    {
        std::uint32_t width, height;
        std::int32_t format;
    };
    const Header hostile[] = {
        {0, 360, 0},       {640, 0, 0}, {640, 360, 23}, {4097, 2160, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {65536, 65536, 0}, // wraps to 0 in 32 bits
        {12533761, 1, 0},
    };
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    TestFrame good(640, 360, 640, 320, 4);
    ASSERT_TRUE(writer.writeFrame(good.frame()));
    vx::SharedMemoryReader reader;
    ASSERT_TRUE(reader.open());
    BlockView block;
    std::vector<std::uint8_t> out(64);
    for (const Header &header : hostile) {
        SCOPED_TRACE(testing::Message() << header.width << "x" << header.height << " format " << header.format);
        block->frame.width = header.width;
        block->frame.height = header.height;
        block->frame.format = header.format;
        // before is taken again for each header, so added holds only the lines this header caused.
        const std::string before = readFilterLog();
        EXPECT_FALSE(reader.readTo(frame.get()));
        EXPECT_FALSE(reader.readTo(frame.get()));
        EXPECT_FALSE(reader.deliver(out.data(), out.size(),
                                    {static_cast<int>(header.width), static_cast<int>(header.height)}, 1));
        EXPECT_EQ(block->writable, 1);
        const std::string added = readFilterLog().substr(before.size());
        EXPECT_EQ(countOccurrences(added, "refused frame header: width=" + std::to_string(header.width)), 1) << added;
    }
    // A normal write rewrites the header, and the reader accepts frames again, so a refusal leaves
    // no lasting state in the reader.
    ASSERT_TRUE(writer.writeFrame(good.frame()));
    ASSERT_TRUE(reader.readTo(frame.get()));
    EXPECT_EQ(storedPlanes(*frame), good.packed());
}

TEST_F(vcamBlock, NameCarriesTheUserIdUnlessOverridden)
{
    // The fixture has set the override variable, so the name is just "/" followed by that
    // override.
    EXPECT_EQ(vx::VirtualCameraMemoryName(), "/" + name.name()) << "the override names the block exactly";
    ::unsetenv(vx::kVirtualCameraMemoryNameVariable);
    // The default name is read with the variable unset, then the override is set again at once.
    // ScopedBlockName's destructor unlinks whatever name VirtualCameraMemoryName gives, so without
    // this it would remove the default block instead of the test's block.
    const std::string own = vx::VirtualCameraMemoryName();
    ::setenv(vx::kVirtualCameraMemoryNameVariable, name.name().c_str(), 1);
    EXPECT_EQ(own, "/TAVRO STUDIO Virtual Camera." + std::to_string(::geteuid()));
}

TEST_F(vcamBlock, ABlockOfAnotherSizeIsRefusedByReadersAndReplacedByTheWriter)
{
    // A leftover of an older build, still mapped by a reader of its time.
    const int fd = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // O_EXCL makes sure the 4096-byte block is created here, with no leftover block under the same
    // name.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    auto *old = static_cast<std::uint8_t *>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(old, MAP_FAILED);
    // A marker in the last byte of the old mapping, checked again after the writer has opened the
    // name.
    old[4095] = 0x5A;

    const std::size_t before = readFilterLog().size();
    vx::SharedMemoryReader reader;
    // Both opens fail, but the refusal is written to the log only once, as checked below.
    EXPECT_FALSE(reader.open());
    EXPECT_FALSE(reader.open());
    const std::string refusal = "frame block " + vx::VirtualCameraMemoryName() + " has 4096 bytes, not "
        + std::to_string(vx::kVirtualCameraMemorySize) + ": refused";
    EXPECT_EQ(reader.refusal(), refusal);
    const std::string log = readFilterLog().substr(before);
    EXPECT_EQ(countOccurrences(log, "[open]" + refusal + "\r\n"), 1) << "said once, not at every frame";
    EXPECT_NE(log.find("[open]SharedMemoryHandler::open 4\r\n"), std::string::npos);
    EXPECT_EQ(log.find("SharedMemoryReader::open success"), std::string::npos);

    // The writer's open succeeds where the reader's did not. Afterwards the name holds a block of
    // the right size with mode 0600, while the old mapping still reads its marker.
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    EXPECT_EQ(writer.refusal(), "");
    struct stat info = {};
    const int block = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDONLY, 0);
    ASSERT_GE(block, 0);
    ASSERT_EQ(::fstat(block, &info), 0);
    ::close(block);
    EXPECT_EQ(info.st_size, static_cast<off_t>(vx::kVirtualCameraMemorySize));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(old[4095], 0x5A) << "the old mapping stays usable";
    ::munmap(old, 4096);

    // The same reader object that refused twice now opens the writer's block.
    EXPECT_TRUE(reader.open());
    EXPECT_TRUE(reader.isWriterAlive());
}

TEST_F(vcamBlock, AnotherUsersBlockIsRefusedWithAClearLine)
{
    // Only root can give the object to another uid with fchown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand an object to another user";
    constexpr uid_t kOther = 65534;
    // Pre-created under this user's name by someone else, of the right size.
    const int fd = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(vx::kVirtualCameraMemorySize)), 0);
    ASSERT_EQ(::fchown(fd, kOther, kOther), 0);
    ASSERT_EQ(::fchmod(fd, 0666), 0);
    ::close(fd);
    const std::string refusal = "frame block " + vx::VirtualCameraMemoryName() + " belongs to uid "
        + std::to_string(kOther) + ", not to this user (uid " + std::to_string(::geteuid()) + "): refused";

    const std::size_t before = readFilterLog().size();
    vx::SharedMemoryWriter writer;
    // The writer refuses the block on its owner, not its size, and keeps the reason in refusal().
    // writeFrame then fails because nothing is open.
    EXPECT_FALSE(writer.open());
    EXPECT_EQ(writer.refusal(), refusal);
    EXPECT_FALSE(writer.writeFrame(TestFrame(64, 32, 64, 32, 1).frame()));
    vx::SharedMemoryReader reader;
    EXPECT_FALSE(reader.open());
    EXPECT_FALSE(reader.open());
    // One writer open and two reader opens leave the refusal line in the filter log just once.
    EXPECT_EQ(countOccurrences(readFilterLog().substr(before), "[open]" + refusal + "\r\n"), 1);

    // Neither side took it over or removed it.
    struct stat info = {};
    const int block = ::shm_open(vx::VirtualCameraMemoryName().c_str(), O_RDONLY, 0);
    ASSERT_GE(block, 0);
    ASSERT_EQ(::fstat(block, &info), 0);
    ::close(block);
    // The owner and the mode are still the ones set above, so neither side took the block over.
    EXPECT_EQ(info.st_uid, kOther);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST_F(vcamBlock, DeliverCopiesOrConvertsFramesOfTheRequestedSize)
{
    constexpr int w = 64;
    constexpr int h = 32;
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    TestFrame source(w, h, w, w / 2, 5);
    ASSERT_TRUE(writer.writeFrame(source.frame()));
    const std::vector<std::uint8_t> planes = source.packed();
    // The planes are packed one after another: u starts at w*h = 2048 and v at 2048 + 32*16 =
    // 2560.
    const std::uint8_t *y = planes.data();
    const std::uint8_t *u = y + w * h;
    const std::uint8_t *v = u + (w / 2) * (h / 2);
    vx::SharedMemoryReader reader;
    ASSERT_TRUE(reader.open());
    BlockView block;

    // Same format: one copy, limited to the destination's length.
    std::vector<std::uint8_t> i420(w * h * 3 / 2 + 8, 0xAB);
    // Only 100 bytes are allowed, so only the first 100 luma bytes are copied, and byte 100 keeps
    // its 0xAB fill.
    ASSERT_TRUE(reader.deliver(i420.data(), 100, {w, h}, 0));
    EXPECT_TRUE(std::equal(y, y + 100, i420.begin()));
    EXPECT_EQ(i420[100], 0xAB);

    std::vector<std::uint8_t> nv12(w * h * 3 / 2);
    // For format 23 the output is the whole luma plane, then U and V alternating, one pair per
    // chroma sample.
    ASSERT_TRUE(reader.deliver(nv12.data(), nv12.size(), {w, h}, 23));
    EXPECT_TRUE(std::equal(y, y + w * h, nv12.begin()));
    for (int i = 0; i < (w / 2) * (h / 2); ++i) {
        ASSERT_EQ(nv12[w * h + 2 * i], u[i]) << i;
        ASSERT_EQ(nv12[w * h + 2 * i + 1], v[i]) << i;
    }

    std::vector<std::uint8_t> yuy2(w * h * 2);
    // For format 1, every two pixels take four bytes: Y0 U Y1 V. Each chroma row is shared by two
    // luma rows. For row 3, pair 5, the output starts at (3*64+10)*2 = 404 and reads chroma sample
    // 1*32+5 = 37.
    ASSERT_TRUE(reader.deliver(yuy2.data(), yuy2.size(), {w, h}, 1));
    for (int row = 0; row < h; ++row) {
        for (int pair = 0; pair < w / 2; ++pair) {
            const std::uint8_t *out = &yuy2[(row * w + 2 * pair) * 2];
            ASSERT_EQ(out[0], y[row * w + 2 * pair]);
            ASSERT_EQ(out[2], y[row * w + 2 * pair + 1]);
            ASSERT_EQ(out[1], u[(row / 2) * (w / 2) + pair]);
            ASSERT_EQ(out[3], v[(row / 2) * (w / 2) + pair]);
        }
    }
    EXPECT_EQ(block->writable, 1);

    // Another size: refused silently, and readTo still has the frame.
    const std::string before = readFilterLog();
    // 32x16 does not match the stored 64x32 frame, so deliver returns false without logging, and
    // the frame stays readable.
    EXPECT_FALSE(reader.deliver(nv12.data(), nv12.size(), {32, 16}, 23));
    EXPECT_EQ(readFilterLog(), before);
    EXPECT_TRUE(reader.readTo(frame.get()));

    // A destination too small for the converted picture is never written.
    std::vector<std::uint8_t> shortBuffer(w * h * 2, 0x5A);
    // 4095 bytes is one byte short of the 4096 that format 1 needs, so deliver fails, and every
    // byte keeps its 0x5A fill.
    EXPECT_FALSE(reader.deliver(shortBuffer.data(), w * h * 2 - 1, {w, h}, 1));
    EXPECT_EQ(std::count(shortBuffer.begin(), shortBuffer.end(), 0x5A), w * h * 2);

    // A format it cannot convert to: the context is made once, the refusal
    // is logged every time.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(reader.deliver(yuy2.data(), yuy2.size(), {w, h}, 3));
    EXPECT_EQ(block->writable, 1);
    const std::string log = readFilterLog();
    // Each of these context lines appears exactly once in the log.
    EXPECT_EQ(countOccurrences(log, "deliver sws context created: srcFmt=0 dstFmt=23 64x32"), 1);
    EXPECT_EQ(countOccurrences(log, "deliver sws context created: srcFmt=0 dstFmt=3 64x32"), 1);
    EXPECT_EQ(countOccurrences(log, "[deliver]deliver: unsupported dstFmt=3\r\n"), 2);
}

// The reader is destroyed inside the inner block, so its destructor lines are in the log before it
// is read. The writer stays open throughout.
TEST_F(vcamBlock, ReaderTracesItsLifeInOrder)
{
    vx::SharedMemoryWriter writer;
    ASSERT_TRUE(writer.open());
    {
        vx::SharedMemoryReader reader;
        ASSERT_TRUE(reader.open());
    }
    const std::string log = readFilterLog();
    std::size_t at = 0;
    for (const char *line :
         {"[SharedMemoryHandler]SharedMemoryHandler ctor", "[SharedMemoryReader]SharedMemoryReader ctor",
          "[open]SharedMemoryHandler::open 5", "[open]SharedMemoryReader::open success",
          "[~SharedMemoryReader]SharedMemoryReader dtor", "[~SharedMemoryHandler]SharedMemoryHandler dtor 1",
          "[close]SharedMemoryHandler::close 1", "[close]SharedMemoryHandler::close 2",
          "[~SharedMemoryHandler]SharedMemoryHandler dtor 2"}) {
        // Each search starts where the previous line was found, so the lines must appear in this
        // order.
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

} // namespace
