#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace fuzz {

namespace {

// Every input is written here once: in memory where the system offers it,
// since a disk file system flushes a file that is cut and written again on
// each close, which would cost more than a short harness's work.
std::filesystem::path Base() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory(shm, ec)) return shm;
    return std::filesystem::temp_directory_path();
}

struct Scratch {
    Scratch() {
        std::random_device rd;
        path = Base() / ("tavren-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& ScratchDir() {
    static const Scratch scratch;
    return scratch.path;
}

std::filesystem::path WriteScratch(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto path = ScratchDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace fuzz
