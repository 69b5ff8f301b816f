// What every POSIX platform shares: where the table lives and its files, time, waits and threads,
// the arithmetic-fault trap, and the end of the process.
#pragma once
#include "core/seam/system.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Cuts an executable's path at its last slash, which goes with what follows it ("/" stays for the
// root folder). Returns false when the path has no slash.
bool program_folder(const char* exe_path, char* folder, std::size_t folder_size);

// The folder of an installed game's tables: ${XDG_DATA_HOME}/numbers when XDG_DATA_HOME is an
// absolute path, else ${HOME}/.local/share/numbers. Empty when neither gives a home.
// xdg_data_home and home may be null (unset).
std::string_view data_home_folder(const char* xdg_data_home, const char* home, char* out, std::size_t size);

// An installed program has this file beside it; a build or a copied build folder has not.
constexpr const char* installed_marker = "numbers.installed";

// Makes the current folder the one numhisco.dat lives in (the files below open there): the
// player's data folder for an installed program, else the executable's folder. Ends the process
// with exit_no_data_folder and one line when the player's folder cannot be made.
void posix_enter_data_folder();

// The data folder's files (System::file_open and the rest).
int posix_file_open(const std::string& name, FileAccess& opened);
std::int64_t posix_file_read(int handle, void* bytes, std::int64_t length, std::int64_t offset);
std::int64_t posix_file_write(int handle, const void* bytes, std::int64_t length, std::int64_t offset);
bool posix_file_close(int handle);

// Time, waits and threads (System::now_ms and the rest).
std::int64_t posix_now_ms();
CalendarTime posix_calendar_now();
bool posix_wait(Waiter& waiter, std::int64_t deadline_ms, bool (*ready)());
void posix_wake(Waiter& waiter);
void posix_sleep(int ms);
void posix_run_threads(void (*program)(), std::int64_t (*housekeeping_step)(), Waiter& housekeeping);

// The system of the window, the terminal and the tests: every function below.
extern const System posix_system;
// Arithmetic faults (SIGFPE) reach report on a thread of their own, which may show a box.
void posix_trap_faults(void (*report)(std::int32_t number));
// Hands the core an error the machine raised, as a fault event (a report for posix_trap_faults).
void posix_report_fault(std::int32_t number);
// What a POSIX front end sets up as it opens, before it takes the display (so that a trap that
// cannot be set is said where it can be read): the data folder, and arithmetic faults as the
// critical error 11, "Division by zero".
void posix_start_up();
// Blocks the signals in this thread and every thread started after it (call it before any) and
// returns a descriptor that reads them (signalfd), -1 when none could be made.
int posix_signal_fd(std::initializer_list<int> signals);
// The signal the descriptor has for reading; 0 when none.
int posix_take_signal(int fd);
// SIGTERM, SIGINT and SIGHUP end the program in order, as a close request does: the platform notes
// the signal here and asks the port to close. The orderly end then says so in one line and ends
// with 128 + the signal's number, as a shell reports a program a signal ended.
void posix_end_for_signal(int signal);
// Stops the process as SIGTSTP's own action does (the shell says "Stopped") and returns once it
// is continued, or at once where nobody could continue it (no job control). For the thread that
// reads the signals of posix_signal_fd, SIGTSTP among them.
void posix_stop_until_continued();
// Writes all the bytes to the descriptor, waiting where it is full; false when it is gone (a
// closed pipe, a hung-up terminal).
bool posix_write_all(int fd, std::string_view bytes);
// A descriptor of our own that never waits, on what fd writes to where a write can wait (a
// terminal, a pipe): its O_NONBLOCK is ours alone, never the shell's. -1 for a file (which never
// waits for a reader) or where it cannot be opened again (a socket): write to fd itself then.
int posix_open_nonblocking(int fd);
// Writes what goes to fd, waiting for room until deadline_ms (posix_now_ms; 0: not at all).
// Returns the bytes written, -1 when nobody reads any more.
std::int64_t posix_write_until(int fd, std::string_view bytes, std::int64_t deadline_ms);
// Whether descriptor fd (0 to 2) was closed when the process started. Before anything opens a
// descriptor each closed one is opened onto /dev/null for reading: standard input then ends at
// once, and a write to standard output or error fails as to a reader that is gone.
bool posix_stream_was_closed(int fd);
// A line to standard error.
void posix_say(const std::string& line);
// How long the end waits for room to write its last bytes: a terminal or pipe that does not drain
// is not waited for, and what did not go is dropped.
constexpr int end_write_ms = 40;
// The end's line (with its line feed) to standard error, waiting for room at most end_write_ms.
void posix_say_at_end(std::string_view line);
// Flushes standard output and error and ends at once: no exit handlers run under live threads.
[[noreturn]] void posix_end(int status);

// The folder for the player's tables could not be made (sysexits' EX_CANTCREAT).
constexpr int exit_no_data_folder = 73;
