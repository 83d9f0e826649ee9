#pragma once

#include "SimFic760x.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::test {

// Result codes as the caller sees them.
constexpr int32_t kOk = 0;
constexpr int32_t kPointer = int32_t(0x80004003u);
constexpr int32_t kFail = int32_t(0x80004005u);
constexpr int32_t kUnexpected = int32_t(0x8000FFFFu);

std::vector<uint8_t> pattern(size_t size, uint8_t seed);

// Sums computed here from the formats' definitions, as the test oracle.
uint16_t onesSum16(const uint8_t *bytes, size_t words, bool bigEndian);
uint16_t blockRuleSum(uint16_t version, const uint8_t *bytes, size_t words);
uint32_t imageSum(const std::vector<uint8_t> &image);

uint16_t rdBe16(const uint8_t *p);
uint16_t rdLe16(const uint8_t *p);
uint32_t rdLe32(const uint8_t *p);
void wrBe16(uint8_t *p, uint16_t v);
void wrLe16(uint8_t *p, uint16_t v);
void wrLe32(uint8_t *p, uint32_t v);

struct ImagePart
{
    uint32_t address;
    std::vector<uint8_t> data;
};

// An "IMAGE+" image; with a full header the parts start at 0x400.
std::vector<uint8_t> makeImage(uint32_t chipField, uint32_t version,
                               const std::vector<ImagePart> &parts, bool fullHeader = true);
// A raw image of chip 0x761.
std::vector<uint8_t> makeRawImage(uint16_t version, uint32_t size = 0x14400);
// A partition table listing `entries`, with its check byte.
std::vector<uint8_t> makePartitionTable(const std::vector<uint32_t> &entries);

// A consistent USB descriptor block: manufacturer in slot 1, product in
// slot 2, serial number in slot 3, a video association without a string and
// an audio association with slot 5; 43 bytes of configuration set.
std::vector<uint8_t> makeDescBlock(uint16_t version, uint16_t length = 0x2000,
                                   const std::string &serial = "SN0001234");
void sealDescBlock(std::vector<uint8_t> &block); // block checksum

// A 4096-byte customer-memory block with format value `format` and the
// NUL-terminated device sign as its payload, both checksums right.
std::vector<uint8_t> makeCustomerMemory(uint16_t format, const std::string &sign);

// Common set-up: no real waits, synthetic RAM loaders as long as the real ones.
class FicTest : public ::testing::Test
{
public:
    static std::vector<unsigned> sleeps; // the waits the library asked for

protected:
    void SetUp() override;
    void TearDown() override;

    void removeLoaders();
    static std::vector<uint8_t> loaderBytes(uint32_t chip);

    SimFic760x chip;
    TempDir loaders;
};

} // namespace tavro::test
