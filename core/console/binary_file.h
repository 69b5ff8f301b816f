// Files opened under a number and read and written at 1-based byte positions.
#pragma once
#include <cstdint>
#include <string_view>

struct ByteSpan {
    void* address;
    std::int64_t length;
};

// Every file is binary, opened for reading and writing where it may be (else for what it allows).
void open_file(std::string_view name, std::int32_t file_number);
ByteSpan describe_bytes(void* address, std::int64_t length);
void read_at(std::int32_t file_number, std::int64_t position, ByteSpan span);
void write_at(std::int32_t file_number, std::int64_t position, ByteSpan span);
void close_file(std::int32_t file_number);
void close_all_files();

// The error a failed open reports for the system's reason (errno).
std::int32_t open_error_for(int reason);
