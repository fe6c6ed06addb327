#pragma once
// The program's settings, changed by the command line and the song switch.
#include <cstdint>

struct ModuleRecord;

struct ProgramSettingsRecord {
    ModuleRecord* moduleRecord = nullptr;
    std::uint8_t currentSong = 1;
    std::uint8_t amplification = 0;  // 0: the module's own master volume
    std::uint8_t cardChoice = 255;   // 1 GUS, 2 SB, 255 detect
    std::uint16_t mixRate = 44100;
    std::uint16_t bufferSize = 1024;
};

extern ProgramSettingsRecord ProgramSettings;

struct DataFileEntry {
    const char* name;
    std::uint32_t size;
};

inline constexpr int kDataFileCount = 7;
inline constexpr int kSongCount = 6;
// Row 0 is the packed data file, rows 1..6 the songs in song order.
extern const DataFileEntry DataFileTable[kDataFileCount];
// The six songs: SongFileTable[currentSong - 1].
extern const DataFileEntry* const SongFileTable;

inline constexpr std::uint32_t kModuleAreaSize = 640;
inline constexpr std::uint32_t kRequiredCardMemory = 524288;
