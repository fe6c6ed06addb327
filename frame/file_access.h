#pragma once
// Reading the data files through DOS: one open file at a time, reads into
// any program memory (directly below 1 MB, through the 256-byte transfer
// buffer above it), failure by the DOS carry flag.
//
// The sound interrupt loads the next song through this same layer while
// the foreground may be in the middle of a read. So every fill-issue-read
// of the register block runs with interrupts off, and the open handle is
// kept here rather than in the shared block: a file opened inside the
// interrupt saves the foreground's handle and its close restores it.
#include <cstdint>

inline constexpr std::uint32_t kTransferBufferSize = 256;

// Taken by the main sequence before anything else.
extern std::uint8_t* TransferBuffer;

bool FileOpen(const char* name);
bool FileClose();
bool FileSeek(std::int32_t position, std::uint8_t method, std::uint32_t& new_position);
bool FileSize(std::uint32_t& size);
bool FileRead(void* destination, std::uint32_t count, std::uint32_t& bytes_read);

// Prints a "$"-terminated text through DOS, in pieces through the transfer
// buffer when it does not lie below 1 MB.
void DosPrint(const char* text_with_dollar);
