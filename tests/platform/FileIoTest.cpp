#include "platform/FileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "tests/support/TempFolder.h"

namespace {

// Files with a size are read in one go; files without one (a pipe here, /proc in use) are
// read to their end through a growing buffer: every length around the growth steps comes
// back whole.
TEST(FileIoTest, ReadWholeFileReadsFilesWithAndWithoutASize) {
    testsupport::TempFolder folder;
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                                     std::size_t{8193}, std::size_t{300000}}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 23);
        const std::string file = folder / "sized";
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(platform::ReadWholeFile(file), bytes) << length;

        const std::string fifo = folder / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
        EXPECT_EQ(platform::ReadWholeFile(fifo), bytes) << length;
        writer.join();
        std::remove(fifo.c_str());
    }
    EXPECT_FALSE(platform::ReadWholeFile(folder / "missing"));
}

}  // namespace
