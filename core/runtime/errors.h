// Numbered run-time errors, the statement checkpoint and the error report.
#pragma once
#include <cstdint>
#include <string>

void raise_error(std::int32_t number);
const char* error_text(std::uint32_t number);
void checkpoint(std::int32_t line);
void report_error();

// The text and title of a critical error, or false when the number is not critical.
bool critical_error_message(std::int32_t number, std::string& text, std::string& title);

// What the main routine does after each statement. The line is the statement's number in the
// listing of the original program, which is what an error box shows after "Line:".
void after_statement(std::int32_t line);
