#include "pc/machine.h"

#include <cstring>

#include "pc/dma8237.h"
#include "pc/gf1.h"
#include "pc/sb_dsp.h"

namespace pc {

namespace {

// The BIOS's own IRQ handlers: acknowledge at the PICs and return. They
// stand in every vector the program has not replaced.
template <int Irq>
void DefaultIrqHandler() {
    Machine* m = Machine::Current();
    if (Irq >= 8) m->Out8(0xA0, 0x20);
    m->Out8(0x20, 0x20);
}

template <int... I>
constexpr std::array<IrqHandler, sizeof...(I)> MakeDefaultHandlers(std::integer_sequence<int, I...>) {
    return {&DefaultIrqHandler<I>...};
}
constexpr auto kDefaultHandlers = MakeDefaultHandlers(std::make_integer_sequence<int, 16>{});

constexpr std::uint16_t kBiosSegment = 0xF000;
constexpr std::uint16_t kBiosIretOffset = 0xFF53;  // an IRET in the BIOS ROM

// Before anything else of the machine is built on it (the BIOS tables are
// written into it as the machine starts).
Memory Cleared(Memory&& memory) {
    memory.Clear();
    return std::move(memory);
}

// BIOS scan codes of "extended" keys whose stored character is 0xE0 are
// returned by the non-enhanced int 16h functions with AL = 0.
std::uint16_t FilterKey(std::uint16_t key) { return (key & 0xFF) == 0xE0 ? static_cast<std::uint16_t>(key & 0xFF00) : key; }

}  // namespace

// PICs and VGA on the motherboard's port decoder.
class Machine::MotherboardPorts : public PortDevice {
public:
    explicit MotherboardPorts(Machine& m) : m_(m) {}
    std::uint8_t Read8(std::uint16_t port) override {
        if (port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1) return m_.pic.Read(port);
        return m_.vga.ReadPort(port, m_.Now());
    }
    void Write8(std::uint16_t port, std::uint8_t value) override {
        if (port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1) return m_.pic.Write(port, value);
        m_.vga.WritePort(port, value);
    }

private:
    Machine& m_;
};

Machine::Activation::Activation(Machine& m) : previous_(current_) { current_ = &m; }
Machine::Activation::~Activation() { current_ = previous_; }

Machine::Machine(MachineConfig config) : Machine(std::move(config), Memory{}) {}

Machine::Machine(MachineConfig config, Memory&& kept_memory)
    : memory(Cleared(std::move(kept_memory))),
      vga(memory),
      keyboard(memory),
      dos(memory, config.data_dir),
      config_(std::move(config)),
      motherboard_(std::make_unique<MotherboardPorts>(*this)),
      power_off_(scheduler, [](VirtualTime) { throw PowerOff{}; }) {
    for (int i = 0; i < 16; ++i) irq_vectors_[i] = kDefaultHandlers[i];
    for (std::uint16_t p : {std::uint16_t{0x20}, std::uint16_t{0x21}, std::uint16_t{0xA0}, std::uint16_t{0xA1}}) mappings_.push_back(ports.Map(p, 1, motherboard_.get()));
    mappings_.push_back(ports.Map(0x3C7, 3, motherboard_.get()));
    mappings_.push_back(ports.Map(0x3DA, 1, motherboard_.get()));
    // The BIOS leaves the timer, keyboard and cascade unmasked; the sound
    // card's IRQ stays masked until its driver unmasks it.
    pic.Write(0x21, 0xB8);
    pic.Write(0xA1, 0xFF);
    initial_irq_masks_ = pic.Mask();
    SetUpLowMemory();
    dma = std::make_unique<Dma8237>(*this);
    if (config_.sb.present) sb = std::make_unique<SbDsp>(*this, config_.sb);
    if (config_.gus.present) gus = std::make_unique<Gf1>(*this, config_.gus);
}

Machine::~Machine() {
    if (current_ == this) current_ = nullptr;
}

void Machine::SetUpLowMemory() {
    // Real-mode vectors: everything points at the BIOS IRET.
    for (std::uint32_t v = 0; v < 256; ++v) {
        memory.Write16(v * 4, kBiosIretOffset);
        memory.Write16(v * 4 + 2, kBiosSegment);
    }
    keyboard.Reset();

    // Environment: NAME=value\0 ... \0, then a count of 1 and the program's path.
    std::uint32_t at = kEnvironmentBase;
    const std::uint32_t end = kEnvironmentBase + kEnvironmentSize - 32;
    for (const auto& [name, value] : config_.environment) {
        const std::string entry = name + "=" + value;
        if (at + entry.size() + 1 >= end) break;  // DOS would not have it either
        for (char c : entry) memory.Write8(at++, static_cast<std::uint8_t>(c));
        memory.Write8(at++, 0);
    }
    memory.Write8(at++, 0);
    memory.Write16(at, 1);
    at += 2;
    for (char c : std::string_view("C:\\TAVREN.EXE")) memory.Write8(at++, static_cast<std::uint8_t>(c));
    memory.Write8(at, 0);

    // PSP: INT 20h at 0, environment segment at 0x2C, command tail at 0x80.
    memory.Write8(kPspBase + 0, 0xCD);
    memory.Write8(kPspBase + 1, 0x20);
    memory.Write16(kPspBase + 0x2C, static_cast<std::uint16_t>(kEnvironmentBase >> 4));
    std::string tail = config_.command_tail;
    if (tail.size() > 126) tail.resize(126);  // 127 bytes with the CR
    memory.Write8(kPspBase + 0x80, static_cast<std::uint8_t>(tail.size()));
    for (std::size_t i = 0; i < tail.size(); ++i) memory.Write8(kPspBase + 0x81 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(tail[i]));
    memory.Write8(kPspBase + 0x81 + static_cast<std::uint32_t>(tail.size()), 0x0D);
}

std::uint16_t Machine::RealModeVector(std::uint8_t number) const { return memory.Read16(number * 4u); }

void Machine::EnableInterrupts() {
    interrupt_flag_ = true;
    DeliverInterrupts();
}

void Machine::DeliverPendingInterrupts() {
    while (interrupt_flag_) {
        const int irq = pic.Pending();
        if (irq < 0) return;
        if (interrupt_depth_ >= kMaxInterruptNesting) throw MachineHalt("interrupts nest without end");
        pic.Acknowledge(irq);
        interrupt_flag_ = false;
        ++interrupt_depth_;
        struct Iret {
            Machine& m;
            ~Iret() {
                --m.interrupt_depth_;
                m.interrupt_flag_ = true;  // the flags pushed when it was taken
            }
        } iret{*this};
        irq_vectors_[irq]();
    }
}

void Machine::AdvanceTo(VirtualTime t) {
    while (scheduler.FireNext(t)) DeliverInterrupts();
    scheduler.SetNow(t);
    DeliverInterrupts();
}

void Machine::AdvanceBy(VirtualTime dt) { AdvanceTo(Now() + dt); }

void Machine::Pause() {
    const VirtualTime next = scheduler.NextDue();
    if (next == kNever) throw MachineHalt("the program waits, and nothing is left to happen");
    AdvanceTo(next);
}

void Machine::PowerOffAt(VirtualTime t) { power_off_.Arm(t); }

std::uint8_t Machine::ReadStatusPolled() {
    // A loop that reads input status 1 again and again sees the same value
    // until the next line change: after a few identical reads in a row,
    // jump there instead of spinning.
    const std::uint8_t now_value = vga.InputStatus(Now());
    if (last_access_was_status_ && now_value == last_status_) {
        if (++same_status_reads_ >= kPollsBeforeSkip) {
            const VirtualTime change = vga.NextStatusChange(Now());
            AdvanceTo(std::min(change, scheduler.NextDue()));
        }
    } else {
        same_status_reads_ = 1;
    }
    const std::uint8_t v = vga.InputStatus(Now());
    if (v != last_status_) same_status_reads_ = 1;
    last_status_ = v;
    return v;
}

std::uint8_t Machine::In8(std::uint16_t port) {
    AdvanceBy(kPortCycle);
    if (port == 0x3DA) {
        const std::uint8_t v = ReadStatusPolled();
        last_access_was_status_ = true;
        return v;
    }
    last_access_was_status_ = false;
    PortDevice* d = ports.DeviceAt(port);
    if (!d) return PortBus::kOpenBus;
    d->BeforeAccess(port, PortDevice::Access::kRead8, Now());
    const std::uint8_t v = d->Read8(port);
    DeliverInterrupts();
    return v;
}

std::uint16_t Machine::In16(std::uint16_t port) {
    AdvanceBy(kPortCycle);
    last_access_was_status_ = false;
    PortDevice* d = ports.DeviceAt(port);
    if (!d) return 0xFFFF;
    d->BeforeAccess(port, PortDevice::Access::kRead16, Now());
    const std::uint16_t v = d->Read16(port);
    DeliverInterrupts();
    return v;
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
    AdvanceBy(kPortCycle);
    last_access_was_status_ = false;
    PortDevice* d = ports.DeviceAt(port);
    if (!d) return;
    d->BeforeAccess(port, PortDevice::Access::kWrite8, Now());
    d->Write8(port, value);
    DeliverInterrupts();
}

void Machine::Out16(std::uint16_t port, std::uint16_t value) {
    AdvanceBy(kPortCycle);
    last_access_was_status_ = false;
    PortDevice* d = ports.DeviceAt(port);
    if (!d) return;
    d->BeforeAccess(port, PortDevice::Access::kWrite16, Now());
    d->Write16(port, value);
    DeliverInterrupts();
}

void Machine::FlushAudio() {
    if (sb) sb->CatchUp(Now());
    if (gus) gus->CatchUp(Now());
}

bool Machine::RealModeInterrupt(std::uint8_t number, Registers& r) {
    AdvanceBy(kRealModeCall);
    last_access_was_status_ = false;
    switch (number) {
    case 0x10:
        if (r.ax() == 0x0013) vga.SetMode(VideoMode::kGraphics320x200);
        else if (r.ax() == 0x0003) vga.SetMode(VideoMode::kText80x25);
        else if (r.ah() == 0x02) vga.SetCursor(r.dh(), r.dl());
        break;
    case 0x16:
        if (r.ah() == 0x00 || r.ah() == 0x10) {
            // Wait for a key; interrupts are served meanwhile, as the BIOS
            // enables them inside this call.
            const bool saved = interrupt_flag_;
            interrupt_flag_ = true;
            while (keyboard.Empty()) Pause();
            interrupt_flag_ = saved;
            const std::uint16_t key = *keyboard.Pop();
            r.set_ax(r.ah() == 0x00 ? FilterKey(key) : key);
        } else if (r.ah() == 0x01 || r.ah() == 0x11) {
            const auto key = keyboard.Peek();
            r.set_zero(!key);
            if (key) r.set_ax(r.ah() == 0x01 ? FilterKey(*key) : *key);
        }
        break;
    case 0x21: {
        const bool exit = dos.Int21(r);
        DeliverInterrupts();
        return exit;
    }
    default: break;
    }
    DeliverInterrupts();
    return false;
}

}  // namespace pc
