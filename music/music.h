#pragma once
// The music library: plays one S3M module at a time on a GUS (hardware
// voices) or an SB (software mixer), driven from the sound card's
// interrupt. This header holds the library's calls, its state and the two
// records every part of the library and its drivers work on.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One loaded module: the unchanged file image, header values and the
// playback position. The client owns a zero-filled record; the library
// fills it. Fields in this order, no gaps.
struct ModuleRecord {
    std::uint8_t* image;
    std::uint32_t imageSize;
    std::uint16_t format;  // 1 = S3M
    std::uint8_t loadCardType;
    char title[29];  // 28 characters and a zero
    std::uint8_t samplesReady;
    std::uint32_t cardBytesNeeded;
    std::uint16_t orderCount;
    std::uint16_t instrumentCount;
    std::uint16_t patternCount;
    std::uint8_t initialGlobalVolume;
    std::uint8_t masterVolume;  // bit 7 stereo, bits 0..6 mixer amplitude
    std::uint8_t initialSpeed;
    std::uint8_t initialTempo;
    std::uint8_t stereo;
    std::uint16_t songFlags;  // bit 4: Amiga period limits
    volatile std::uint8_t globalVolume;
    std::uint8_t channelCount;
    std::uint8_t speed;
    std::uint8_t tempo;
    std::uint8_t nextStartRow;
    std::uint8_t row;
    const std::uint8_t* rowPointer;
    std::uint16_t order;
    std::uint8_t pattern;
    std::uint8_t ticksLeft;
    std::uint8_t patternDelay;
    std::uint8_t loopStartRow;
    std::uint8_t loopCount;
    std::uint8_t playedRow;
    std::uint16_t playedOrder;
    std::uint8_t playedPattern;
    std::uint8_t playedTick;
};

// The state of one of the 32 channels. Fields in this order, no gaps.
struct ChannelRecord {
    std::uint8_t index;
    std::uint8_t instrument;  // 1-based; 255 = none
    volatile std::uint8_t updateFlags;
    std::uint16_t sampleOffset;
    std::uint8_t volume;
    std::uint8_t outVolume;
    std::uint8_t note;
    std::uint32_t period;
    std::uint8_t targetNote;
    std::uint32_t targetPeriod;
    std::uint32_t outPeriod;
    std::uint8_t effect;
    std::uint8_t effectParam;
    std::uint8_t portaSpeed;
    std::uint8_t slideMemory;
    std::uint8_t vibratoParam;
    std::uint8_t wavePosition;
    std::uint8_t vibratoWave;
    std::uint8_t tremoloWave;
    std::uint8_t retrigParam;
    std::uint32_t c2Speed;
    std::uint8_t defaultVolume;
    std::uint8_t panning;  // 0 left .. 15 right
    std::uint8_t effectCounter;
    std::uint8_t tremorCounter;
    std::uint8_t tremorPhase;
    std::uint8_t arpeggioStep;
    std::uint8_t arpeggioParam;
    std::uint8_t offsetParam;
    std::uint8_t glissando;
    std::uint8_t vuLevel;
    std::uint8_t shownEffect;
    std::uint8_t shownParam;
    std::uint8_t voiceActive;
};

#pragma pack(pop)

static_assert(sizeof(ChannelRecord) == 47);

inline constexpr int kChannelCount = 32;

// updateFlags bits.
inline constexpr std::uint8_t UpdVolume = 1;
inline constexpr std::uint8_t UpdRestart = 2;
inline constexpr std::uint8_t UpdPeriod = 4;
inline constexpr std::uint8_t UpdPanning = 8;
inline constexpr std::uint8_t UpdTempo = 16;
inline constexpr std::uint8_t UpdVoiceEnded = 128;

// Load flags.
inline constexpr std::uint8_t LoadHighOnly = 1;
inline constexpr std::uint8_t LoadLowOnly = 2;
inline constexpr std::uint8_t LoadToCard = 4;

// LibraryFlags bits.
inline constexpr std::uint8_t LibInitialised = 1;
inline constexpr std::uint8_t LibPlaying = 2;

// CardType values.
inline constexpr std::uint8_t CardNone = 0;
inline constexpr std::uint8_t CardGus = 1;
inline constexpr std::uint8_t CardSb = 2;

using EndCallbackRoutine = void (*)(ModuleRecord*);

// --- library state ---
extern volatile std::uint8_t LibraryFlags;
extern std::uint8_t CardType;
extern std::uint32_t CardMemorySize;
extern std::uint32_t CardMemoryUsed;
extern ModuleRecord* volatile CurrentModule;
extern std::uint8_t DmaUploadEnabled;
extern ChannelRecord* ChannelArray;
extern EndCallbackRoutine EndCallback;
extern volatile std::uint8_t SongEndCount;
extern std::uint8_t LoadFlags;

// Card settings shared by both drivers.
extern std::uint16_t CardBasePort;
extern std::uint8_t CardIrq;
extern std::uint8_t CardDmaChannel;
extern std::uint8_t SavedIrqMaskBit;
extern void (*SavedIrqVector)();
extern std::uint32_t SavedRealModeVector;

// --- the ten calls ---
bool MusInit(std::uint8_t card_choice, std::uint16_t mixing_rate, std::uint16_t buffer_size);
bool MusShutdown();
bool MusLoadModule(const char* file_name, ModuleRecord* module, std::uint8_t load_flags);
bool MusFreeModule(ModuleRecord* module, std::uint8_t release);
bool MusStart(ModuleRecord* module, std::uint8_t amplification);
bool MusStop();
bool MusSetVolume(std::int8_t volume);
bool MusRefreshVolume();
bool MusFreeCardMemory(std::uint32_t& bytes_free);
void MusSetEndCallback(EndCallbackRoutine routine);
void MusSetDmaUpload(std::uint8_t enabled);
