#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tabletsim {

// A file's bytes as the simulated tablet keeps them: `head`, then `zeros` zero bytes made only
// when read, then `tail`. A large APK keeps its real entries and central directory this way
// (hundreds of 40 MB apps cost a few kilobytes each); every other file is all `head`.
struct StoredFile {
    StoredFile() = default;
    StoredFile(std::string bytes) : head(std::move(bytes)) {}  // NOLINT: a whole file is a stored file

    std::string head;
    std::uint64_t zeros = 0;
    std::string tail;

    std::uint64_t Size() const { return head.size() + zeros + tail.size(); }
    // Up to `length` bytes from `offset` (fewer at the end, none past it).
    std::string Range(std::uint64_t offset, std::uint64_t length) const;
    std::string Whole() const { return Range(0, Size()); }
};

// `apk` grown to `size` bytes by a stored asset of zeros ("assets/filler.bin") placed before
// its central directory, so it stays a valid zip whose other entries are where they were. As
// it is when that cannot be done (not a zip this simple, a comment, already that big).
StoredFile PaddedApk(const std::string& apk, std::uint64_t size);

}  // namespace tabletsim
