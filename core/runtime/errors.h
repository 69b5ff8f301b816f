// Numbered run-time errors, the statement checkpoint and the error report.
#pragma once
#include <cstdint>
#include <string>

void raise_error(std::int32_t number);
// The listing's line of the statement whose error was reported last; 0 before any.
std::uint32_t last_error_line();
const char* error_text(std::uint32_t number);
void checkpoint(std::int32_t line);
void report_error();

// The text and title of a critical error, or false when the number is not critical.
bool critical_error_message(std::int32_t number, std::string& text, std::string& title);

// What the main routine does after each statement. The line is the statement's number in the
// listing of the original program, which is what an error box shows after "Line:".
void after_statement(std::int32_t line);

// Files open now, as the file layer counts them: at the end the checkpoint lets an update of the
// table go on to its close before the program thread parks.
void note_file_opened();
void note_file_closed();
std::int32_t files_open();

// Back to the start: no file counted, no line.
void reset_errors();
