/*
 * Sets up test environments. TestPc owns an emulated machine, configured by default with the built
 * data directory and the two sound-card environment variables, and appends everything the machine
 * prints to `printed`. TempDir gives each test a uniquely named directory that is removed when it
 * goes out of scope, and CopyOfBuiltData fills one with the data files so a test can change them.
 */
#include "tests/test_machine.h"

#include <fstream>
#include <random>

namespace testing_support {

pc::MachineConfig TestPc::Defaults() {
    pc::MachineConfig c;
    c.data_dir = TAVREN_DATA_DIR;
    c.environment = {{"ULTRASND", "240,3,3,5,5"}, {"BLASTER", "A220 I7 D1 T6"}};
    return c;
}

TestPc::TestPc(pc::MachineConfig config) : machine(std::make_unique<pc::Machine>(std::move(config))) {
    // The callback captures `this`, so printed text reaches this object's `printed` only while the
    // object stays at this address.
    machine->SetPrinter([this](std::string_view s) { printed.append(s); });
}

runner::RunResult TestPc::Run(const std::function<void()>& piece) { return runner::RunOnMachine(*machine, piece); }
runner::RunResult TestPc::RunProgram() { return runner::RunProgram(*machine); }

TempDir::TempDir() {
    std::random_device rd;
    // Two random values joined make the name unlikely to clash between tests running at the same
    // time.
    path = std::filesystem::temp_directory_path() / ("tavren-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    const auto p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::filesystem::path CopyOfBuiltData(const TempDir& dir) {
    const auto target = dir.path / "data";
    std::filesystem::create_directories(target);
    // The iterator is not recursive, so only the top-level entries of the data directory are
    // copied.
    for (const auto& e : std::filesystem::directory_iterator(TAVREN_DATA_DIR))
        std::filesystem::copy_file(e.path(), target / e.path().filename());
    return target;
}

}  // namespace testing_support
