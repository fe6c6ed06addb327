#include "app/web/web_front.h"

#include <emscripten.h>

#include <algorithm>

#include "app/runner/key_positions.h"
#include "app/web/page_calls.h"

namespace web_front {

class WebFront::Sink : public pc::AudioSink {
public:
    explicit Sink(WebFront& front) : front_(front) {}
    void Write(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) override {
        front_.CardOutput(rate_hz, channels, samples, frames);
    }

private:
    WebFront& front_;
};

WebFront::WebFront(const WebSettings& settings, std::optional<runner::VgaFont> font)
    : settings_(settings), grabber_(std::move(font)) {}

WebFront::~WebFront() { Detach(); }

void WebFront::Attach(pc::Machine& machine) {
    machine_ = &machine;
    sink_ = std::make_unique<Sink>(*this);
    machine.SetAudioSink(sink_.get());
    frame_timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnRetrace(t); });
    frame_timer_->Arm(pc::Vga::NextRetraceStart(machine.Now()));
    shot_timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnShot(t); });
    if (!settings_.shots.empty()) shot_timer_->Arm(settings_.shots.front());
    key_timer_ = std::make_unique<pc::Timer>(machine.scheduler, [this](pc::VirtualTime t) { OnScriptedKey(t); });
    if (!settings_.run.keys.empty()) key_timer_->Arm(settings_.run.keys.front().at);
    if (settings_.run.until) machine.PowerOffAt(*settings_.run.until);
    if (!settings_.TestMode()) emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, 1, &WebFront::OnKeyDown);
    slice_start_ms_ = emscripten_get_now();
}

void WebFront::Detach() {
    if (!machine_) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, nullptr);
    frame_timer_.reset();
    shot_timer_.reset();
    key_timer_.reset();
    if (machine_->Audio() == sink_.get()) machine_->SetAudioSink(nullptr);
    machine_ = nullptr;
}

void WebFront::OnRetrace(pc::VirtualTime t) {
    machine_->FlushAudio();
    ShowPicture(t);
    if (settings_.TestMode()) {
        // Flat out; the browser gets a turn now and then.
        if (emscripten_get_now() - slice_start_ms_ > kTestSliceMs) {
            emscripten_sleep(0);
            slice_start_ms_ = emscripten_get_now();
        }
    } else if (!first_picture_) {
        // Up to the first picture as fast as it goes (a screen still being
        // drawn is not worth waiting for), then the click. The first
        // picture is the first that is not black and has stood still a
        // while, or whatever shows by the time limit (its sound, held until
        // the click, fits the worklet's ring).
        if (drawn_ && (t - last_change_ >= kSettled || t >= kFirstPictureBy)) {
            first_picture_ = true;
            tavren_page_ready();
        } else if (emscripten_get_now() - slice_start_ms_ > kTestSliceMs) {
            emscripten_sleep(0);
            slice_start_ms_ = emscripten_get_now();
        }
    } else {
        if (!started_) WaitForStart();
        Pace(t);
    }
    frame_timer_->Arm(pc::Vga::NextRetraceStart(t + 1));
}

void WebFront::ShowPicture(pc::VirtualTime t) {
    int first = 0, last = 0;
    if (!grabber_.Grab(*machine_, t, first, last)) return;
    const runner::Picture& picture = grabber_.Picture();
    const std::size_t size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    rgba_.resize(size);
    const std::size_t from = static_cast<std::size_t>(first) * static_cast<std::size_t>(picture.width);
    const std::size_t to = static_cast<std::size_t>(last + 1) * static_cast<std::size_t>(picture.width);
    // 0x00RRGGBB to the canvas's bytes R, G, B, A (a little-endian word).
    for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t p = picture.pixels[i];
        rgba_[i] = 0xFF000000u | (p & 0x00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    tavren_page_picture(reinterpret_cast<const std::uint8_t*>(rgba_.data()), picture.width, picture.height, first, last);
    last_change_ = t;
    if (!drawn_) drawn_ = std::any_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint32_t p) { return p != 0; });
}

