// The terminal's description from its terminfo entry, kept in this file: term.h defines macros
// (columns, lines) that would clash with ordinary names anywhere else.
#include "platform/tty/tty.h"

#include <term.h>
#include <unistd.h>

bool terminfo_setup() {
    int error = 0;
    return setupterm(nullptr, STDOUT_FILENO, &error) == 0;
}

std::string terminfo_string(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? std::string(s) : std::string();
}

int terminfo_number(const char* name) { return tigetnum(name); }
