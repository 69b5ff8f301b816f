// One typed line on the text screen, validated after every key.
#pragma once
#include <string>
#include <vector>

enum class InputKind { text };

struct InputTarget {
    InputKind kind;
    std::string* text;
};

void read_line(const std::vector<InputTarget>& targets, bool end_line);
