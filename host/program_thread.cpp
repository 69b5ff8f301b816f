#include "host/program_thread.h"

#include "host/errors.h"
#include "host/host_state.h"
#include "io/clock.h"

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// The arithmetic-fault handler may only do what is safe inside a signal handler, so it hands the
// report to a thread of its own and waits there for the process to end.
static int fault_pipe[2] = {-1, -1};

static void on_arithmetic_fault(int) {
    char number = 11;
    if (write(fault_pipe[1], &number, 1) != 1) std::_Exit(exit_critical_error);
    for (;;) pause();
}

static void fault_reporter() {
    char number = 0;
    while (read(fault_pipe[0], &number, 1) != 1) {
    }
    raise_error(number);
}

void prepare_program_thread() {
#if defined(__x86_64__) || defined(__i386__)
    // Widest x87 precision (64-bit mantissa), other control bits unchanged.
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = std::uint16_t(control | 0x0300);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
    static std::once_flag reporter_started;
    std::call_once(reporter_started, [] {
        if (pipe2(fault_pipe, O_CLOEXEC) == 0) std::thread(fault_reporter).detach();
    });
    struct sigaction action {};
    action.sa_handler = on_arithmetic_fault;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

void park_program_thread() {
    host_state.shutdown_acks.fetch_or(ack_program_parked);
    wake(housekeeping_wakeup);
    // Nothing more runs here: the housekeeping thread ends the process once every thread has
    // acknowledged, so the wait only has to keep the thread from going on.
    for (;;) wait_until(program_wakeup, no_deadline, [] { return false; });
}
