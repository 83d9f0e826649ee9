/*
 * Helpers shared by the upgrade layers: Intel HEX conversion into a flat image buffer, file-size
 * and file-open helpers, the CRC-16 of the CW32 frames, millisecond time and a replaceable sleep,
 * config-line reading and hex-number parsing, and little-endian byte writers. hex2Bin reads the
 * file into filtered text and passes it to convertRecords, which decodes the records through
 * HexText. sleep_ms calls through an atomic function pointer, so set_sleep_ms_function can swap
 * the implementation from any thread, and null restores the real sleep.
 */
#include "motor_upgrade_common.h"

#include "frameworks/qt/tool/WallClock.h"

#include <array>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void realSleep(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::atomic<SleepMsFunction> g_sleep{&realSleep};

// The HEX text with line ends and other control characters already
// dropped, read two digits at a time.
class HexText
{
public:
    HexText(const char *text, long length)
        : text_(text)
        , length_(length)
    {
    }

    bool has(long digits) const { return pos_ + digits <= length_; }
    bool atEnd() const { return pos_ >= length_; }
    char peek() const { return text_[pos_]; }
    void skip() { ++pos_; }
    // Reads two characters without a bounds check, so callers test has() first. Non-hex characters
    // count as 0 through hex_char_to_value, and the record checksum is left to catch them.
    std::uint8_t byte()
    {
        const std::uint8_t high = hex_char_to_value(text_[pos_]);
        const std::uint8_t low = hex_char_to_value(text_[pos_ + 1]);
        pos_ += 2;
        return static_cast<std::uint8_t>(high << 4 | low);
    }

private:
    const char *text_;
    long length_;
    long pos_ = 0;
};

// Reads the HEX records of text into out; the size of the image on success.
bool convertRecords(const char *text, long length, std::uint8_t *out, std::uint32_t &imageSize)
{
    HexText hex(text, length);
    std::uint32_t upper = 0;
    std::uint32_t base = 0;
    bool baseSet = false;
    // End offset of the furthest data byte written, which becomes the image size. Gaps between
    // records count toward it but are never filled here.
    std::uint32_t highest = 0;
    std::array<std::uint8_t, HEX_LINE_MAX_SIZE> data{};

    while (!hex.atEnd()) {
        // Anything outside a record is echoed to standard output and skipped.
        if (hex.peek() != ':') {
            std::printf("%c", hex.peek());
            hex.skip();
            continue;
        }
        hex.skip();
        // count, offset and type come first; a record cut off by the end of
        // the text is refused before any of it is read past the end.
        if (!hex.has(8)) {
            std::printf("hex record runs past the end of the file\n");
            return false;
        }
        const std::uint8_t count = hex.byte();
        const std::uint8_t offsetHigh = hex.byte();
        const std::uint8_t offsetLow = hex.byte();
        const std::uint8_t type = hex.byte();
        if (count > HEX_LINE_MAX_SIZE) {
            std::printf("当前行数据缓存不足，请增加 HEX_LINE_MAX_SIZE 的大小\r\n");
            return false;
        }
        if (!hex.has(2L * count + 2)) {
            std::printf("hex record runs past the end of the file\n");
            return false;
        }
        // All record bytes, the checksum included, must sum to 0 modulo 256.
        unsigned sum = count + offsetHigh + offsetLow + type;
        for (int i = 0; i < count; ++i) {
            data[std::size_t(i)] = hex.byte();
            sum += data[std::size_t(i)];
        }
        const std::uint8_t checksum = hex.byte();
        sum += checksum;
        const std::uint32_t offset = std::uint32_t(offsetHigh) << 8 | offsetLow;
        if ((sum & 0xFF) != 0) {
            std::printf("校验失败@ :%02X%04X%02X...%02X\r\n", count, unsigned(offset), type, checksum);
            return false;
        }

        // Record types other than 00, 02 and 04, end-of-file included, are checksummed and then
        // ignored, and decoding continues to the end of the text.
        if (type == 0x00) {
            // Example: after a 04 record with data 08 00 at offset 0, upper is 0x0800 and base is
            // 0x08000000. A data record at offset 0x0100 with 16 bytes then lands at out + 0x100
            // and raises highest to 0x110.
            const std::uint32_t address = upper * 65536u + offset;
            if (address < base) {
                std::printf("当前操作地址小于基地址，无法写入\r\n");
                return false;
            }
            // Computed in 64 bits, so the end cannot wrap before it is compared with the buffer
            // size.
            const std::uint64_t end = std::uint64_t(address - base) + count;
            if (end > MCU_IMAGE_BUFFER_SIZE) {
                std::printf("hex record outside image buffer\n");
                return false;
            }
            if (count > 0) {
                std::memcpy(out + (address - base), data.data(), count);
                if (end > highest)
                    highest = std::uint32_t(end);
            }
        } else if (type == 0x02 || type == 0x04) {
            // Both move the upper address bits by 65536 per unit.
            if (count < 2) {
                std::printf("hex address record too short\n");
                return false;
            }
            upper = std::uint32_t(data[0]) << 8 | data[1];
            // Only the first address record sets base. Data before any address record uses base 0,
            // and a later address below base is refused.
            if (!baseSet) {
                base = upper * 65536u + offset;
                baseSet = true;
            }
        }
    }
    imageSize = highest;
    return true;
}

} // namespace

