#include "music/sample_view.h"

#include "music/s3m_image.h"

namespace s3m_image {

std::uint32_t OffsetOf(const ModuleRecord& m, const std::uint8_t* p) {
    const auto base = reinterpret_cast<std::uintptr_t>(m.image);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (m.image == nullptr || p == nullptr || at < base || at - base > m.imageSize) return m.imageSize;
    return static_cast<std::uint32_t>(at - base);
}

}  // namespace s3m_image

bool SampleViewOf(const ModuleRecord* module, const std::uint8_t* instrument_header, SampleView& view) {
    using namespace s3m_image;
    view = SampleView{};
    if (module == nullptr || module->image == nullptr || instrument_header == nullptr) return false;
    const ModuleRecord& m = *module;
    const std::uint32_t at = OffsetOf(m, instrument_header);
    if (!Holds(m, at, kInstrumentHeaderLength)) return false;
    const std::uint8_t* h = m.image + at;
    if (h[kInsType] != kInsTypeSample) return false;

    // Only the low word of the data parapointer counts: the data lies in the
    // first megabyte of the file.
    const std::uint32_t data_at = static_cast<std::uint32_t>(Get16(h + kInsDataPointer)) * 16u;
    const std::uint32_t in_image = data_at < m.imageSize ? m.imageSize - data_at : 0;
    view.lengthField = Get32(h + kInsLength);
    view.length = view.lengthField < in_image ? view.lengthField : in_image;
    view.data = m.image + (data_at < m.imageSize ? data_at : m.imageSize);
    view.sixteenBit = (h[kInsFlags] & kInsFlag16Bit) != 0;
    view.loopStart = Get32(h + kInsLoopStart);
    const std::uint32_t loop_end = Get32(h + kInsLoopEnd);
    view.loopEnd = loop_end < view.length ? loop_end : view.length;
    view.loop = (h[kInsFlags] & kInsFlagLoop) != 0 && view.loopEnd > view.loopStart;
    if (!view.loop) {
        view.loopStart = 0;
        view.loopEnd = 0;
    }
    return true;
}

std::uint32_t SampleCardBytes(const SampleView& view) {
    if (view.length == 0) return 0;
    // The smallest multiple of 32 above length + 1: room for the byte the
    // card plays after the last one.
    return 32u * ((view.length + 1u) / 32u + 1u);
}

const std::uint8_t* InstrumentHeaderAt(const ModuleRecord* module, std::uint16_t number) {
    using namespace s3m_image;
    if (module == nullptr || number == 0 || number > module->instrumentCount) return nullptr;
    const ModuleRecord& m = *module;
    const std::uint64_t pointer_at = InstrumentPointers(m) + 2ull * (number - 1u);
    if (!Holds(m, pointer_at, 2)) return nullptr;
    // Parapointer 0 would put the header on the file's own header: an empty slot.
    const std::uint64_t header_at = static_cast<std::uint64_t>(Get16(m.image + pointer_at)) * 16u;
    if (header_at == 0 || !Holds(m, header_at, kInstrumentHeaderLength)) return nullptr;
    return m.image + header_at;
}
