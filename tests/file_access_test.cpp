// Reading files through DOS: the direct and buffered paths with their DOS
// call counts, FileSize keeping the position, seeks, and read-only files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "frame/file_access.h"
#include "frame/host.h"
#include "tests/test_machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestPc;

// Builds n bytes where byte i is (i * 7 + i / 251) & 0xFF. The i / 251 term shifts the sequence
// every 251 bytes so that it does not repeat every 256: byte 256 is 1 while byte 0 is 0. A read
// from a wrong offset therefore shows up in the compare.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Writes a 70000-byte and a 1000-byte file into a fresh temporary directory, and Config points the
// machine's data directory at it.
struct Files {
    TempDir dir;
    std::string big = Pattern(70000);
    std::string small = Pattern(1000);
    Files() {
        dir.Write("BIG.DAT", big);
        dir.Write("small.dat", small);
    }
    pc::MachineConfig Config() const {
        auto c = TestPc::Defaults();
        c.data_dir = dir.path;
        return c;
    }
};

// Each case lists the DOS read sizes it expects. 70000 bytes into low memory go straight to the
// destination as 65520 plus 4480. A high destination is filled through the transfer buffer in
// 256-byte requests, four covering the 1000 bytes and a fifth finding none. A zero-length read
// makes no request, and the upper-case name still opens small.dat.
TEST(FileAccess, ReadsDirectlyBelowOneMegabyteAndThroughTheBufferAbove) {
    Files files;
    const struct {
        const char* name;
        bool high;
        std::uint32_t ask;
        std::uint32_t expect_read;
        std::vector<std::uint16_t> dos_reads;
    } cases[] = {
        {"BIG.DAT", false, 70000, 70000, {65520, 4480}},
        {"small.dat", true, 4096, 1000, {256, 256, 256, 256, 256}},
        {"SMALL.DAT", false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc(files.Config());
        std::uint32_t got = 0;
        bool ok = false;
        std::string bytes;
        pc.Run([&] {
            TransferBuffer = HostAllocLow(kTransferBufferSize);
            // One byte more than asked, so that even the zero-length case has a real destination.
            std::uint8_t* dest = c.high ? HostAllocHigh(c.ask + 1) : HostAllocLow(c.ask + 1);
            ASSERT_TRUE(FileOpen(c.name));
            // Cleared after the open so that only the requests made by FileRead are compared.
            pc.machine->dos.read_requests.clear();
            ok = FileRead(dest, c.ask, got);
            bytes.assign(reinterpret_cast<char*>(dest), got);
            FileClose();
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, c.expect_read);
        EXPECT_EQ(pc.machine->dos.read_requests, c.dos_reads);
        const std::string& source = std::string(c.name) == "BIG.DAT" ? files.big : files.small;
        EXPECT_EQ(bytes, source.substr(0, got));
    }
}

// Seeks to 44 first, so the one byte read after FileSize must be byte 44 of the file; this holds
// only if FileSize leaves the position where it was.
TEST(FileAccess, SizeKeepsThePositionAndSeekReturnsTheNewOne) {
    Files files;
    TestPc pc(files.Config());
    std::uint32_t size = 0, at = 0, got = 0;
    std::uint8_t first = 0;
    pc.Run([&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ASSERT_TRUE(FileOpen("small.dat"));
        ASSERT_TRUE(FileSeek(44, 0, at));
        ASSERT_TRUE(FileSize(size));
        ASSERT_TRUE(FileRead(&first, 1, got));
        ASSERT_TRUE(FileClose());
    });
    EXPECT_EQ(at, 44u);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(first, static_cast<std::uint8_t>(files.small[44]));
}

// Parent-relative, absolute, drive-prefixed and wildcard names all fail to open. A file with its
// write permission removed still opens, so opening asks only for read access.
TEST(FileAccess, FailuresComeFromDosAndNamesStayInTheDataDirectory) {
    Files files;
    files.dir.Write("ro.dat", "x");
    ::chmod((files.dir.path / "ro.dat").c_str(), 0444);
    TestPc pc(files.Config());
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"missing.dat", false}, {"../small.dat", false}, {"/etc/passwd", false}, {"C:SMALL.DAT", false},
        {"sm*.dat", false},     {"ro.dat", true},        {"small.dat", true},
    };
    for (const auto& c : cases) {
        bool opened = false;
        pc.Run([&] {
            TransferBuffer = HostAllocLow(kTransferBufferSize);
            opened = FileOpen(c.name);
            if (opened) FileClose();
        });
        EXPECT_EQ(opened, c.opens) << c.name;
    }
    // No case, whether it failed or not, may leave a DOS handle open.
    EXPECT_EQ(pc.machine->dos.OpenHandles(), 0);
}

TEST(FileAccess, AFileOpenedInsideAnotherKeepsTheOuterHandle) {
    // The song switch in the sound interrupt opens a file while the
    // foreground may have one open.
    Files files;
    TestPc pc(files.Config());
    std::uint8_t outer[2] = {};
    std::uint8_t inner = 0;
    std::uint32_t got = 0;
    pc.Run([&] {
        TransferBuffer = HostAllocLow(kTransferBufferSize);
        ASSERT_TRUE(FileOpen("small.dat"));
        ASSERT_TRUE(FileRead(&outer[0], 1, got));
        ASSERT_TRUE(FileOpen("BIG.DAT"));
        ASSERT_TRUE(FileRead(&inner, 1, got));
        // Closing the inner file must leave the outer one open at its position, so the next read
        // returns byte 1 of small.dat.
        ASSERT_TRUE(FileClose());
        ASSERT_TRUE(FileRead(&outer[1], 1, got));
        ASSERT_TRUE(FileClose());
    });
    EXPECT_EQ(outer[0], static_cast<std::uint8_t>(files.small[0]));
    EXPECT_EQ(outer[1], static_cast<std::uint8_t>(files.small[1]));
    EXPECT_EQ(inner, static_cast<std::uint8_t>(files.big[0]));
}

}  // namespace
