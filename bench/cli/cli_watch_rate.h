#pragma once

#include <string>
#include <vector>

// What the CLI benchmarks share: one CPU, and cardbench-cli's own figure.

// Pins this process to the CPU it runs on, and so the programs it starts:
// the CPUs of a virtual machine can differ in speed by half, and a floor
// and what is set against it must see the same one. Returns the CPU, or -1
// (with a message) if it cannot.
int PinToOneCpu();

// Runs cardbench-cli with the arguments, standard output to /dev/null, and
// returns the reads per second of its first summary line, or -1 if it did
// not exit with 0 or gave no such line.
double CliReadsPerSecond(const std::vector<std::string>& args);
