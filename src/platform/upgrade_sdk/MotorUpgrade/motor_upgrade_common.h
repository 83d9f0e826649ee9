#pragma once

// Plain functions shared by the chip protocol layers of the firmware upgrade:
// the Intel-HEX converter, CRC-16/X-25, the millisecond clock, the sleep and
// the file opener. They keep no state besides the replaceable sleep.

#include <cstdint>
#include <cstdio>
#include <string>

// The flat image a HEX file is converted into: this many bytes from the
// base address, 0xFF where no record writes.
constexpr std::uint32_t MCU_IMAGE_BUFFER_SIZE = 131072;
// Data bytes one HEX record may carry.
constexpr int HEX_LINE_MAX_SIZE = 64;

// Converts the Intel-HEX file into out, which holds MCU_IMAGE_BUFFER_SIZE
// bytes already filled with 0xFF. *size becomes the highest written byte
// less the base address plus one, so gaps stay 0xFF and count. 0 on
// success, -1 on failure (*size untouched). Diagnostics go to standard
// output.
int hex2Bin(const char *hexPath, std::uint8_t *out, std::uint32_t *size);

// Size of the file in bytes; -1 when it cannot be opened or measured.
long get_file_size(const char *path);

// CRC-16/X-25 of len bytes: "123456789" gives 0x906E.
std::uint16_t calc_crc16(const std::uint8_t *data, int len);

// Milliseconds since 1970 from the replaceable wall clock (vx::wallclock).
std::uint64_t get_timestamp_ms();

// Pauses the calling thread through the sleep function in use.
void sleep_ms(unsigned ms);

// Replaces the sleep of sleep_ms for the whole process (tests turn it into
// moving a fake clock); nullptr restores the real sleep.
using SleepMsFunction = void (*)(unsigned ms);
void set_sleep_ms_function(SleepMsFunction function);

// Opens a path given in UTF-8, which Linux takes as it is; null for a null
// or empty path or a null mode.
std::FILE *fopen_utf8(const char *path, const char *mode);

// The low 16 or all 32 bits of value, least significant byte first.
void put_le16(std::uint8_t *out, std::uint32_t value);
void put_le32(std::uint8_t *out, std::uint32_t value);

// 0-9, A-F and a-f give 0 to 15; every other character gives 0.
std::uint8_t hex_char_to_value(char c);

// Descriptor files (ini text) of the chip drivers.
// One line without its line end (LF or CR LF); false at the end of the
// file. A last line without a line end is read as well.
bool read_config_line(std::FILE *file, std::string &line);
// Splits a descriptor line into the key (the text before the first "=")
// and the value (the text after the last "="). False for a line that is
// skipped: empty, beginning with "#" or the digit "0", or without "=".
bool split_config_line(const std::string &line, std::string &key, std::string &value);
// An unsigned 32-bit hexadecimal number, "0x" and surrounding white space
// allowed, nothing else.
bool parse_hex_u32(const std::string &text, std::uint32_t &value);
