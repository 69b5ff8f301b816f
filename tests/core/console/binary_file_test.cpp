#include "core/console/binary_file.h"
#include "core/host/host.h"
#include "core/seam/system.h"
#include "test_support.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct BinaryFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        reset_host();
        dir = fresh_test_folder("file");
    }
    void TearDown() override {
        reset_host();
        // Deleting the entries of a folder needs write and search rights on it, so the owner gets
        // them back first.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string path(const char* name) { return (dir / name).string(); }
    // Reads and clears in one step, so each check sees only the errors raised since the last one.
    std::uint32_t take_error() { return host_state.pending_error.exchange(0); }
    void write_bytes(const char* name, const std::string& bytes) {
        // The temporary stream is flushed and closed at the end of this statement, so the bytes
        // are in the file before a test opens it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string file_bytes(const char* name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(BinaryFileTest, MissingFileIsCreatedEmptyAndReadsZeros) {
    open_file(path("new.dat"), 1);
    ASSERT_EQ(take_error(), 0u);
    EXPECT_TRUE(fs::exists(path("new.dat")));
    EXPECT_EQ(fs::file_size(path("new.dat")), 0u);
    // Starts at 7 so that a result of 0 shows the read filled it in, and didn't just leave it
    // alone.
    float value = 7;
    read_at(1, 4, describe_bytes(&value, 4));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(take_error(), 0u);
    close_file(1);
}

TEST_F(BinaryFileTest, ReadAcrossTheEndZeroFillsTheRest) {
    // The file has positions 1 to 123. Index 121 is position 122, so a read of four bytes from
    // there finds two and runs two past the end.
    std::string bytes(123, '\0');
    bytes[121] = 'A';
    bytes[122] = 'B';
    write_bytes("f.dat", bytes);
    open_file(path("f.dat"), 1);
    unsigned char got[4] = {9, 9, 9, 9};
    read_at(1, 122, describe_bytes(got, 4));
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(got[0], 'A');
    EXPECT_EQ(got[1], 'B');
    EXPECT_EQ(got[2], 0);
    EXPECT_EQ(got[3], 0);
}

TEST_F(BinaryFileTest, WriteBeyondTheEndExtendsWithZeros) {
    open_file(path("w.dat"), 1);
    float value = 12;
    // Four bytes from position 4 fill positions 4 to 7: the file becomes 7 bytes long, and the
    // three before them must be zeros.
    write_at(1, 4, describe_bytes(&value, 4));
    close_file(1);
    std::string bytes = file_bytes("w.dat");
    ASSERT_EQ(bytes.size(), 7u);
    EXPECT_EQ(bytes.substr(0, 3), std::string(3, '\0'));
    float back;
    std::memcpy(&back, bytes.data() + 3, 4);
    EXPECT_EQ(back, 12.0f);
}

TEST_F(BinaryFileTest, OpeningNeverShortensAFile) {
    write_bytes("long.dat", std::string(500, 'z'));
    open_file(path("long.dat"), 1);
    float value = 1;
    // Overwrites offsets 3 to 6 only, so the 493 bytes from offset 7 on must survive both the open
    // and the write.
    write_at(1, 4, describe_bytes(&value, 4));
    close_file(1);
    std::string bytes = file_bytes("long.dat");
    EXPECT_EQ(bytes.size(), 500u);
    EXPECT_EQ(bytes.substr(7), std::string(493, 'z'));
}

// Every operation that does what it was asked raises nothing: each step of a file's life, in the
// order the table's visits take them, leaves no error pending.
TEST_F(BinaryFileTest, SuccessfulOperationsRaiseNoError) {
    write_bytes("old.dat", std::string(10, 'q'));
    float value = 12, back = 0;
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"open a missing file", [&] { open_file(path("new.dat"), 1); }},
        {"open an existing file", [&] { open_file(path("old.dat"), 2); }},
        {"read an empty file", [&] { read_at(1, 4, describe_bytes(&back, 4)); }},
        {"write beyond the end", [&] { write_at(1, 112, describe_bytes(&value, 4)); }},
        {"write inside the file", [&] { write_at(1, 4, describe_bytes(&value, 4)); }},
        {"write at position 1", [&] { write_at(2, 1, describe_bytes(&value, 4)); }},
        {"read inside the file", [&] { read_at(1, 4, describe_bytes(&back, 4)); }},
        {"read across the end", [&] { read_at(2, 8, describe_bytes(&back, 4)); }},
        {"write nothing", [&] { write_at(1, 4, describe_bytes(&value, 0)); }},
        {"close a file", [&] { close_file(1); }},
        {"close a file not open", [&] { close_file(1); }},
        {"close the other", [&] { close_file(2); }},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(host_state.pending_error.load(), 0u) << step.what;
        EXPECT_EQ(host_state.event_pending.load(), 0) << step.what;
        take_error();
        host_state.event_pending.store(0);
    }
    EXPECT_EQ(file_bytes("new.dat").size(), 115u);
    std::memcpy(&back, file_bytes("new.dat").data() + 3, 4);
    EXPECT_EQ(back, 12.0f);
    EXPECT_EQ(file_bytes("old.dat").substr(4), std::string(6, 'q'));
}

