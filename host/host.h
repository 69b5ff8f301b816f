// Process start-up, the four threads, their shared flags and the orderly shutdown.
#pragma once
#include <atomic>
#include <cstdint>

// Flags shared by the window, program, housekeeping and event timer threads.
struct HostState {
    std::atomic<std::int32_t> event_pending{0};
    std::atomic<std::uint8_t> stop_requested{0};
    std::atomic<std::uint8_t> end_requested{0};
    std::atomic<std::int32_t> close_requested{0};
    std::atomic<std::uint8_t> paused{0};
    std::atomic<std::int32_t> shutdown_acks{0};
    std::atomic<std::uint32_t> pending_error{0};
    std::atomic<std::uint32_t> error_line{0};
    std::atomic<std::int32_t> exit_code{0};
};

extern HostState host_state;

inline bool error_pending() { return host_state.pending_error.load() != 0; }

// Exit statuses of start-up failures and of critical errors.
constexpr int exit_no_display_mode = 1;
constexpr int exit_no_audio_device = 111;
constexpr int exit_no_audio_context = 222;
constexpr int exit_critical_error = 70;
// The X server went away mid-run (sysexits' EX_UNAVAILABLE: a service the program needs is gone).
constexpr int exit_lost_display = 69;

int host_main(int argc, char** argv);

// What the program thread runs; the game sets it before start-up.
extern void (*program_routine)();
void prepare_program_thread();
[[noreturn]] void park_program_thread();
void housekeeping_pass();
[[noreturn]] void shutdown_process();

// Cuts an executable's path at its last slash, which goes with what follows it ("/" stays for the
// root folder). Returns false when the path has no slash.
bool program_folder(const char* exe_path, char* folder, std::size_t folder_size);

// Sleeps on the calling thread; a sleep of 0 yields.
void sleep_ms(int ms);