void WebFront::WaitForStart() {
    while (!tavren_page_started()) emscripten_sleep(50);
    started_ = true;
    // The card's output so far (from the machine's start) plays first; the
    // machine goes on when the audio has caught up with it.
    anchor_virtual_ = 0;
    anchor_clock_ms_ = tavren_page_clock_ms();
    std::vector<Block> held;
    held.swap(held_);
    for (const Block& b : held)
        CardOutput(b.rate_hz, b.channels, b.samples.data(), b.samples.size() / static_cast<std::size_t>(b.channels));
}

void WebFront::Pace(pc::VirtualTime t) {
    const double played_ms = tavren_page_clock_ms() - anchor_clock_ms_;
    const double ahead_ms = static_cast<double>(t - anchor_virtual_) / pc::kMillisecond - played_ms;
    if (ahead_ms < -static_cast<double>(kGiveUpBehind) / pc::kMillisecond) {
        anchor_virtual_ = t;
        anchor_clock_ms_ = tavren_page_clock_ms();
        tavren_page_audio_resync();
        emscripten_sleep(0);
        return;
    }
    const double lead_ms = static_cast<double>(kLead) / pc::kMillisecond;
    // Always a turn for the browser, however little: its events and the
    // worklet's messages come in only then.
    emscripten_sleep(static_cast<unsigned>(std::max(0.0, ahead_ms - lead_ms)));
}

void WebFront::OnShot(pc::VirtualTime t) {
    const runner::Picture picture = grabber_.Capture(*machine_, t);
    tavren_page_test_shot(static_cast<double>(t) / pc::kMillisecond, picture.pixels.data(), picture.width, picture.height);
    if (++next_shot_ < settings_.shots.size()) shot_timer_->Arm(settings_.shots[next_shot_]);
}

void WebFront::OnScriptedKey(pc::VirtualTime) {
    const runner::BiosKey key = settings_.run.keys[next_key_++].key;
    machine_->TypeKey(key.scan_code, key.character);
    if (next_key_ < settings_.run.keys.size()) key_timer_->Arm(settings_.run.keys[next_key_].at);
}

void WebFront::CardOutput(int rate_hz, int channels, const std::int16_t* samples, std::size_t frames) {
    if (rate_hz <= 0 || frames == 0 || (channels != 1 && channels != 2)) return;
    if (settings_.TestMode()) {
        tavren_page_test_sound(rate_hz, channels, samples, static_cast<int>(frames));
        return;
    }
    const int output_rate = tavren_page_output_rate();
    if (!started_ || output_rate <= 0) {
        // Kept for the click (a second or so); without an audio context
        // after it, the disk runs silent.
        if (!started_) held_.push_back({rate_hz, channels, std::vector<std::int16_t>(samples, samples + frames * static_cast<std::size_t>(channels))});
        return;
    }
    resampler_.Configure(rate_hz, output_rate);
    resampled_.clear();
    resampler_.Process(samples, channels, frames, resampled_);
    if (!resampled_.empty()) tavren_page_audio(resampled_.data(), static_cast<int>(resampled_.size() / 2));
}

EM_BOOL WebFront::OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* self) {
    auto* front = static_cast<WebFront*>(self);
    // Alt and the system key belong to the browser and the page (Alt+Enter:
    // full screen).
    if (!front->machine_ || !front->started_ || e->altKey || e->metaKey) return EM_FALSE;
    const runner::KeyCap* cap = runner::KeyCapAtCode(e->code);
    if (!cap) return EM_FALSE;
    // The lock keys' state shows in what the browser made of the key.
    runner::KeyModifiers m;
    m.shift = e->shiftKey;
    m.ctrl = e->ctrlKey;
    const std::string_view key = e->key;
    if (cap->kind == runner::KeyKind::kLetter && key.size() == 1)
        m.caps_lock = (key[0] >= 'A' && key[0] <= 'Z') != m.shift;
    if (cap->kind == runner::KeyKind::kKeypad)
        m.num_lock = key.size() == 1 && ((key[0] >= '0' && key[0] <= '9') || key[0] == '.') ? !m.shift : m.shift;
    // The browser repeats a held key at the visitor's own rate, as the
    // keyboard's typematic would.
    if (const auto bios = runner::BiosKeyFor(*cap, m)) {
        front->machine_->TypeKey(bios->scan_code, bios->character);
        tavren_page_key_typed(bios->scan_code, bios->character);
    }
    return EM_TRUE;
}

}  // namespace web_front