// Storage that moves one byte a call, or fails a transfer or a close with a given reason.
struct FaultyStorage {
    static inline const System* real = nullptr;
    static inline std::int64_t failure = 0; // minus an errno value, or 0 for nothing moved
    static inline bool fail = false, one_byte = false, close_fails = false;
    static std::int64_t read(int handle, void* bytes, std::int64_t length, std::int64_t offset) {
        if (fail) return failure;
        return real->file_read(handle, bytes, one_byte ? 1 : length, offset);
    }
    static std::int64_t write(int handle, const void* bytes, std::int64_t length, std::int64_t offset) {
        if (fail) return failure;
        return real->file_write(handle, bytes, one_byte ? 1 : length, offset);
    }
    static bool close(int handle) { return real->file_close(handle) && !close_fails; }
};

// A transfer the storage moves a byte at a time still moves every byte where it belongs; one that
// fails is reported by its cause; a close that could not keep what was written is a write's error.
TEST_F(BinaryFileTest, StorageThatStopsShortOrFailsIsReportedByItsCause) {
    System faulty = *the_system;
    FaultyStorage::real = the_system;
    faulty.file_read = FaultyStorage::read;
    faulty.file_write = FaultyStorage::write;
    faulty.file_close = FaultyStorage::close;
    the_system = &faulty;
    write_bytes("f.dat", "0123456789");
    open_file(path("f.dat"), 1);
    FaultyStorage::one_byte = true;
    write_at(1, 3, describe_bytes(const_cast<char*>("abcd"), 4));
    char back[6] = {};
    read_at(1, 2, describe_bytes(back, 6));
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(std::string(back, 6), "1abcd6");
    FaultyStorage::one_byte = false;
    struct Case {
        std::int64_t failure;
        std::uint32_t error;
    };
    float value = 1;
    for (Case c : {Case{-EIO, 75}, Case{-ENOSPC, 75}, Case{-EACCES, 70}, Case{-EPERM, 70}, Case{0, 75}}) {
        FaultyStorage::fail = true;
        FaultyStorage::failure = c.failure;
        write_at(1, 4, describe_bytes(&value, 4));
        EXPECT_EQ(take_error(), c.error) << "a write failing with " << -c.failure;
        if (c.failure != 0) {
            read_at(1, 4, describe_bytes(&value, 4));
            EXPECT_EQ(take_error(), c.error) << "a read failing with " << -c.failure;
        }
        host_state.event_pending.store(0);
    }
    FaultyStorage::fail = false;
    FaultyStorage::close_fails = true;
    close_file(1);
    EXPECT_EQ(take_error(), 75u);
    FaultyStorage::close_fails = false;
    the_system = FaultyStorage::real;
    EXPECT_EQ(file_bytes("f.dat"), "01abcd6789");
}

TEST_F(BinaryFileTest, PositionZeroAndNegativePositionsAreBadRecordNumbers) {
    open_file(path("p.dat"), 1);
    float value = 0;
    for (std::int64_t position : {0, -1, -1000}) {
        read_at(1, position, describe_bytes(&value, 4));
        EXPECT_EQ(take_error(), 63u);
        write_at(1, position, describe_bytes(&value, 4));
        EXPECT_EQ(take_error(), 63u);
    }
}

