// wavpic IN.wav OUT.png [FROM_S TO_S]: a picture of a render for looking at
// songs one cannot hear: the waveform's envelope over time (top) and a
// spectrogram, 0..11 kHz on a square-root scale (bottom). A listening aid
// for the composer's work, not part of the program.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Holds the decoded audio: the sample rate in Hz and one mono sample per frame, averaged across
// channels.
struct Wave {
    int rate = 0;
    std::vector<float> mono;  // -1..1
};

// Reads the whole file into memory and walks the RIFF chunks, taking channel count, rate and bit
// depth from "fmt " and decoding the first "data" chunk. If "data" comes before "fmt ", the
// channel count is still 0 and the call fails.
bool ReadWav(const char* path, Wave& w) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44) return false;
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                                                        static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<unsigned char>(bytes[at + 3]) << 24); };
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8); };
    int channels = 0, bits = 0;
    // Chunks begin after the 12-byte RIFF header: the "RIFF" id, its size and "WAVE".
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.data() + at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            // Fields are counted from the chunk id: 8 header bytes, then a 2-byte format tag, then
            // channels at +10, rate at +12, and bits per sample at +22.
            channels = u16(at + 10);
            w.rate = static_cast<int>(u32(at + 12));
            bits = u16(at + 22);
        } else if (id == "data") {
            // Limits reading to the bytes actually present, even if the declared chunk size runs
            // past the end of the file.
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            // Bytes per frame. For example, stereo 16-bit gives 2*16/8 = 4.
            const int step = channels * bits / 8;
            if (step <= 0) return false;
            for (std::size_t p = at + 8; p + static_cast<std::size_t>(step) <= end; p += static_cast<std::size_t>(step)) {
                float sum = 0;
                for (int c = 0; c < channels; ++c) {
                    // 16-bit samples are signed little-endian and scaled by 32768. Any other depth
                    // is read as unsigned 8-bit centred on 128.
                    if (bits == 16) sum += static_cast<float>(static_cast<std::int16_t>(u16(p + static_cast<std::size_t>(c) * 2))) / 32768.0f;
                    else sum += (static_cast<float>(static_cast<unsigned char>(bytes[p + static_cast<std::size_t>(c)])) - 128.0f) / 128.0f;
                }
                // Averaging the channels rather than summing them keeps the result within -1..1.
                w.mono.push_back(sum / static_cast<float>(channels));
            }
            return true;
        }
        // Chunks are padded to an even length, so an odd size skips one extra byte.
        at += 8 + size + (size & 1);
    }
    return false;
}

