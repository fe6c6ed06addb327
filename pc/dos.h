#pragma once
// The DOS services the program uses, on the data directory as the current
// directory: 09h print, 3Dh open, 3Eh close, 3Fh read, 42h seek, 4Ch exit.
// Errors set the carry flag and leave the DOS error code in AX:
//   0x01 invalid function, 0x02 file not found, 0x04 too many open files,
//   0x05 access denied, 0x06 invalid handle, 0x0C invalid access code,
//   0x19 seek error (a position before the start of the file).
// File names are plain 8.3 names, looked up case-insensitively in the data
// directory; a name with a drive, a path or a wildcard is not found, so a
// name can never reach outside the directory.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/registers.h"

namespace pc {

class Memory;

class Dos {
public:
    static constexpr int kMaxHandles = 20;  // FILES=20; 0..4 are the standard devices
    enum Error : std::uint16_t {
        kInvalidFunction = 0x01,
        kFileNotFound = 0x02,
        kTooManyOpenFiles = 0x04,
        kAccessDenied = 0x05,
        kInvalidHandle = 0x06,
        kInvalidAccessCode = 0x0C,
        kSeekError = 0x19,
    };

    Dos(Memory& memory, std::filesystem::path data_dir);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Handles int 21h; returns true when the program asked to terminate (4Ch).
    bool Int21(Registers& r);

    // Where function 09h's text goes (standard output in the runner).
    std::function<void(std::string_view)> print;

    // Gives a host file a plain 8.3 name in the current directory, for tools
    // that load a file whose own name or place DOS cannot reach.
    void MapName(std::string_view dos_name, std::filesystem::path host_path);

    // Test hooks: counts of DOS reads and the sizes asked.
    std::vector<std::uint16_t> read_requests;
    int OpenHandles() const;

private:
    struct OpenFile {
        std::FILE* file = nullptr;
    };
    void Print(Registers& r);
    void Open(Registers& r);
    void Close(Registers& r);
    void Read(Registers& r);
    void Seek(Registers& r);
    std::FILE* FileFor(std::uint16_t handle);
    std::filesystem::path Resolve(std::string_view dos_name) const;
    static void Fail(Registers& r, std::uint16_t code);

    Memory& memory_;
    std::filesystem::path data_dir_;
    std::vector<std::pair<std::string, std::filesystem::path>> mapped_names_;
    OpenFile handles_[kMaxHandles];
};

}  // namespace pc
