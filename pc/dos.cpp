/*
 * Serves the few DOS INT 21h functions the program uses: printing a "$"-terminated string,
 * opening, closing, reading and seeking files for reading only, and exiting. DOS names resolve
 * first through the MapName table and then by a case-insensitive match in the data directory.
 * Handles are slots in handles_. A failure puts the DOS error code in AX and sets carry.
 */
#include "pc/dos.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "pc/memory.h"

namespace pc {

namespace {

constexpr std::uint32_t kMaxPrint = 65536;  // a "$" must come within one segment
constexpr std::uint32_t kMaxName = 128;

bool IsPlainDosName(std::string_view name) {
    // NAME[.EXT]: 1..8 characters, optionally a dot and 0..3 more; no path,
    // drive or wildcard characters.
    if (name.empty()) return false;
    // The character check below runs over the whole name, dot included. A second dot makes the
    // extension fail at the end, so "A.B.C" is rejected, and ".MOD" fails for its empty base.
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
        if (std::string_view("\\/:*?\"<>|+=;,[]").find(c) != std::string_view::npos) return false;
    }
    return ext.find('.') == std::string_view::npos;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Dos::Dos(Memory& memory, std::filesystem::path data_dir) : memory_(memory), data_dir_(std::move(data_dir)) {}

// Files the program left open are closed here.
Dos::~Dos() {
    for (auto& h : handles_)
        if (h.file) std::fclose(h.file);
}

int Dos::OpenHandles() const {
    return static_cast<int>(std::count_if(std::begin(handles_), std::end(handles_), [](const OpenFile& h) { return h.file != nullptr; }));
}

void Dos::Fail(Registers& r, std::uint16_t code) {
    r.set_ax(code);
    r.set_carry(true);
}

bool Dos::Int21(Registers& r) {
    // Carry is cleared first so that every successful function returns with it clear. Only
    // function 4Ch returns true, telling the caller the program has exited.
    r.set_carry(false);
    switch (r.ah()) {
    case 0x09: Print(r); break;
    case 0x3D: Open(r); break;
    case 0x3E: Close(r); break;
    case 0x3F: Read(r); break;
    case 0x42: Seek(r); break;
    case 0x4C: return true;
    default: Fail(r, kInvalidFunction); break;
    }
    return false;
}

void Dos::Print(Registers& r) {
    const std::uint32_t start = RealModeLinear(r.ds, r.dx());
    std::string text;
    for (std::uint32_t i = 0; i < kMaxPrint; ++i) {
        const char c = static_cast<char>(memory_.Read8(start + i));
        if (c == '$') break;
        text.push_back(c);
    }
    if (print) print(text);
    // AH is kept and AL becomes '$'. Without a "$" in the 64 KB, all of those bytes are printed.
    r.set_ax(static_cast<std::uint16_t>((r.ax() & 0xFF00) | '$'));
}

void Dos::MapName(std::string_view dos_name, std::filesystem::path host_path) {
    std::string name = Upper(dos_name);
    // Names are stored uppercased, so mapping is case-insensitive, and a later mapping replaces an
    // earlier one.
    for (auto& [mapped, path] : mapped_names_) {
        if (mapped == name) {
            path = std::move(host_path);  // a name mapped again means the new file
            return;
        }
    }
    mapped_names_.emplace_back(std::move(name), std::move(host_path));
}

std::filesystem::path Dos::Resolve(std::string_view dos_name) const {
    if (!IsPlainDosName(dos_name)) return {};
    const std::string wanted = Upper(dos_name);
    for (const auto& [name, host_path] : mapped_names_)
        if (name == wanted) return host_path;
    // If the directory cannot be read, the iterator starts at its end and the name is not found.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir_, ec)) {
        if (Upper(entry.path().filename().string()) == wanted && entry.is_regular_file(ec)) return entry.path();
    }
    return {};
}

void Dos::Open(Registers& r) {
    // The access code is in AL bits 2..0: 0 for read, 1 for write, 2 for read/write.
    const std::uint8_t access = r.al() & 0x07;
    if (access > 2) return Fail(r, kInvalidAccessCode);
    const std::uint32_t start = RealModeLinear(r.ds, r.dx());
    std::string name;
    // The name is read NUL-terminated from DS:DX. One longer than 128 bytes is cut off and then
    // fails the plain-name check.
    for (std::uint32_t i = 0; i < kMaxName; ++i) {
        const char c = static_cast<char>(memory_.Read8(start + i));
        if (c == 0) break;
        name.push_back(c);
    }
    const std::filesystem::path path = Resolve(name);
    if (path.empty()) return Fail(r, kFileNotFound);
    // The file is only ever read; write access is checked as DOS would
    // (a read-only file cannot be opened for writing) but never used.
    if (access != 0 && ::access(path.c_str(), W_OK) != 0) return Fail(r, kAccessDenied);
    int slot = -1;
    // The search starts at handle 5, leaving 0..4, which DOS keeps for its standard devices.
    for (int h = 5; h < kMaxHandles; ++h) {
        if (!handles_[h].file) {
            slot = h;
            break;
        }
    }
    if (slot < 0) return Fail(r, kTooManyOpenFiles);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Fail(r, kAccessDenied);
    handles_[slot].file = f;
    r.set_ax(static_cast<std::uint16_t>(slot));
}

// An out-of-range or closed handle yields null, which the callers turn into an invalid-handle
// error.
std::FILE* Dos::FileFor(std::uint16_t handle) { return handle < kMaxHandles ? handles_[handle].file : nullptr; }

void Dos::Close(Registers& r) {
    std::FILE* f = FileFor(r.bx());
    if (!f) return Fail(r, kInvalidHandle);
    std::fclose(f);
    handles_[r.bx()].file = nullptr;
}

void Dos::Read(Registers& r) {
    std::FILE* f = FileFor(r.bx());
    if (!f) return Fail(r, kInvalidHandle);
    const std::uint16_t wanted = r.cx();
    // Every requested count is recorded, including reads that later fail.
    read_requests.push_back(wanted);
    const std::uint32_t dest = RealModeLinear(r.ds, r.dx());
    // A segment:offset reaches at most 0x10FFEF; memory is larger, so the
    // destination always lies inside it.
    const std::size_t got = std::fread(memory_.At(dest), 1, wanted, f);
    // A short read at end of file is not an error; AX then holds the smaller count, 0 at the end.
    if (got < wanted && std::ferror(f)) return Fail(r, kAccessDenied);
    r.set_ax(static_cast<std::uint16_t>(got));
}

void Dos::Seek(Registers& r) {
    std::FILE* f = FileFor(r.bx());
    if (!f) return Fail(r, kInvalidHandle);
    const std::uint8_t method = r.al();
    if (method > 2) return Fail(r, kInvalidFunction);
    // CX:DX is a signed 32-bit offset from the start (AL 0), the current position (1) or the end
    // (2). Example: with method 2 on a 1000-byte file, 0xFFFF:0xFFF6 is -10, so the target is 990
    // and DX:AX returns as 0:990.
    const auto offset = static_cast<std::int32_t>((static_cast<std::uint32_t>(r.cx()) << 16) | r.dx());
    long base = 0;
    if (method == 1) base = std::ftell(f);
    if (method == 2) {
        if (std::fseek(f, 0, SEEK_END) != 0) return Fail(r, kSeekError);
        base = std::ftell(f);
    }
    const long long target = static_cast<long long>(base) + offset;
    if (target < 0 || target > 0x7FFFFFFFLL) return Fail(r, kSeekError);
    if (std::fseek(f, static_cast<long>(target), SEEK_SET) != 0) return Fail(r, kSeekError);
    r.set_ax(static_cast<std::uint16_t>(target));
    r.set_dx(static_cast<std::uint16_t>(target >> 16));
}

}  // namespace pc