// Error 55 means the number is already in use; 52 means it is 0 or has no open file.
TEST_F(BinaryFileTest, FileNumberRules) {
    open_file(path("n.dat"), 1);
    open_file(path("n.dat"), 1);
    EXPECT_EQ(take_error(), 55u);
    open_file(path("n.dat"), 0);
    EXPECT_EQ(take_error(), 52u);
    float value = 0;
    read_at(7, 1, describe_bytes(&value, 4));
    EXPECT_EQ(take_error(), 52u);
    close_file(1);
    close_file(1); // the second close does nothing
    EXPECT_EQ(take_error(), 0u);
    write_at(1, 1, describe_bytes(&value, 4));
    EXPECT_EQ(take_error(), 52u);
    open_file(path("n.dat"), 1); // the number is free again
    EXPECT_EQ(take_error(), 0u);
}

// Root may write any file, so the check runs as an unprivileged user in a child process.
void drop_privileges() {
    // The group goes first, since a process that has given up root's user id may no longer change
    // its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
}

TEST_F(BinaryFileTest, ReadOnlyFileReadsButRefusesWrites) {
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end.
    write_bytes("ro.dat", std::string("\0\0\0\x00\x00\x40\x41", 7)); // 12.0f at position 4
    fs::permissions(path("ro.dat"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The child runs as another user and must be able to get into the folder.
    fs::permissions(dir, fs::perms::all);
    std::string name = path("ro.dat");
    // The exit code tells which step failed: 10 the open, 11 the read, 12 the write.
    EXPECT_EXIT(
        {
            drop_privileges();
            open_file(name, 1);
            if (take_error() != 0) std::_Exit(10);
            float value = 0;
            read_at(1, 4, describe_bytes(&value, 4));
            if (take_error() != 0 || value != 12.0f) std::_Exit(11);
            write_at(1, 4, describe_bytes(&value, 4));
            if (take_error() != 75) std::_Exit(12);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::file_size(name), 7u);
}

TEST_F(BinaryFileTest, UnwritableFolderIsPermissionDenied) {
    fs::create_directory(path("locked"));
    // Without write permission no file can be created inside, while read permission still lets
    // TearDown list the folder.
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir, fs::perms::all);
    std::string name = path("locked/numhisco.dat");
    EXPECT_EXIT(
        {
            drop_privileges();
            open_file(name, 1);
            std::_Exit(int(take_error()));
        },
        ::testing::ExitedWithCode(70), "");
}

TEST_F(BinaryFileTest, MissingFolderIsPathNotFound) {
    open_file(path("no-such-folder/numhisco.dat"), 1);
    EXPECT_EQ(take_error(), 76u);
    float value = 0;
    read_at(1, 1, describe_bytes(&value, 4)); // a failed open leaves the number free
    EXPECT_EQ(take_error(), 52u);
}

TEST_F(BinaryFileTest, FolderWithTheFilesNameIsRefused) {
    fs::create_directory(path("numhisco.dat"));
    open_file(path("numhisco.dat"), 1);
    EXPECT_EQ(take_error(), 70u);
    EXPECT_TRUE(fs::is_directory(path("numhisco.dat")));
}

TEST_F(BinaryFileTest, SystemReasonsMapToErrors) {
    // A missing file is created by the open, so ENOENT points to a missing folder, hence 76.
    EXPECT_EQ(open_error_for(ENOENT), 76);
    EXPECT_EQ(open_error_for(ENOTDIR), 76);
    EXPECT_EQ(open_error_for(EACCES), 70);
    EXPECT_EQ(open_error_for(EROFS), 70);
    EXPECT_EQ(open_error_for(ENXIO), 68);
    EXPECT_EQ(open_error_for(EMFILE), 53);
    EXPECT_EQ(open_error_for(EIO), 53);
}

TEST_F(BinaryFileTest, PendingErrorMakesEveryOperationInert) {
    open_file(path("e.dat"), 1);
    host_state.pending_error = 5;
    float value = 3;
    write_at(1, 1, describe_bytes(&value, 4));
    close_file(1);
    open_file(path("other.dat"), 2);
    // Still 5: the skipped operations didn't replace the first error with their own.
    EXPECT_EQ(host_state.pending_error.load(), 5u);
    EXPECT_FALSE(fs::exists(path("other.dat")));
    host_state.pending_error = 0;
    EXPECT_EQ(fs::file_size(path("e.dat")), 0u);
    open_file(path("e.dat"), 1);
    EXPECT_EQ(take_error(), 55u); // still open: the close did nothing
}

} // namespace
