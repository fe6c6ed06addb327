#pragma once
// Shared pieces of the fuzz harnesses: the libFuzzer entry's signature and
// a scratch directory of this process for inputs the emulated DOS reads.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A directory of this process, made on first use and removed at exit.
const std::filesystem::path& ScratchDir();
// Writes `bytes` to `name` in the scratch directory; returns its path.
std::filesystem::path WriteScratch(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace fuzz
