#include "audio/Mpg123Input.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "audio/xaudio.h"
#include "platform/codepage.h"

namespace xaudio {
namespace {

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Whether any frame of the file is two-channel. The output is opened once
// per song with one channel count, so a stream that starts mono and turns
// stereo later must be opened stereo from the start (its mono frames then go
// to both sides). Frames are parsed, not decoded.
bool AnyStereoFrame(const char* nativePath) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return false;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, 2048, 0);
    bool stereo = false;
    if (mpg123_open(mh, nativePath) == MPG123_OK) {
        mpg123_frameinfo info;
        int rc;
        while (!stereo && ((rc = mpg123_framebyframe_next(mh)) == MPG123_OK || rc == MPG123_NEW_FORMAT)) {
            if (mpg123_info(mh, &info) == MPG123_OK && info.mode != MPG123_M_MONO) stereo = true;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return stereo;
}

}  // namespace

int Mpg123Input::Open(const char* cp949Path) {
    Close();
    if (!cp949Path || !*cp949Path) return kErrorEmptyPath;
    std::string native = platform::NativePath(cp949Path);
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? kErrorFileNotFound : kErrorFileUnreadable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kErrorFileUnreadable;
    }

    InitLibrary();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        ::close(fd);
        return kErrorOutOfMemory;
    }
    // Quiet: the engine reports through notifications, not stderr. A short
    // resync limit keeps a non-MPEG file from passing as a stream of frames
    // found by chance.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, 2048, 0);
    // Every rate and channel count, always as 16-bit samples.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open_fd(mh, fd) != MPG123_OK) {
        mpg123_delete(mh);
        ::close(fd);
        return kErrorFileUnreadable;
    }
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
        channels > 2) {
        mpg123_close(mh);
        mpg123_delete(mh);
        ::close(fd);
        return kErrorNotMpeg;
    }
    // Later frames keep the channel count the output was opened with (the
    // decoder doubles mono frames); a stream that changes it midway would
    // otherwise be played as noise.
    if (channels == 1 && AnyStereoFrame(native.c_str())) channels = 2;
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The first frame was decoded under the open formats; the fixed one
    // holds only for a stream opened after it is set.
    mpg123_close(mh);
    long checkRate = 0;
    int checkChannels = 0;
    if (::lseek(fd, 0, SEEK_SET) != 0 || mpg123_open_fd(mh, fd) != MPG123_OK ||
        mpg123_getformat(mh, &checkRate, &checkChannels, &encoding) != MPG123_OK || checkRate != rate ||
        checkChannels != channels) {
        mpg123_close(mh);
        mpg123_delete(mh);
        ::close(fd);
        return kErrorNotMpeg;
    }
    m_handle = reinterpret_cast<mpg123_handle_struct*>(mh);
    m_fd = fd;
    m_rate = rate;
    m_channels = channels;
    m_ended = false;
    return kSuccess;
}

int Mpg123Input::Open(const SoundSource& source) {
    if (source.reader || source.midi) {
        Close();
        return kErrorInvalidArgument;
    }
    return Open(source.path.c_str());
}

void Mpg123Input::Close() {
    if (m_handle) {
        auto mh = reinterpret_cast<mpg123_handle*>(m_handle);
        mpg123_close(mh);
        mpg123_delete(mh);
        m_handle = nullptr;
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_rate = 0;
    m_channels = 0;
    m_ended = false;
}

long Mpg123Input::Read(int16_t* out, long maxFrames) {
    if (!m_handle || m_ended || maxFrames <= 0) return 0;
    auto mh = reinterpret_cast<mpg123_handle*>(m_handle);
    const size_t frameBytes = sizeof(int16_t) * size_t(m_channels);
    size_t want = size_t(maxFrames) * frameBytes;
    auto dst = reinterpret_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < want) {
        size_t done = 0;
        int rc = mpg123_read(mh, dst + got, want - got, &done);
        got += done;
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            // A change of rate midway plays on at the first rate; the output
            // is not reopened in the middle of a song.
            if (done == 0 && rc == MPG123_OK) break;
            continue;
        }
        m_ended = true;  // MPG123_DONE, or an error that ends the stream
        break;
    }
    // A partial frame (impossible with whole-frame requests) is dropped.
    return long(got / frameBytes);
}

int Mpg123Input::Rewind() {
    if (!m_handle) return kErrorNoInput;
    m_ended = false;
    if (mpg123_seek(reinterpret_cast<mpg123_handle*>(m_handle), 0, SEEK_SET) < 0) return kErrorDecoder;
    return kSuccess;
}

int64_t Mpg123Input::Seek(int64_t frame) {
    if (!m_handle) return kErrorNoInput;
    auto mh = reinterpret_cast<mpg123_handle*>(m_handle);
    if (frame < 0) frame = 0;
    const int64_t length = Length();
    if (length > 0 && frame > length) frame = length;
    m_ended = false;
    const off_t at = mpg123_seek(mh, off_t(frame), SEEK_SET);
    if (at < 0) return kErrorDecoder;
    return int64_t(at);
}

int64_t Mpg123Input::Length() {
    if (!m_handle) return 0;
    const off_t n = mpg123_length(reinterpret_cast<mpg123_handle*>(m_handle));
    return n > 0 ? int64_t(n) : 0;
}

}  // namespace xaudio
