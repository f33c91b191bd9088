#pragma once
// Medians need repetitions: a benchmark's arguments with five repetitions added unless the
// command line names a number of its own.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<char*> WithRepetitions(int argc, char** argv)
{
    static std::string five = "--benchmark_repetitions=5";
    std::vector<char*> args(argv, argv + argc);
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; }))
        args.push_back(five.data());
    return args;
}
