/*
 * Runs the disk from start to end. It takes the transfer buffer and unpack tables, reads the
 * command line, checks every data file and switches to graphics mode. It then sets up the sound
 * library with a zeroed module record, starts the first song and plays intro, menu and farewell in
 * turn. Failures before MusInit succeeds end the run directly; the later failures here shut the
 * library down first.
 */
#include <cstring>

#include "frame/file_access.h"
#include "frame/host.h"
#include "frame/messages.h"
#include "frame/program_settings.h"
#include "frame/start_up.h"
#include "music/music.h"
#include "presentation/farewell.h"
#include "presentation/intro.h"
#include "presentation/menu.h"
#include "presentation/packed_data.h"

namespace {

void SetVideoMode(std::uint16_t mode) {
    // The sound interrupt issues its own calls through the same RealModeCall block, so it must not
    // run between the block's filling and the interrupt.
    InterruptGuard cli;
    // BIOS function 0 (AH zero) sets the mode in AL: 0x13 is 320x200 in 256 colours, 0x03 the text
    // mode FatalError returns to.
    RealModeCall.eax = mode;
    HostRealInt(0x10, RealModeCall);
}

// Nothing past this point may run without the library: shut it down, then end.
[[noreturn]] void EndWithLibrary() {
    MusShutdown();
    HostExit();
}

}  // namespace

[[noreturn]] void ProgramMain() {
    EnableInterrupts();
    // File reads and DosPrint go through this buffer, so it comes before every step that can read
    // or print.
    TransferBuffer = HostAllocLow(kTransferBufferSize);
    if (!TransferBuffer) HostExit();
    if (!AllocUnpackTables()) HostExit();
    ParseCommandLine();
    CheckDataFiles();
    SetVideoMode(0x0013);

    std::uint8_t* area = HostAlloc(kModuleAreaSize);
    if (!area) HostExit();
    ProgramSettings.moduleRecord = reinterpret_cast<ModuleRecord*>(area);
    std::memset(area, 0, sizeof(ModuleRecord));

    if (!MusInit(ProgramSettings.cardChoice, ProgramSettings.mixRate, ProgramSettings.bufferSize)) HostExit();
    std::uint32_t card_free = 0;
    if (!MusFreeCardMemory(card_free) || CardMemorySize < kRequiredCardMemory) {
        MusShutdown();  // the card's interrupt must not outlive the program
        FatalError(FatalCardMemory);
    }
    MusSetEndCallback(OnSongEnd);
    if (!AllocAssetBuffers()) EndWithLibrary();
    // A failed load leaves the record empty; MusStart then refuses it and
    // the disk goes on without music.
    MusLoadModule(SongFileTable[0].name, ProgramSettings.moduleRecord, LoadToCard);
    MusStart(ProgramSettings.moduleRecord, ProgramSettings.amplification);
    LoadPackedData();
    PlayIntro();
    RunMenu();
    ShowFarewell();
    EndWithLibrary();
}

void CheckDataFile(const char* name, std::uint32_t expected_size) {
    if (!FileOpen(name)) FatalError(FatalDataFile);
    std::uint32_t size = 0;
    if (!FileSize(size) || size != expected_size) FatalError(FatalDataFile);
    if (!FileClose()) FatalError(FatalDataFile);
}

void CheckDataFiles() {
    for (const DataFileEntry& row : DataFileTable) CheckDataFile(row.name, row.size);
}

void FatalError(const char* message) {
    SetVideoMode(0x0003);
    DosPrint(message);
    DosPrint(UsageText);
    HostExit();
}

void PrintUsage() {
    DosPrint(UsageText);
    HostExit();
}
