/*
 * Fills a tablet with any number of made-up user apps, each with a PNG icon built in memory. The
 * picture is assembled from the inside out: raw pixel rows, a zlib stream around them, then PNG
 * chunks with their checksums. Nothing is random, so the same count gives the same apps on every
 * run.
 */
#include "tools/tabletsim/GeneratedApps.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tabletsim {
namespace {

// The usual table-driven CRC-32 with reversed bits, as PNG requires. The table is computed on the
// first call and kept.
std::uint32_t Crc32(const std::string& bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts the data alone, but the checksum covers the type as well.
std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

}  // namespace

std::string SolidPng(int size, std::uint32_t rgb) {
    // A row is one filter byte and three bytes per pixel: 145 bytes at size 48, 6960 for the whole
    // icon.
    std::string rows;
    for (int y = 0; y < size; ++y) {
        rows += '\0';  // no filter
        for (int x = 0; x < size; ++x) rows += {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
    }
    // zlib stream of stored deflate blocks (at most 65535 bytes each) and the Adler-32.
    std::string zlib = "\x78\x01";
    for (std::size_t at = 0; at < rows.size(); at += 65535) {
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(65535, rows.size() - at));
        // A stored block starts with the final-block flag, then its length and the length's
        // complement, low byte first. For 6960 bytes (0x1B30) the header is 01 30 1B CF E4.
        zlib += static_cast<char>(at + length >= rows.size() ? 1 : 0);
        zlib += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), static_cast<char>(~length & 0xFF),
                 static_cast<char>((~length >> 8) & 0xFF)};
        zlib += rows.substr(at, length);
    }
    // Adler-32 runs over the uncompressed rows, not the block headers, and is stored high byte
    // first, unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (const char byte : rows) {
        a = (a + static_cast<unsigned char>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    zlib += BigEndian((b << 16) | a);
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    const std::string header = BigEndian(static_cast<std::uint32_t>(size)) + BigEndian(static_cast<std::uint32_t>(size)) +
                               std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

void AddGeneratedApps(TabletState& tablet, int count) {
    for (int i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", i);
        // The size cycles through 0 to 49 MiB plus a part that grows with the number: app 7 has
        // 7340032 + 28693 = 7368725 bytes. The colour's multiplier is odd, so apps get different
        // colours until 24 bits run out.
        AppPackage package;
        package.package = std::string("com.generated.app") + number;
        package.label = std::string("应用 ") + number;
        package.version_code = static_cast<std::uint32_t>(i);
        package.version_name = "1." + std::to_string(i);
        package.size = 1048576ull * static_cast<std::uint64_t>(i % 50) + static_cast<std::uint64_t>(i) * 4099;
        package.icon_png = SolidPng(48, (static_cast<std::uint32_t>(i) * 2654435761u) & 0xFFFFFF);
        tablet.AddPackage(std::move(package));
    }
}

}  // namespace tabletsim
