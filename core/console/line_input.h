// One typed line on the text screen, validated after every key.
#pragma once
#include <string>
#include <vector>

// Reads a line into the fields (comma-separated, as typed), each a text.
void read_line(const std::vector<std::string*>& fields, bool end_line);
