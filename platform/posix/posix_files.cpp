// The data folder's files for every POSIX platform: opened by name in the current folder, which
// posix_enter_data_folder made the data folder, read and written at offsets, and held against
// another copy of the game from open to close.
#include "platform/posix/posix.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Open-or-create without truncating; a folder of that name is refused as the system refuses it there.
int open_or_create(const std::string& name, int access) {
    int fd = ::open(name.c_str(), access | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Two copies of the game ending together would each rewrite the table from what it read before the
// other wrote. Each holds the file from its open to its close (an advisory lock, which changes
// nothing in the file); the other waits for it, but no longer than this: a copy holding it that
// long is stopped (a box, Pause), and the game goes on as it did before the lock.
constexpr auto lock_wait = std::chrono::seconds(5);
constexpr auto lock_poll = std::chrono::milliseconds(10);

void hold_for_this_copy(int fd) {
    auto until = std::chrono::steady_clock::now() + lock_wait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return; // a file system without locks
        if (std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(lock_poll);
    }
}

} // namespace

int posix_file_open(const std::string& name, FileAccess& opened) {
    opened = {-1, true, true};
    int fd = open_or_create(name, O_RDWR);
    if (fd < 0) {
        opened.writable = false;
        fd = open_or_create(name, O_RDONLY);
    }
    if (fd < 0) {
        opened.readable = false;
        opened.writable = true;
        fd = open_or_create(name, O_WRONLY);
    }
    if (fd < 0) return errno;
    hold_for_this_copy(fd);
    opened.handle = fd;
    return 0;
}

std::int64_t posix_file_read(int handle, void* bytes, std::int64_t length, std::int64_t offset) {
    for (;;) {
        ssize_t r = ::pread(handle, bytes, std::size_t(length), off_t(offset));
        if (r >= 0) return r;
        if (errno != EINTR) return -errno;
    }
}

std::int64_t posix_file_write(int handle, const void* bytes, std::int64_t length, std::int64_t offset) {
    for (;;) {
        ssize_t w = ::pwrite(handle, bytes, std::size_t(length), off_t(offset));
        if (w >= 0) return w;
        if (errno != EINTR) return -errno;
    }
}

// A network file system may report at the close that a write did not reach the server. EINTR
// leaves the descriptor closed and says nothing of the data.
bool posix_file_close(int handle) { return ::close(handle) == 0 || errno == EINTR; }
