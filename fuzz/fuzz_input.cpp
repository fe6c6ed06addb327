#include "fuzz/fuzz_input.h"

#include <fstream>
#include <random>

namespace fuzz {

namespace {

struct Scratch {
    Scratch() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("tavren-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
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
