#pragma once
// The file under a video muxer: written through a descriptor of its own so
// that the start of every fragment (MP4) or cluster (Matroska) is known.
// Everything before the last one begun is whole; when a write fails (a full
// disk) the file is cut back to there, and ends with a whole fragment or
// cluster that players read without complaint. The MP4 writer marks where
// its fragments begin; the Matroska writer flushes after each cluster, so
// there a write that does not go on from a full buffer begins a cluster (or
// the trailer). Only the video writer sees it.
#include <cstdint>
#include <string>

struct AVIOContext;

namespace runner {

class VideoOutputFile {
public:
    VideoOutputFile() = default;
    ~VideoOutputFile();
    VideoOutputFile(const VideoOutputFile&) = delete;
    VideoOutputFile& operator=(const VideoOutputFile&) = delete;

    // Creates the file; false with `error` (the system's reason).
    bool Open(const std::string& path, bool whole_after_flush, std::string& error);
    // What the muxer writes through; null before Open and after Close.
    AVIOContext* Context() const { return context_; }
    // Flushes and closes; with `cut_back`, first cuts the file back to its
    // last whole part. False with `error` when the data could not all be
    // written.
    bool Close(bool cut_back, std::string& error);

private:
    static int Write(void* opaque, std::uint8_t* data, int size, int type, std::int64_t time);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

    AVIOContext* context_ = nullptr;
    int fd_ = -1;
    bool whole_after_flush_ = false;
    bool last_was_full_ = false;
    std::int64_t position_ = 0;
    std::int64_t whole_up_to_ = 0;
};

}  // namespace runner
