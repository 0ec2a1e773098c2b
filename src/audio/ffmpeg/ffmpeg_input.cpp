// The FFmpeg sound input (libsobrel_ffaudio.so): libavformat reads the
// container from a file or a caller's ByteSource, libavcodec decodes its
// best sound stream, libswresample turns the frames into interleaved 16-bit
// samples of one or two channels at the rate of the first decoded frame.
//
// Song frames count from the start of the file's timeline: the first frame
// decoded after an open or a seek is placed by its timestamp (silence fills
// a late start, samples before the place are dropped); after that, frames
// follow one another, so a timestamp's jitter never breaks the sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/ffmpeg/ffaudio_module.h"
#include "audio/xaudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace xaudio;

// A later start than this is taken as a timestamp error, not as silence.
constexpr int64_t kLongestLeadSeconds = 10;
// Packets read at the open for the first decoded frame before the sound is
// taken to be undecodable.
constexpr int kOpenPackets = 500;
constexpr int kIoBufferBytes = 1 << 15;

void QuietLibraries() {
    static std::once_flag once;
    // The engine reports through its notifications; a damaged packet is a
    // short gap in the sound, not a line on the terminal.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string AvError(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

class FfmpegDecoder : public SoundInput {
public:
    ~FfmpegDecoder() override { Close(); }
    const char* Name() const override { return "ffmpeg"; }

    int Open(const SoundSource& source) override {
        Close();
        m_reason.clear();
        QuietLibraries();
        m_source = source;
        const int err = OpenDemuxer();
        if (err) Close();
        return err;
    }

    void Close() override {
        if (m_dec) avcodec_free_context(&m_dec);
        if (m_fmt) avformat_close_input(&m_fmt);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_swr) swr_free(&m_swr);
        m_swrReady = false;
        av_channel_layout_uninit(&m_inLayout);
        if (m_packet) av_packet_free(&m_packet);
        if (m_frame) av_frame_free(&m_frame);
        if (m_converted) av_frame_free(&m_converted);
        m_readerAt = 0;
        m_stream = -1;
        m_rate = 0;
        m_channels = 0;
        m_pending.clear();
        m_pendingAt = 0;
        m_tags = {};
    }

    Tags SongTags() const override { return m_tags; }

    long Rate() const override { return m_rate; }
    int Channels() const override { return m_channels; }

    long Read(int16_t* out, long maxFrames) override {
        long done = 0;
        while (done < maxFrames && m_fmt) {
            const size_t have = m_pending.size() / size_t(m_channels) - m_pendingAt;
            if (have > 0) {
                const size_t n = std::min(have, size_t(maxFrames - done));
                std::memcpy(out + done * m_channels, m_pending.data() + m_pendingAt * m_channels,
                            n * m_channels * sizeof(int16_t));
                m_pendingAt += n;
                done += long(n);
                continue;
            }
            m_pending.clear();
            m_pendingAt = 0;
            if (!DecodeSome()) break;
        }
        return done;
    }

    // Opened anew: the first frames come out as at the first open (a seek to
    // 0 may not give back the samples a codec primes itself with), and a
    // reader that cannot seek inside the container still starts over.
    int Rewind() override {
        if (!m_fmt) return kErrorNoInput;
        const SoundSource source = m_source;
        return Open(source);
    }

    int64_t Seek(int64_t frame) override {
        if (!m_fmt) return kErrorNoInput;
        frame = std::max<int64_t>(frame, 0);
        const int64_t length = Length();
        if (length > 0) frame = std::min(frame, length);
        AVStream* st = m_fmt->streams[m_stream];
        const int64_t ts = av_rescale_q(frame, AVRational{1, int(m_rate)}, st->time_base) + m_origin;
        int rc = av_seek_frame(m_fmt, m_stream, ts, AVSEEK_FLAG_BACKWARD);
        // Before the first index entry (or a container without an index) a
        // backward seek may find nothing; any place before the target does.
        if (rc < 0) rc = avformat_seek_file(m_fmt, m_stream, INT64_MIN, ts, ts, 0);
        if (rc < 0) return kErrorDecoder;
        avcodec_flush_buffers(m_dec);
        ResetConverter();
        m_pending.clear();
        m_pendingAt = 0;
        m_next = frame;
        m_placeNext = true;
        m_draining = false;
        m_ended = false;
        return frame;
    }

    int64_t Length() override {
        if (!m_fmt) return 0;
        const AVStream* st = m_fmt->streams[m_stream];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time - m_origin : 0;
            return av_rescale_q(st->duration + std::max<int64_t>(start, 0), st->time_base, AVRational{1, int(m_rate)});
        }
        if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
            return av_rescale(m_fmt->duration, m_rate, AV_TIME_BASE);
        return 0;
    }

