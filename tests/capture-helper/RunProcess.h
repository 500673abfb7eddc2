#pragma once
// Runs a program to its end with standard output and standard error captured.

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

enum class StandardOutput { Pipe, Closed };

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         StandardOutput output = StandardOutput::Pipe);
