#pragma once
// The emulated PC the program runs on. One thread: the program is the CPU.
// Virtual time advances only when the program touches the machine (a port
// access costs one ISA cycle, a real-mode service its own time) or waits
// (Pause jumps to the next scheduled event). Devices schedule their events
// on the machine's clock; interrupts are delivered at those same points,
// as nested calls of the handler the program installed, with the
// interrupt flag cleared and restored afterwards as IRET restores it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/card_settings.h"
#include "pc/dos.h"
#include "pc/keyboard_buffer.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/registers.h"
#include "pc/scheduler.h"
#include "pc/vga.h"

namespace pc {

class Dma8237;
class SbDsp;
class Gf1;

using IrqHandler = void (*)();

// The machine was switched off (the run's end time, or the window closed).
struct PowerOff {};
// The program ended through DOS (function 4Ch).
struct ProgramExit {};
// The program waits for something that can never happen (no event is
// scheduled and interrupts cannot change anything), or nests interrupts
// without bound.
struct MachineHalt : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MachineConfig {
    std::filesystem::path data_dir = ".";
    std::string command_tail;  // what follows the program name, without the CR
    std::vector<std::pair<std::string, std::string>> environment;  // NAME, value; in order
    GusSettings gus;
    SbSettings sb;
};

class Machine {
public:
    static constexpr VirtualTime kPortCycle = 1 * kMicrosecond;  // one ISA I/O cycle
    static constexpr VirtualTime kRealModeCall = 20 * kMicrosecond;
    static constexpr int kMaxInterruptNesting = 64;

    explicit Machine(MachineConfig config);
    // A new machine on the memory block of an earlier one, cleared here: a
    // process that runs many short programs spares mapping 16 MB and
    // faulting its pages in for each.
    Machine(MachineConfig config, Memory&& kept_memory);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the host services act on. One is current at a time.
    // Asked by every host service call: inline.
    static Machine* Current() { return current_; }
    class Activation {
    public:
        explicit Activation(Machine& m);
        ~Activation();
        Activation(const Activation&) = delete;
        Activation& operator=(const Activation&) = delete;

    private:
        Machine* previous_;
    };

    const MachineConfig& Config() const { return config_; }
    VirtualTime Now() const { return scheduler.Now(); }

    // --- CPU ---
    bool InterruptFlag() const { return interrupt_flag_; }
    void DisableInterrupts() { interrupt_flag_ = false; }
    void EnableInterrupts();
    void Pause();  // HLT: sleep until the next event
    void AdvanceBy(VirtualTime dt);
    void AdvanceTo(VirtualTime t);
    // Takes every interrupt the PICs pass on while the flag allows; most
    // calls find none.
    void DeliverInterrupts() {
        if (interrupt_flag_ && pic.Pending() >= 0) DeliverPendingInterrupts();
    }
    int InterruptDepth() const { return interrupt_depth_; }

    // Protected-mode vectors of IRQ 0..15.
    IrqHandler IrqVector(int irq) const { return irq_vectors_[irq & 15]; }
    void SetIrqVector(int irq, IrqHandler h) { irq_vectors_[irq & 15] = h; }
    void RaiseIrq(int irq) { pic.RaiseLine(irq); }
    void LowerIrq(int irq) { pic.LowerLine(irq); }

    // --- ports ---
    std::uint8_t In8(std::uint16_t port);
    std::uint16_t In16(std::uint16_t port);
    void Out8(std::uint16_t port, std::uint8_t value);
    void Out16(std::uint16_t port, std::uint16_t value);

    // --- BIOS and DOS ---
    // Issues a real-mode interrupt; returns true when the program asked DOS
    // to terminate.
    bool RealModeInterrupt(std::uint8_t number, Registers& r);
    std::uint32_t PspAddress() const { return kPspBase; }
    // Both PIC masks as the BIOS left them when the program started.
    std::uint16_t InitialIrqMasks() const { return initial_irq_masks_; }
    std::uint16_t RealModeVector(std::uint8_t number) const;

    // --- outside world ---
    bool TypeKey(std::uint8_t scan_code, std::uint8_t character) { return keyboard.Push(scan_code, character); }
    void SetAudioSink(AudioSink* sink) { audio_sink_ = sink; }
    AudioSink* Audio() const { return audio_sink_; }
    // Brings every sound device's output up to now (end of a run, a capture).
    void FlushAudio();
    // Switches the machine off at virtual time t (throws PowerOff there).
    void PowerOffAt(VirtualTime t);
    // Called whenever the program prints through DOS.
    void SetPrinter(std::function<void(std::string_view)> print) { dos.print = std::move(print); }

    Memory memory;
    Scheduler scheduler;
    Pic pic;
    PortBus ports;
    Vga vga;
    KeyboardBuffer keyboard;
    Dos dos;
    std::unique_ptr<Dma8237> dma;
    std::unique_ptr<SbDsp> sb;  // null when the machine has no SB
    std::unique_ptr<Gf1> gus;   // null when the machine has no GUS

private:
    static inline Machine* current_ = nullptr;
    class MotherboardPorts;
    void SetUpLowMemory();
    void DeliverPendingInterrupts();
    std::uint8_t ReadStatusPolled();

    MachineConfig config_;
    bool interrupt_flag_ = false;
    int interrupt_depth_ = 0;
    std::uint16_t initial_irq_masks_ = 0;
    IrqHandler irq_vectors_[16] = {};
    AudioSink* audio_sink_ = nullptr;
    std::unique_ptr<MotherboardPorts> motherboard_;
    std::vector<PortBus::Mapping> mappings_;
    Timer power_off_;
    // Idle skipping for a loop that polls input status 1.
    bool last_access_was_status_ = false;
    std::uint8_t last_status_ = 0;
    int same_status_reads_ = 0;
    static constexpr int kPollsBeforeSkip = 3;
};

}  // namespace pc