private:
    // --- the reader's bytes as an AVIOContext --------------------------------

    static int ReadPacket(void* opaque, uint8_t* buf, int size) {
        auto* self = static_cast<FfmpegDecoder*>(opaque);
        const long n = self->m_source.reader->Read(buf, size);
        if (n < 0) return AVERROR(EIO);
        if (n == 0) return AVERROR_EOF;
        self->m_readerAt += n;
        return int(n);
    }

    static int64_t SeekReader(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<FfmpegDecoder*>(opaque);
        ByteSource& r = *self->m_source.reader;
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return r.Size() >= 0 ? r.Size() : AVERROR(ENOSYS);
        int64_t to = offset;
        if (whence == SEEK_CUR) to = self->m_readerAt + offset;
        else if (whence == SEEK_END) {
            if (r.Size() < 0) return AVERROR(ENOSYS);
            to = r.Size() + offset;
        }
        if (to < 0 || !r.Seek(to)) return AVERROR(EIO);
        self->m_readerAt = to;
        return to;
    }

    // --- opening ------------------------------------------------------------

    // MP3, FLAC and MP4 keep their tags for the whole file, Ogg with each
    // stream (Vorbis comments): the file's first, then the sound's own.
    void ReadTags(const AVStream* sound) {
        auto get = [&](const char* key) -> std::string {
            for (const AVDictionary* dict : {const_cast<const AVDictionary*>(m_fmt->metadata),
                                             const_cast<const AVDictionary*>(sound->metadata)}) {
                const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
                if (e && e->value && *e->value) return e->value;
            }
            return {};
        };
        m_tags.title = get("title");
        m_tags.artist = get("artist");
        if (m_tags.artist.empty()) m_tags.artist = get("album_artist");
    }

    int OpenDemuxer() {
        const std::string& native = m_source.path;
        m_fmt = avformat_alloc_context();
        if (!m_fmt) return kErrorOutOfMemory;
        if (m_source.reader) {
            if (!m_source.reader->Seek(0)) {
                m_reason = "the song's bytes cannot be read from their start";
                return kErrorFileUnreadable;
            }
            auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
            m_io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, this, &ReadPacket, nullptr, &SeekReader) : nullptr;
            if (!m_io) {
                av_free(buffer);
                return kErrorOutOfMemory;
            }
            m_fmt->pb = m_io;
            m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        } else {
            if (m_source.path.empty()) return kErrorEmptyPath;
            struct stat st;
            if (::stat(native.c_str(), &st) != 0)
                return (errno == ENOENT || errno == ENOTDIR) ? kErrorFileNotFound : kErrorFileUnreadable;
            if (!S_ISREG(st.st_mode) || ::access(native.c_str(), R_OK) != 0) return kErrorFileUnreadable;
        }
        // The path (or, for a reader, the name it goes by) also hints the
        // container by its extension.
        int rc = avformat_open_input(&m_fmt, native.c_str(), nullptr, nullptr);
        if (rc < 0) {
            // A failed open frees the context, but not a caller's I/O.
            m_fmt = nullptr;
            m_reason = "FFmpeg: " + AvError(rc);
            return (rc == AVERROR(EACCES) || rc == AVERROR(EIO)) ? kErrorFileUnreadable : kErrorUnknownFormat;
        }
        // Most containers name their codecs, rates and channels in their
        // headers; only those that do not (raw streams) are probed, which
        // for a video would decode pictures nobody here wants.
        if (!StreamsDescribed()) {
            rc = avformat_find_stream_info(m_fmt, nullptr);
            if (rc < 0) {
                m_reason = "FFmpeg: " + AvError(rc);
                return kErrorUnknownFormat;
            }
        }
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream == AVERROR_STREAM_NOT_FOUND || m_stream < 0) {
            if (m_stream == AVERROR_DECODER_NOT_FOUND) return UnsupportedCodec();
            return kErrorNoAudioStream;
        }
        if (!codec) return UnsupportedCodec();
        // Only the sound is read: the demuxer skips the pictures' packets.
        for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
            m_fmt->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        AVStream* st = m_fmt->streams[m_stream];
        ReadTags(st);
        m_dec = avcodec_alloc_context3(codec);
        if (!m_dec) return kErrorOutOfMemory;
        avcodec_parameters_to_context(m_dec, st->codecpar);
        m_dec->thread_count = 1;  // sound decodes fast; no threads of FFmpeg's own
        m_dec->pkt_timebase = st->time_base;
        AVDictionary* options = nullptr;
        rc = avcodec_open2(m_dec, codec, &options);
        av_dict_free(&options);
        if (rc < 0) {
            m_reason = std::string("the decoder of ") + avcodec_get_name(st->codecpar->codec_id) +
                       " cannot start: " + AvError(rc);
            return kErrorUnsupportedCodec;
        }
        m_origin = m_fmt->start_time != AV_NOPTS_VALUE
                       ? av_rescale_q(m_fmt->start_time, AVRational{1, AV_TIME_BASE}, st->time_base)
                       : 0;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_converted = av_frame_alloc();
        if (!m_packet || !m_frame || !m_converted) return kErrorOutOfMemory;
        // The rate and channels are those of the first decoded frame, which
        // the container's header does not always tell right (HE-AAC doubles
        // the rate it declares).
        m_next = 0;
        m_placeNext = true;
        m_draining = false;
        m_ended = false;
        for (int i = 0; i < kOpenPackets && !DecodeFirst(); ++i) {
            if (m_ended) break;
        }
        if (m_rate <= 0) {
            m_reason = std::string("no sound of ") + avcodec_get_name(st->codecpar->codec_id) + " could be decoded";
            return kErrorDecoder;
        }
        return kSuccess;
    }

    bool StreamsDescribed() const {
        bool audio = false;
        for (unsigned i = 0; i < m_fmt->nb_streams; ++i) {
            const AVCodecParameters* p = m_fmt->streams[i]->codecpar;
            if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            if (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0) return false;
            audio = true;
        }
        // No sound stream seen in the header: probing may still find one.
        return audio;
    }

    int UnsupportedCodec() {
        const int best = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodecID id = best >= 0 ? m_fmt->streams[best]->codecpar->codec_id : AV_CODEC_ID_NONE;
        if (id == AV_CODEC_ID_NONE) {
            uint32_t tag = best >= 0 ? m_fmt->streams[best]->codecpar->codec_tag : 0;
            char text[64];
            std::snprintf(text, sizeof text, "no decoder for the sound's format (tag 0x%X)", unsigned(tag));
            m_reason = text;
        } else {
            m_reason = std::string("no decoder for ") + avcodec_get_name(id);
        }
        return kErrorUnsupportedCodec;
    }

    // One step of the open: true once a frame has been decoded.
    bool DecodeFirst() {
        DecodeSome();
        return m_rate > 0;
    }

    // --- decoding -----------------------------------------------------------

    // Decodes until some frames are pending; false at the end of the sound.
    bool DecodeSome() {
        while (!m_ended) {
            int rc = avcodec_receive_frame(m_dec, m_frame);
            if (rc == 0) {
                const bool got = Convert(m_frame);
                av_frame_unref(m_frame);
                if (got) return true;
                continue;
            }
            if (rc == AVERROR_EOF) {
                FlushConverter();
                m_ended = true;
                return m_pending.size() > 0;
            }
            if (rc != AVERROR(EAGAIN)) {
                m_ended = true;  // the decoder gave up: the song ends here
                return false;
            }
            if (m_draining) {
                m_ended = true;
                return false;
            }
            rc = av_read_frame(m_fmt, m_packet);
            if (rc < 0) {
                // The end, or bytes that cannot be read: what the decoder
                // holds comes out, then the song ends.
                m_draining = true;
                avcodec_send_packet(m_dec, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                // A damaged packet is passed over.
                avcodec_send_packet(m_dec, m_packet);
            }
            av_packet_unref(m_packet);
            // Opening: one packet at a time, so the open can count them.
            if (m_rate <= 0) return false;
        }
        return false;
    }

    void ResetConverter() {
        // What the resampler holds from before a seek is dropped.
        if (m_swr) swr_close(m_swr);
        m_swrReady = false;
    }

    bool SetUpConverter(const AVFrame* in) {
        long rate = m_rate;
        int channels = m_channels;
        if (rate <= 0) {
            rate = in->sample_rate > 0 ? in->sample_rate : m_dec->sample_rate;
            channels = in->ch_layout.nb_channels == 1 ? 1 : 2;
            if (rate <= 0 || in->ch_layout.nb_channels <= 0) return false;
        }
        // A stream that names no speakers (a WAV without a channel mask)
        // is taken in the usual order for its count.
        AVChannelLayout from{}, to{};
        if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&from, in->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&from, &in->ch_layout);
        av_channel_layout_default(&to, channels);
        if (m_swr) swr_close(m_swr);
        const int rc = swr_alloc_set_opts2(&m_swr, &to, AV_SAMPLE_FMT_S16, int(rate), &from,
                                           AVSampleFormat(in->format), in->sample_rate > 0 ? in->sample_rate : int(rate),
                                           0, nullptr);
        av_channel_layout_uninit(&from);
        av_channel_layout_uninit(&to);
        if (rc < 0 || swr_init(m_swr) < 0) return false;
        m_rate = rate;
        m_channels = channels;
        m_swrReady = true;
        return true;
    }

    // Samples of the frame converted into m_converted: 0 or an AVERROR.
    int ConvertInto(const AVFrame* in) {
        av_frame_unref(m_converted);
        av_channel_layout_default(&m_converted->ch_layout, m_channels);
        m_converted->sample_rate = int(m_rate);
        m_converted->format = AV_SAMPLE_FMT_S16;
        // Room for the frame and what the resampler still holds.
        m_converted->nb_samples = swr_get_out_samples(m_swr, in ? in->nb_samples : 0);
        if (m_converted->nb_samples <= 0) return 0;
        int rc = av_frame_get_buffer(m_converted, 0);
        if (rc < 0) return rc;
        const int n = swr_convert(m_swr, m_converted->data, m_converted->nb_samples,
                                  in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, in ? in->nb_samples : 0);
        if (n < 0) return n;
        m_converted->nb_samples = n;
        return 0;
    }

    // Appends the frame's samples to the pending ones, placed on the
    // timeline when it is the first since an open or a seek.
    bool Convert(const AVFrame* in) {
        // The stream may change its rate or channels midway: the sound goes
        // on converted to the ones the output was opened with.
        if (!m_swrReady || in->sample_rate != m_inRate || in->format != m_inFormat ||
            av_channel_layout_compare(&in->ch_layout, &m_inLayout) != 0) {
            if (!SetUpConverter(in)) return false;
            m_inRate = in->sample_rate;
            m_inFormat = in->format;
            av_channel_layout_uninit(&m_inLayout);
            av_channel_layout_copy(&m_inLayout, &in->ch_layout);
        }
        if (ConvertInto(in) < 0) return false;
        int64_t start = m_next;
        if (m_placeNext) {
            const int64_t pts = in->best_effort_timestamp;
            const AVStream* st = m_fmt->streams[m_stream];
            if (pts != AV_NOPTS_VALUE) start = av_rescale_q(pts - m_origin, st->time_base, AVRational{1, int(m_rate)});
            // A frame wholly before the place (a seek lands on the packet
            // before it) is dropped, and the next one placed in its turn.
            if (start + m_converted->nb_samples <= m_next) return false;
            m_placeNext = false;
        }
        Append(start, m_converted);
        return m_pending.size() > m_pendingAt * size_t(m_channels);
    }

    void FlushConverter() {
        if (m_swrReady && ConvertInto(nullptr) == 0) Append(m_next, m_converted);
    }

    // The samples of `frames` belong at song frame `start`; m_next is where
    // the sound stands.
    void Append(int64_t start, const AVFrame* frames) {
        const int64_t n = frames->nb_samples;
        if (n <= 0) return;
        const auto* samples = reinterpret_cast<const int16_t*>(frames->data[0]);
        int64_t skip = 0;
        if (start > m_next) {
            const int64_t gap = std::min(start - m_next, kLongestLeadSeconds * m_rate);
            m_pending.insert(m_pending.end(), size_t(gap * m_channels), int16_t(0));
            m_next += gap;
        } else if (start < m_next) {
            skip = std::min(m_next - start, n);
        }
        m_pending.insert(m_pending.end(), samples + skip * m_channels, samples + n * m_channels);
        m_next += n - skip;
    }

    SoundSource m_source;
    AVFormatContext* m_fmt = nullptr;
    Tags m_tags;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_dec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_converted = nullptr;
    bool m_swrReady = false;
    int m_inRate = 0;              // what the converter was set up for
    int m_inFormat = -1;
    AVChannelLayout m_inLayout{};
    int64_t m_readerAt = 0;   // the reader's place, in bytes
    int m_stream = -1;
    long m_rate = 0;
    int m_channels = 0;
    int64_t m_origin = 0;     // the timeline's start, in the stream's time base
    std::vector<int16_t> m_pending;  // decoded, not yet read
    size_t m_pendingAt = 0;          // frames of it already read
    int64_t m_next = 0;              // the song frame after the last pending one
    bool m_placeNext = true;         // the next frame is placed by its timestamp
    bool m_draining = false;         // the demuxer has ended; the decoder empties
    bool m_ended = false;
};

SoundInput* Create() { return new FfmpegDecoder; }

const FfmpegAudioModule kModule{&Create};

}  // namespace

extern "C" __attribute__((visibility("default"))) const xaudio::FfmpegAudioModule* SobrelFfaudioModule() {
    return &kModule;
}
