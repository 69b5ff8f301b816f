#include "platform/posix/posix.h"

#include "core/seam/port.h"
#include "core/seam/system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

bool program_folder(const char* exe_path, char* folder, std::size_t folder_size) {
    // Only '/' separates folders here: '\\' and ':' are ordinary characters in a Linux file name.
    const char* slash = std::strrchr(exe_path, '/');
    if (!slash) return false;
    std::size_t keep = std::size_t(slash - exe_path);
    if (keep == 0) keep = 1; // the root folder keeps its slash
    if (keep >= folder_size) return false;
    std::memcpy(folder, exe_path, keep);
    folder[keep] = 0;
    return true;
}

std::string_view data_home_folder(const char* xdg_data_home, const char* home, char* out, std::size_t size) {
    // The base-directory rules ignore a relative XDG_DATA_HOME.
    // A value that cannot be used (relative, or too long for a path) falls back to HOME's.
    if (xdg_data_home && xdg_data_home[0] == '/') {
        int n = std::snprintf(out, size, "%s/numbers", xdg_data_home);
        if (n > 0 && std::size_t(n) < size) return {out, std::size_t(n)};
    }
    if (home && home[0] == '/') {
        int n = std::snprintf(out, size, "%s/.local/share/numbers", home);
        if (n > 0 && std::size_t(n) < size) return {out, std::size_t(n)};
    }
    return {};
}

namespace {

// Makes each missing folder of path with the player's rights, as mkdir -p does.
bool make_folders(char* path) {
    for (char* p = path + 1;; ++p) {
        if (*p != '/' && *p != 0) continue;
        char kept = *p;
        *p = 0;
        bool made = mkdir(path, 0777) == 0 || errno == EEXIST;
        *p = kept;
        if (!made) return false;
        if (kept == 0) return true;
    }
}

[[noreturn]] void fail_data_folder(const char* folder, int reason) {
    std::fprintf(stderr, "numbers: cannot use the folder for the high-score table %s: %s\n", folder,
                 std::strerror(reason));
    system_end(exit_no_data_folder);
}

} // namespace

void posix_enter_data_folder() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    char folder[PATH_MAX];
    if (n > 0) exe[n] = 0;
    if (n <= 0 || !program_folder(exe, folder, sizeof folder)) {
        std::fputs("numbers: cannot tell where the program is (/proc/self/exe); the high-score table "
                   "is kept in the current folder\n",
                   stderr);
        return;
    }
    // The marker is installed beside the program; only then is the executable's folder not the
    // player's to write. Its presence decides, never whether the folder happens to be writable.
    char marker[PATH_MAX];
    bool installed =
        std::snprintf(marker, sizeof marker, "%s/%s", folder, installed_marker) < int(sizeof marker) &&
        access(marker, F_OK) == 0;
    if (!installed) {
        // Names resolve in the executable's folder; where it cannot be entered, in the folder the
        // program was started in, so a failed chdir is no error here.
        [[maybe_unused]] int entered = chdir(folder);
        return;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    char data[PATH_MAX];
    if (data_home_folder(std::getenv("XDG_DATA_HOME"), home, data, sizeof data).empty())
        fail_data_folder("(no home folder)", ENOENT);
    if (!make_folders(data)) fail_data_folder(data, errno);
    if (chdir(data) != 0) fail_data_folder(data, errno);
}

namespace {

// The arithmetic-fault handler may only do what is safe inside a signal handler, so it hands the
// report to a thread of its own. A thread whose instruction faulted cannot go on and waits there
// for the process to end; a signal another process sent (kill) asks only for the report, and the
// thread it happened to land on, often the front end's own, carries on and shows it.
int fault_pipe[2] = {-1, -1};
void (*fault_report)(std::int32_t) = nullptr;

void on_arithmetic_fault(int, siginfo_t* info, void*) {
    bool sent = info->si_code <= 0; // SI_USER, SI_QUEUE, SI_TKILL: from a process, not the CPU
    int saved = errno;
    char number = 11;
    // The pipe holds a report already when it is full: one is enough.
    if (write(fault_pipe[1], &number, 1) != 1 && errno != EAGAIN) _exit(exit_critical_error);
    errno = saved;
    if (sent) return;
    for (;;) pause();
}

void fault_reporter() {
    char number = 0;
    for (;;) {
        pollfd in{fault_pipe[0], POLLIN, 0};
        poll(&in, 1, -1);
        if (read(fault_pipe[0], &number, 1) == 1) break;
    }
    fault_report(number);
}

} // namespace

