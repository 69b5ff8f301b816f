#include "core/runtime/errors.h"

#include "core/runtime/clock.h"
#include "core/runtime/host_state.h"
#include "core/runtime/message_box.h"
#include "core/runtime/program_thread.h"
#include "core/seam/system.h"

// Program thread only (read by others only once it has parked for good).
struct ErrorState {
    std::int32_t open_files = 0;
    std::uint32_t error_line = 0; // the statement that raised the error being reported
};
static ErrorState errors;

void note_file_opened() { ++errors.open_files; }
void note_file_closed() { --errors.open_files; }
std::int32_t files_open() { return errors.open_files; }
std::uint32_t last_error_line() { return errors.error_line; }
void reset_errors() { errors = ErrorState(); }

struct ErrorText {
    std::uint32_t number;
    const char* text;
};

static constexpr ErrorText error_texts[] = {
    {5, "Illegal function call"}, {52, "Bad file name or number"}, {53, "File not found"},
    {54, "Bad file mode"},        {55, "File already open"},       {63, "Bad record number"},
    {68, "Device unavailable"},   {70, "Permission denied"},       {75, "Path/File access error"},
    {76, "Path not found"},
};

const char* error_text(std::uint32_t number) {
    for (const ErrorText& e : error_texts)
        if (e.number == number) return e.text;
    return "Unprintable error";
}

bool critical_error_message(std::int32_t number, std::string& text, std::string& title) {
    if (number == 11) {
        text = "Division by zero";
        title = "Critical Error";
    } else if (number == 257) {
        text = "Out of memory";
        title = "Critical Error #1";
    } else if (number >= 502 && number <= 518) {
        text = "Out of memory";
        title = "Critical Error #" + std::to_string(number - 500);
    } else {
        return false;
    }
    return true;
}

void raise_error(std::int32_t number) {
    std::string text, title;
    if (critical_error_message(number, text, title)) {
        message_box(text, title, MessageButtons::ok);
        // A critical error is a failure: say so in the exit status, without the orderly shutdown.
        system_end(exit_critical_error);
    }
    if (number <= 0) number = 5;
    std::uint32_t none = 0;
    if (host_state.pending_error.compare_exchange_strong(none, std::uint32_t(number))) {
        host_state.event_pending.store(1);
        wake(program_wakeup);
    }
}

void checkpoint(std::int32_t line) {
    host_state.event_pending.store(0);
    while (host_state.paused.load() != 0 || host_state.stop_requested.load()) {
        if (host_state.stop_requested.load()) {
            if (errors.open_files == 0) park_program_thread();
            // An update of the table goes on to its close, so the end never leaves it torn; every
            // statement until then comes back here.
            host_state.event_pending.store(1);
            break;
        }
        // The key that resumes and the stop request both wake the program thread.
        wait_until(program_wakeup, no_deadline,
                   [] { return host_state.paused.load() == 0 || host_state.stop_requested.load(); });
    }
    if (host_state.pending_error.load() != 0) {
        errors.error_line = std::uint32_t(line);
        report_error();
    }
}

void report_error() {
    std::uint32_t number = host_state.pending_error.load();
    std::string text =
        "Line:" + std::to_string(errors.error_line) + "\n" + error_text(number) + "\nContinue?";
    std::string title = "Unhandled Error #" + std::to_string(number);
    if (message_box(text, title, MessageButtons::yes_no) == MessageAnswer::no) {
        host_state.end_requested.store(1);
        wake(housekeeping_wakeup);
        park_program_thread();
    }
    host_state.pending_error.store(0);
}

void after_statement(std::int32_t line) {
    if (host_state.event_pending.load()) checkpoint(line);
}