int hex2Bin(const char *hexPath, std::uint8_t *out, std::uint32_t *size)
{
    if (!hexPath || !out || !size) {
        std::printf("hex2Bin input nullptr\n");
        return -1;
    }
    std::printf("hex_file_path: %s\n", hexPath);

    const long fileSize = get_file_size(hexPath);
    if (fileSize <= 0) {
        std::printf("hex2Bin get_file_size failed: %ld\n", fileSize);
        return -1;
    }
    std::FILE *file = fopen_utf8(hexPath, "r");
    if (!file)
        return -1;
    char *text = static_cast<char *>(std::malloc(std::size_t(fileSize) + 1));
    if (!text) {
        std::printf("hex2Bin malloc failed\n");
        std::fclose(file);
        return -1;
    }
    long length = 0;
    int c = 0;
    // Only printable ASCII is kept, which drops line ends, and a 0xFF byte ends the read like EOF.
    // The fileSize bound keeps writes inside the buffer, which has one extra byte for the
    // terminator.
    while (length < fileSize && (c = std::fgetc(file)) != EOF && c != 0xFF) {
        if (c >= 0x20 && c <= 0x7F)
            text[length++] = static_cast<char>(c);
    }
    text[length] = '\0';
    std::fclose(file);
    std::printf("mcu hex文件的长度：%d\n", int(length));

    std::uint32_t imageSize = 0;
    const bool converted = convertRecords(text, length, out, imageSize);
    std::free(text);
    // *size is written only on success.
    if (!converted)
        return -1;
    *size = imageSize;
    std::printf("hex to bin file size: %d\n", int(imageSize));
    return 0;
}

long get_file_size(const char *path)
{
    std::FILE *file = fopen_utf8(path, "rb");
    if (!file) {
        std::perror("Failed to open file");
        return -1;
    }
    // The file is opened in binary, so the end offset is the byte count; an empty file gives 0,
    // which hex2Bin refuses.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::perror("Failed to seek to end of file");
        std::fclose(file);
        return -1;
    }
    const long size = std::ftell(file);
    if (size < 0) {
        std::perror("Failed to get file size");
        std::fclose(file);
        return -1;
    }
    std::rewind(file);
    std::fclose(file);
    return size;
}

std::uint16_t calc_crc16(const std::uint8_t *data, int len)
{
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
            t[i] = static_cast<std::uint16_t>(crc);
        }
        return t;
    }();
    // Uses the reflected table for polynomial 0x8408, starts at 0xFFFF and complements the result.
    // Null data or a non-positive len skips the loop.
    unsigned crc = 0xFFFF;
    for (int i = 0; data && i < len; ++i)
        crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
    return static_cast<std::uint16_t>(~crc);
}

std::uint64_t get_timestamp_ms()
{
    return static_cast<std::uint64_t>(vx::wallclock::nowMs());
}

void sleep_ms(unsigned ms)
{
    g_sleep.load(std::memory_order_acquire)(ms);
}

void set_sleep_ms_function(SleepMsFunction function)
{
    // A null function restores the real sleep, so sleep_ms always has something to call.
    g_sleep.store(function ? function : &realSleep, std::memory_order_release);
}

std::FILE *fopen_utf8(const char *path, const char *mode)
{
    // A null or empty path or a null mode gives nullptr; any other path goes to std::fopen
    // unchanged.
    if (!path || !*path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

std::uint8_t hex_char_to_value(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    // Any other character maps to 0 rather than to an error: parse_hex_u32 tests isxdigit first,
    // and convertRecords relies on its checksum.
    return 0;
}

bool read_config_line(std::FILE *file, std::string &line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // False only when EOF comes before any character, so an empty line in the middle and a last
    // line without a newline both return true. A trailing CR is removed for CRLF files.
    return any;
}

bool split_config_line(const std::string &line, std::string &key, std::string &value)
{
    if (line.empty() || line[0] == '#' || line[0] == '0')
        return false;
    // Neither the key nor the value is trimmed of whitespace.
    const std::size_t firstEq = line.find('=');
    if (firstEq == std::string::npos)
        return false;
    key = line.substr(0, firstEq);
    value = line.substr(line.rfind('=') + 1);
    return true;
}

bool parse_hex_u32(const std::string &text, std::uint32_t &value)
{
    std::size_t i = 0;
    const auto space = [&](std::size_t at) { return std::isspace(static_cast<unsigned char>(text[at])) != 0; };
    while (i < text.size() && space(i))
        ++i;
    // A lone "0x" has no digits after it and is refused. Example: "  0x0800C000 " gives
    // 0x0800C000.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        number = number << 4 | hex_char_to_value(text[i]);
        // Checked after each digit, so a value beyond 32 bits fails instead of wrapping; leading
        // zeros pass because only the value is tested.
        if (number > 0xFFFFFFFFull)
            return false;
    }
    while (i < text.size() && space(i))
        ++i;
    if (digits == 0 || i != text.size())
        return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

void put_le16(std::uint8_t *out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_le32(std::uint8_t *out, std::uint32_t value)
{
    // Example: 0x08001234 becomes 34 12 00 08.
    put_le16(out, value);
    put_le16(out + 2, value >> 16);
}
