/*
 * Gives an FFmpeg muxer an AVIO context whose writes and seeks go to a descriptor held here,
 * counting the byte position. Each write that begins a fragment, cluster or marked point records
 * where the whole part of the file ends. Close flushes the context and, when asked or after a
 * write error, truncates to that point before closing.
 */
#include "app/runner/video_output_file.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace runner {

namespace {

// Output buffered this much before it goes to the file.
constexpr int kBuffer = 256 * 1024;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

VideoOutputFile::~VideoOutputFile() {
    std::string ignored;
    Close(false, ignored);
}

bool VideoOutputFile::Open(const std::string& path, bool whole_after_flush, std::string& error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    whole_after_flush_ = whole_after_flush;
    last_was_full_ = false;
    position_ = whole_up_to_ = 0;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    // A write-only context with no read callback; Seek serves the muxer's rewrites, and this
    // object is the opaque pointer both callbacks receive.
    context_ = buffer ? avio_alloc_context(buffer, kBuffer, 1, this, nullptr, nullptr, &VideoOutputFile::Seek) : nullptr;
    if (!context_) {
        av_free(buffer);
        error = "out of memory";
        return false;
    }
    context_->write_data_type = [](void* opaque, std::uint8_t* data, int size, AVIODataMarkerType type, std::int64_t time) {
        return Write(opaque, data, size, type, time);
    };
    return true;
}

int VideoOutputFile::Write(void* opaque, std::uint8_t* data, int size, int type, std::int64_t) {
    auto* file = static_cast<VideoOutputFile*>(opaque);
    // The position is noted before the bytes go out, so whole_up_to_ ends where this piece begins.
    // Example: after a 100000-byte write, shorter than the 262144-byte buffer and so a flush, the
    // next Matroska write starts a new cluster.
    if (type == AVIO_DATA_MARKER_SYNC_POINT || type == AVIO_DATA_MARKER_BOUNDARY_POINT ||
        (file->whole_after_flush_ && !file->last_was_full_))
        file->whole_up_to_ = file->position_;
    file->last_was_full_ = size == kBuffer;
    int done = 0;
    // Partial writes are resumed and EINTR retried; a write that takes nothing counts as EIO.
    while (done < size) {
        const ssize_t n = ::write(file->fd_, data + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += static_cast<int>(n);
        file->position_ += n;
    }
    return done;
}

std::int64_t VideoOutputFile::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<VideoOutputFile*>(opaque);
    // AVSEEK_SIZE asks only for the file's size, and nothing moves.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(file->fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is an FFmpeg flag, not a whence value lseek knows, so it is masked off.
    const off_t at = lseek(file->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) return AVERROR(errno);
    file->position_ = at;
    return at;
}

bool VideoOutputFile::Close(bool cut_back, std::string& error) {
    bool ok = true;
    if (context_) {
        avio_flush(context_);
        if (context_->error < 0) {
            error = AvError(context_->error);
            ok = false;
        }
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    // After the first Close both are released, so the destructor's Close returns at once.
    if (fd_ < 0) return ok;
    // Should even the cut fail, players still read up to the broken end.
    if (cut_back || !ok) {
        if (ftruncate(fd_, static_cast<off_t>(whole_up_to_)) != 0 && ok) {
            error = std::strerror(errno);
            ok = false;
        }
    }
    if (::close(fd_) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    fd_ = -1;
    return ok;
}

}  // namespace runner