// In-place iterative radix-2 FFT. The size must be a power of two (2048 here). This first loop
// reorders the input into bit-reversed index order by stepping j through a reversed-bit counter.
void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly passes over blocks of size 2, 4, ... n, using the twiddle factor e^(-2πi/len).
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k, w *= wl) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: wavpic IN.wav OUT.png [FROM_S TO_S]\n");
        return 2;
    }
    Wave w;
    if (!ReadWav(argv[1], w) || w.rate <= 0) {
        std::fprintf(stderr, "%s: not a PCM WAV file\n", argv[1]);
        return 1;
    }
    std::size_t from = 0, to = w.mono.size();
    if (argc == 5) {
        // Converts seconds to a sample index, clamped to the length. For example, 1.5 s at 44100
        // Hz gives 66150.
        from = std::min(w.mono.size(), static_cast<std::size_t>(std::atof(argv[3]) * w.rate));
        to = std::min(w.mono.size(), static_cast<std::size_t>(std::atof(argv[4]) * w.rate));
    }
    // Requires more than one FFT length of samples in the chosen range.
    if (to <= from + 2048) {
        std::fprintf(stderr, "too short\n");
        return 1;
    }
    // The picture has waveform rows 0..159, a 12-row strip 160..171 for time marks, and
    // spectrogram rows 172..427. The background is dark grey 16.
    const int width = 1200, wave_h = 160, spec_h = 256, height = wave_h + spec_h + 12;
    std::vector<std::uint8_t> img(static_cast<std::size_t>(width * height * 3), 16);
    auto put = [&](int x, int y, int r, int g, int b) {
        const std::size_t i = static_cast<std::size_t>((y * width + x) * 3);
        img[i] = static_cast<std::uint8_t>(r), img[i + 1] = static_cast<std::uint8_t>(g), img[i + 2] = static_cast<std::uint8_t>(b);
    };
    // Samples per column, which may be fractional. For example, 60 s at 44100 Hz is 2,646,000
    // samples / 1200 = 2205.
    const double per_col = static_cast<double>(to - from) / width;
    const std::size_t fft_n = 2048;
    std::vector<double> window(fft_n);
    // Hann window.
    for (std::size_t i = 0; i < fft_n; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / fft_n);
    for (int x = 0; x < width; ++x) {
        const std::size_t a = from + static_cast<std::size_t>(x * per_col), b = from + static_cast<std::size_t>((x + 1) * per_col);
        float lo = 0, hi = 0;
        double rms = 0;
        // lo and hi start at 0, so every column's band touches the centre line.
        for (std::size_t i = a; i < b && i < to; ++i) lo = std::min(lo, w.mono[i]), hi = std::max(hi, w.mono[i]), rms += w.mono[i] * w.mono[i];
        rms = std::sqrt(rms / std::max<double>(1, static_cast<double>(b - a)));
        const int mid = wave_h / 2;
        // Amplitude +1 maps to row 0 and -1 to row 160, which is clamped to 159.
        const int y0 = mid - static_cast<int>(hi * mid), y1 = mid - static_cast<int>(lo * mid);
        for (int y = std::max(0, y0); y <= std::min(wave_h - 1, y1); ++y) put(x, y, 90, 160, 255);
        // The RMS band is symmetric about the centre and drawn over the min/max band.
        const int r0 = mid - static_cast<int>(rms * mid), r1 = mid + static_cast<int>(rms * mid);
        for (int y = std::max(0, r0); y <= std::min(wave_h - 1, r1); ++y) put(x, y, 255, 220, 120);
        // Marks columns that reach full scale in red across the top two rows.
        if (hi >= 0.999f || lo <= -0.999f) put(x, 0, 255, 0, 0), put(x, 1, 255, 0, 0);
        // spectrum of a window centred on the column
        std::vector<std::complex<double>> buf(fft_n);
        const std::size_t c = (a + b) / 2;
        for (std::size_t i = 0; i < fft_n; ++i) {
            // The window starts 1024 samples before the column centre. Positions before sample 0
            // read sample 0, and positions past the end are zero.
            const std::size_t s = c + i >= fft_n / 2 ? c + i - fft_n / 2 : 0;
            buf[i] = s < w.mono.size() ? w.mono[s] * window[i] : 0.0;
        }
        Fft(buf);
        for (int y = 0; y < spec_h; ++y) {
            // frac is 1 at the top row and 0 at the bottom. Squaring it gives the square-root
            // frequency scale: frac 0.5 lands at about 2756 Hz.
            const double frac = static_cast<double>(spec_h - 1 - y) / (spec_h - 1);
            const double hz = 11025.0 * frac * frac;
            // Hz to bin is hz*N/rate. For example, 11025 Hz at 44100 Hz gives bin 512; the result
            // is clamped to 1023.
            const std::size_t bin = std::min(fft_n / 2 - 1, static_cast<std::size_t>(hz * fft_n / w.rate));
            // A Hann-windowed sine of amplitude A peaks near A*N/4, so a full-scale tone reads
            // about 0 dB. The 1e-9 keeps the logarithm finite on silence.
            const double db = 20 * std::log10(std::abs(buf[bin]) / (fft_n / 4) + 1e-9);
            // Maps -90..-10 dB onto 0..1.
            const double v = std::clamp((db + 90) / 80, 0.0, 1.0);
            put(x, wave_h + 12 + y, static_cast<int>(255 * std::min(1.0, v * 1.5)), static_cast<int>(255 * v * v), static_cast<int>(120 * (1 - v) * v * 3));
        }
    }
    // second marks every 10 s
    for (double t = 0; t < static_cast<double>(to - from) / w.rate; t += 10) {
        // Converts seconds to a column. The marks are drawn in the separator strip.
        const int x = static_cast<int>(t * w.rate / per_col);
        if (x < width)
            for (int y = wave_h; y < wave_h + 12; ++y) put(x, y, 200, 200, 200);
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are written top to bottom, each width*3 interleaved RGB bytes.
    for (int y = 0; y < height; ++y) png_write_row(png, img.data() + static_cast<std::size_t>(y * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return 0;
}