void posix_trap_faults(void (*report)(std::int32_t number)) {
    fault_report = report;
    if (pipe2(fault_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("numbers: no pipe for arithmetic-fault reports");
        system_end(exit_critical_error);
    }
    std::thread(fault_reporter).detach();
    struct sigaction action {};
    action.sa_sigaction = on_arithmetic_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

void posix_report_fault(std::int32_t number) {
    port_event({.kind = EventKind::fault, .code = std::uint32_t(number)});
}

void posix_start_up() {
    posix_enter_data_folder();
    posix_trap_faults(posix_report_fault);
}

int posix_signal_fd(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

int posix_take_signal(int fd) {
    signalfd_siginfo info{};
    if (read(fd, &info, sizeof info) != sizeof info) return 0;
    return int(info.ssi_signo);
}

namespace {

// Which of descriptors 0 to 2 the process was started without. Written before main, then only read.
bool stream_closed[3] = {};

// Runs before main and before any constructor of ours opens anything: a descriptor opened while 0,
// 1 or 2 is closed takes that number, and then our lines go into a signal descriptor, a pipe or
// the display's connection, and a closed input is never seen to end.
__attribute__((constructor(101))) void open_closed_standard_streams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        stream_closed[fd] = true;
        // The lowest free number is fd itself; where even /dev/null cannot be opened nothing else
        // can be trusted to be opened where it should.
        if (open("/dev/null", O_RDONLY) != fd) _exit(exit_critical_error);
    }
    // A write to a reader that is gone (a closed pipe, a dead display's socket) fails with EPIPE
    // and the program ends in order; by default SIGPIPE would kill it in the middle of its end.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int posix_open_nonblocking(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))) return -1;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::int64_t posix_write_until(int fd, std::string_view bytes, std::int64_t deadline_ms) {
    std::int64_t written = 0;
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            std::int64_t left = deadline_ms - posix_now_ms();
            if (left <= 0) break;
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, int(std::min<std::int64_t>(left, 1000)));
            continue;
        }
        if (n <= 0) return -1;
        bytes.remove_prefix(std::size_t(n));
        written += n;
    }
    return written;
}

bool posix_stream_was_closed(int fd) { return fd >= 0 && fd < 3 && stream_closed[fd]; }

// The signal an orderly end was asked for by. Written by the thread that reads signals, read by
// the thread that ends the process.
static std::atomic<int> ending_signal{0};

void posix_end_for_signal(int signal) { ending_signal.store(signal); }

void posix_say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void posix_say_at_end(std::string_view line) {
    int fd = posix_open_nonblocking(STDERR_FILENO);
    posix_write_until(fd >= 0 ? fd : STDERR_FILENO, line, posix_now_ms() + end_write_ms);
    if (fd >= 0) close(fd);
}

void posix_end(int status) {
    if (status == end_under_way)
        for (;;) posix_sleep(1000); // the first end ends the process
    if (int signal = ending_signal.load(); signal != 0 && status == 0) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "numbers: ended by SIG%s\n", sigabbrev_np(signal));
        posix_say_at_end(std::string_view(line, std::size_t(n)));
        status = 128 + signal;
    }
    std::fflush(nullptr);
    // The window thread may still be inside its toolkit: end without tearing anything down under it.
    std::_Exit(status);
}

void posix_stop_until_continued() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP); // pending for this thread alone, which lets it through for a moment
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // The SIGCONT that continued the process asks for nothing more than what follows.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    timespec none{};
    sigtimedwait(&cont, nullptr, &none);
}

bool posix_write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}
