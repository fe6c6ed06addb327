#pragma once
// A fresh emulated PC for a test, with the program's state reset, and the
// program (or a piece of it) run on it.
#include <filesystem>
#include <functional>
#include <string>

#include "app/runner/program_run.h"
#include "pc/machine.h"

namespace testing_support {

struct TestPc {
    explicit TestPc(pc::MachineConfig config = Defaults());
    static pc::MachineConfig Defaults();

    // Runs `piece` as the program would run it; what DOS printed is in `printed`.
    runner::RunResult Run(const std::function<void()>& piece);
    runner::RunResult RunProgram();

    std::unique_ptr<pc::Machine> machine;
    std::string printed;
};

// A directory of its own for a test, removed afterwards.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
};

// A copy of the built data directory that a test may change.
std::filesystem::path CopyOfBuiltData(const TempDir& dir);

}  // namespace testing_support
