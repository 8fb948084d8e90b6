/*
 * Serves byte ranges of files whose middle is a run of zeros that is never stored, and builds such
 * files from APKs. Padding inserts one uncompressed zip entry between the existing entries and the
 * central directory, then rewrites the directory and end record to match. The entry's checksum is
 * computed from the zero count alone, so growing an APK costs little time or memory whatever its
 * target size.
 */
#include "tools/tabletsim/StoredFile.h"

#include <algorithm>
#include <array>

namespace tabletsim {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50, kEndSignature = 0x06054b50;
constexpr std::size_t kEndRecordBytes = 22, kLocalHeaderBytes = 30, kCentralHeaderBytes = 46;
constexpr const char* kPaddingName = "assets/filler.bin";

// Little-endian, as zip fields are. There is no bounds check: the caller must ensure four bytes
// exist at `at`.
std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}
std::uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}
// Writes the low `bytes` bytes, lowest first, and drops higher ones: Le(0x5A21, 2) gives 21 5A.
// Callers must check that a value fits.
std::string Le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The CRC-32 register is linear in its bits: one zero bit shifts it right and folds the
// polynomial in when bit 0 was set. `count` zero bytes are that step to the power 8·count,
// by squaring (32×32 bit matrices, each column the image of one bit).
using BitMatrix = std::array<std::uint32_t, 32>;

std::uint32_t Apply(const BitMatrix& matrix, std::uint32_t bits) {
    std::uint32_t out = 0;
    for (std::size_t i = 0; bits; ++i, bits >>= 1)
        if (bits & 1) out ^= matrix[i];
    return out;
}

// The result applies `inner` first, then `outer`; composing a step with itself doubles the number
// of bits it covers.
BitMatrix Compose(const BitMatrix& outer, const BitMatrix& inner) {
    BitMatrix out{};
    for (std::size_t i = 0; i < 32; ++i) out[i] = Apply(outer, inner[i]);
    return out;
}

std::uint32_t ZerosCrc(std::uint64_t count) {
    BitMatrix step{};
    // Column 0 is the polynomial, the image of a set bit 0. Every other column moves its bit one
    // place down.
    step[0] = 0xEDB88320u;
    for (std::size_t i = 1; i < 32; ++i) step[i] = 1u << (i - 1);
    std::uint32_t crc = 0xFFFFFFFFu;
    // Walks the binary digits of the bit count while `step` covers 1, 2, 4, 8... zero bits. Three
    // bytes are 24 bits, 11000 in binary, so only the steps for 8 and 16 are applied. A count of
    // zero skips the loop and returns 0, the CRC of empty data.
    for (std::uint64_t bits = count * 8; bits; bits >>= 1) {
        if (bits & 1) crc = Apply(step, crc);
        step = Compose(step, step);
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

std::string StoredFile::Range(std::uint64_t offset, std::uint64_t length) const {
    std::string out;
    // Capping the length first keeps a huge "read to the end" length from overflowing the sum.
    // With 100 bytes and offset 90, the end becomes min(100, 190) = 100. An offset past the end
    // leaves the loop nothing to do.
    const std::uint64_t end = std::min(Size(), offset + std::min(length, Size()));
    for (std::uint64_t at = offset; at < end;) {
        if (at < head.size()) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end, head.size()) - at);
            out.append(head, static_cast<std::size_t>(at), n);
            at += n;
        } else if (at < head.size() + zeros) {
            const std::uint64_t n = std::min(end, head.size() + zeros) - at;
            out.append(static_cast<std::size_t>(n), '\0');
            at += n;
        } else {
            const std::size_t from = static_cast<std::size_t>(at - head.size() - zeros);
            const std::size_t n = static_cast<std::size_t>(end - at);
            out.append(tail, from, n);
            at += n;
        }
    }
    return out;
}

StoredFile PaddedApk(const std::string& apk, std::uint64_t size) {
    const std::string name = kPaddingName;
    // The overhead of the new entry: 30 + 17 for the local header and name, 46 + 17 for the
    // directory record, 110 in all. Growing 1000 bytes to 5000 therefore takes 3890 zeros.
    const std::uint64_t added = kLocalHeaderBytes + name.size() + kCentralHeaderBytes + name.size();
    if (apk.size() < kEndRecordBytes || size < apk.size() + added) return {apk};
    const std::size_t end = apk.size() - kEndRecordBytes;
    // Accepts only an end record that closes the file exactly, with a comment length of zero.
    if (Read32(apk, end) != kEndSignature || Read16(apk, end + 20) != 0) return {apk};
    const std::uint16_t entries = Read16(apk, end + 10);
    const std::uint32_t directory_size = Read32(apk, end + 12), directory_at = Read32(apk, end + 16);
    // The directory must run right up to the end record, since the tail is rebuilt from those two
    // pieces alone. At 0xFFFF entries, the count plus one would not fit its 16-bit field.
    if (directory_at + std::uint64_t{directory_size} != end || entries == 0xFFFF) return {apk};
    const std::uint64_t zeros = size - apk.size() - added;
    // This sum is the directory's new offset, which has to fit a 32-bit field.
    if (directory_at + kLocalHeaderBytes + name.size() + zeros > 0xFFFFFFFFu) return {apk};
    const std::uint32_t crc = ZerosCrc(zeros);
    // Stored (method 0), no flags, a fixed time.
    const std::string common = Le(0, 2) + Le(0, 2) + Le(0x21, 2) + Le(0x5A21, 2) + Le(crc, 4) + Le(zeros, 4) + Le(zeros, 4) +
                               Le(name.size(), 2);
    StoredFile file;
    // The new local header starts where the directory used to, so earlier entries keep their
    // offsets and their old directory records can be copied unchanged.
    file.head = apk.substr(0, directory_at) + Le(kLocalSignature, 4) + Le(10, 2) + common + Le(0, 2) + name;
    file.zeros = zeros;
    const std::string central = Le(kCentralSignature, 4) + Le(10, 2) + Le(10, 2) + common + Le(0, 2) + Le(0, 2) + Le(0, 2) +
                                Le(0, 2) + Le(0, 4) + Le(directory_at, 4) + name;
    const std::uint64_t new_directory_at = file.head.size() + zeros;
    file.tail = apk.substr(directory_at, directory_size) + central + Le(kEndSignature, 4) + Le(0, 2) + Le(0, 2) +
                Le(entries + 1u, 2) + Le(entries + 1u, 2) + Le(directory_size + central.size(), 4) + Le(new_directory_at, 4) +
                Le(0, 2);
    return file;
}

}  // namespace tabletsim
