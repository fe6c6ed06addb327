#pragma once
// The program's entry and the steps of its start that can end it early.
#include <cstdint>

// The main sequence; never returns (ends through HostExit).
[[noreturn]] void ProgramMain();

void ParseCommandLine();
// Decimal digits from the cursor on, wrapping in 32 bits; leaves the cursor
// on the first non-digit.
std::uint32_t ParseNumber(const std::uint8_t*& cursor);
void CheckDataFiles();
void CheckDataFile(const char* name, std::uint32_t expected_size);
[[noreturn]] void FatalError(const char* message);
[[noreturn]] void PrintUsage();
