// The transcoding module: audio files read, probed and encoded to MP3 on
// FFmpeg's libraries. Paths come native (UTF-8); the program reads the
// bytes of MPEG audio itself.
#include "songs/transcode/transcode_module.h"

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}


namespace songs {

namespace {

// The MP3 encoder's bit rate in bits per second, the unit FFmpeg's bit_rate field uses.
constexpr int64_t kBitRate = 192000;

// Gives "what: " followed by FFmpeg's text for the error code; the buffer starts zero-filled so
// the result is terminated even when av_strerror writes nothing.
std::string AvError(const char* what, int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

// Deleters for the unique_ptrs below; the FFmpeg free functions take a pointer to the pointer, so
// each passes the address of its own copy, and the unique_ptr drops its pointer anyway.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// On success input owns the opened context and stream is the index of the audio stream FFmpeg
// ranks best; on failure error holds the reason.
bool OpenAudio(const char* native, Input& input, int& stream, std::string& error) {
    // Reasons reach the caller as errors; FFmpeg's own notes about the
    // streams it reads are not for the user.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, native, nullptr, nullptr);
    if (rc < 0) {
        error = AvError("cannot open the audio file", rc);
        return false;
    }
    // Taken over at once, so the context is closed by the caller's Input when the two later steps
    // fail.
    input.reset(raw);
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0) {
        error = AvError("cannot read the audio file", rc);
        return false;
    }
    // Negative when the file has no audio stream, which ends the open as a failure.
    stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        error = "the file holds no audio stream";
        return false;
    }
    return true;
}

// Both tests must hold: the demuxer must be FFmpeg's "mp3" and the codec MPEG audio layer 1, 2 or
// 3, so MPEG audio inside another container is still transcoded.
bool IsMpeg(const AVFormatContext* input, const AVStream* s) {
    const AVCodecID id = s->codecpar->codec_id;
    return std::strcmp(input->iformat->name, "mp3") == 0 &&
           (id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1);
}

// A seekable memory file for the MP3 muxer, which goes back to the start at
// the end to write the stream's LAME header (frame count, start delay).
struct MemoryOut {
    // The whole output file; pos is where the next write goes and may lie before the end after a
    // seek.
    std::string bytes;
    int64_t pos = 0;
    static int Write(void* opaque, uint8_t* buf, int size) {
        auto* m = static_cast<MemoryOut*>(opaque);
        // Grows the string only when a write runs past its end; a write after seeking back, such
        // as the LAME header rewritten over the first frame, overwrites in place and leaves the
        // size unchanged.
        if (size_t(m->pos) + size_t(size) > m->bytes.size()) m->bytes.resize(size_t(m->pos) + size_t(size));
        std::memcpy(&m->bytes[size_t(m->pos)], buf, size_t(size));
        m->pos += size;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* m = static_cast<MemoryOut*>(opaque);
        // AVSEEK_FORCE is only a hint, so it is masked off before whence is compared.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return int64_t(m->bytes.size());
        int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : int64_t(m->bytes.size()) + offset;
        // A target before the start is refused with -1 and pos stays where it was.
        if (to < 0) return -1;
        m->pos = to;
        return to;
    }
};

// Keeps rate when the encoder lists it, else picks the closest listed rate, the earlier one on a
// tie; with a list 44100, 48000, 32000, a 96000 Hz source gets 48000. The list ends with 0, and
// with no list the rate is kept.
int NearestMp3Rate(const AVCodec* encoder, int rate) {
    const int* rates = nullptr;
#if LIBAVCODEC_VERSION_MAJOR >= 61
    avcodec_get_supported_config(nullptr, encoder, AV_CODEC_CONFIG_SAMPLE_RATE, 0,
                                 reinterpret_cast<const void**>(&rates), nullptr);
#else
    rates = encoder->supported_samplerates;
#endif
    if (!rates) return rate;
    int best = rates[0];
    for (const int* r = rates; *r; ++r) {
        if (*r == rate) return rate;
        if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
    }
    return best;
}

// Data goes demuxer packet, decoder frame, resampler, FIFO, encoder frame, packet, MP3 muxer,
// MemoryOut; mp3 is set only on success.
bool Transcode(AVFormatContext* input, int streamIndex, std::string& mp3, std::string& error) {
    AVStream* in = input->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder) {
        error = std::string("no decoder for the audio codec ") + avcodec_get_name(in->codecpar->codec_id);
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecCloser> dec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(dec.get(), in->codecpar);
    int rc = avcodec_open2(dec.get(), decoder, nullptr);
    if (rc < 0) {
        error = AvError("cannot start the audio decoder", rc);
        return false;
    }

    const AVCodec* encoder = avcodec_find_encoder_by_name("libmp3lame");
    if (!encoder) {
        error = "this FFmpeg has no MP3 encoder (libmp3lame)";
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecCloser> enc(avcodec_alloc_context3(encoder));
    // More than two source channels are mixed down to two by the resampler; mono stays mono.
    const int channels = dec->ch_layout.nb_channels >= 2 ? 2 : 1;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->sample_rate = NearestMp3Rate(encoder, dec->sample_rate);
    enc->sample_fmt = AV_SAMPLE_FMT_S16P;
    enc->bit_rate = kBitRate;
    // A time base of one over the sample rate makes pts a count of samples, which is why
    // encodeFifo adds each frame's sample count to it.
    enc->time_base = AVRational{1, enc->sample_rate};
    rc = avcodec_open2(enc.get(), encoder, nullptr);
    if (rc < 0) {
        error = AvError("cannot start the MP3 encoder", rc);
        return false;
    }

    MemoryOut memory;
    constexpr int kIoBuffer = 1 << 16;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    // Write-only (flag 1, no read callback); Seek is needed for the muxer's return to the start in
    // av_write_trailer.
    AVIOContext* io = avio_alloc_context(ioBuffer, kIoBuffer, 1, &memory, nullptr, &MemoryOut::Write, &MemoryOut::Seek);
    AVFormatContext* outRaw = nullptr;
    avformat_alloc_output_context2(&outRaw, nullptr, "mp3", nullptr);
    struct OutputCloser {
        AVIOContext* io;
        void operator()(AVFormatContext* c) const {
            avformat_free_context(c);
            if (io) {
                av_freep(&io->buffer);
                AVIOContext* p = io;
                avio_context_free(&p);
            }
        }
    };
    // OutputCloser frees io->buffer rather than ioBuffer, since the AVIOContext may have swapped
    // its buffer for another.
    std::unique_ptr<AVFormatContext, OutputCloser> out(outRaw, OutputCloser{io});
    if (!outRaw || !io) {
        error = "cannot set up the MP3 writer";
        return false;
    }
    out->pb = io;
    AVStream* os = avformat_new_stream(out.get(), nullptr);
    avcodec_parameters_from_context(os->codecpar, enc.get());
    os->time_base = enc->time_base;
    AVDictionary* options = nullptr;
    // Version 0 keeps the muxer from writing an ID3v2 tag, so the output starts with audio frames.
    av_dict_set(&options, "id3v2_version", "0", 0);
    rc = avformat_write_header(out.get(), &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = AvError("cannot write the MP3 stream", rc);
        return false;
    }

    // Converts from whatever layout, sample format and rate the decoder gives to the encoder's
    // stereo or mono 16-bit planar at the chosen rate.
    SwrContext* swrRaw = nullptr;
    rc = swr_alloc_set_opts2(&swrRaw, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &dec->ch_layout,
                             dec->sample_fmt, dec->sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, SwrCloser> swr(swrRaw);
    if (rc < 0 || swr_init(swrRaw) < 0) {
        error = "cannot set up the sample conversion";
        return false;
    }
    // Holds converted samples until a whole encoder frame is there; it grows as samples are
    // written.
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo(av_audio_fifo_alloc(enc->sample_fmt, channels, enc->frame_size));
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameCloser> encFrame(av_frame_alloc());
    // Samples sent to the encoder so far; still 0 at the end means nothing was encoded.
    int64_t pts = 0;

    auto drainEncoder = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_packet(enc.get(), packet.get());
            // EAGAIN means the encoder needs more input and EOF that it is flushed; both end the
            // drain without error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                error = AvError("the MP3 encoder failed", r);
                return false;
            }
            packet->stream_index = 0;
            // The muxer may set its own stream time base in avformat_write_header, so timestamps
            // are moved from the encoder's.
            av_packet_rescale_ts(packet.get(), enc->time_base, os->time_base);
            const int w = av_interleaved_write_frame(out.get(), packet.get());
            if (w < 0) {
                error = AvError("cannot write the MP3 stream", w);
                return false;
            }
        }
    };
    // Sends whole encoder frames from the FIFO; at the end also the last, shorter one.
    auto encodeFifo = [&](bool last) -> bool {
        // With frame_size 1152 and 3000 samples queued, two frames go out and 696 wait for more
        // input, or go out as one short frame when last is set.
        while (av_audio_fifo_size(fifo.get()) >= enc->frame_size || (last && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = std::min(av_audio_fifo_size(fifo.get()), enc->frame_size);
            av_frame_unref(encFrame.get());
            encFrame->nb_samples = n;
            encFrame->format = enc->sample_fmt;
            encFrame->sample_rate = enc->sample_rate;
            av_channel_layout_copy(&encFrame->ch_layout, &enc->ch_layout);
            if (av_frame_get_buffer(encFrame.get(), 0) < 0) {
                error = "out of memory";
                return false;
            }
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(encFrame->data), n);
            encFrame->pts = pts;
            pts += n;
            const int r = avcodec_send_frame(enc.get(), encFrame.get());
            if (r < 0) {
                error = AvError("the MP3 encoder failed", r);
                return false;
            }
            if (!drainEncoder()) return false;
        }
        return true;
    };
    auto convert = [&](const AVFrame* f) -> bool {
        // An upper bound on what the resampler can return for this input plus what it still
        // buffers; a null f asks for the buffered tail.
        const int max = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (max <= 0) return true;
        uint8_t** buffer = nullptr;
        if (av_samples_alloc_array_and_samples(&buffer, nullptr, channels, max, enc->sample_fmt, 0) < 0) {
            error = "out of memory";
            return false;
        }
        const int got = swr_convert(swr.get(), buffer, max, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                    f ? f->nb_samples : 0);
        if (got > 0) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(buffer), got);
        // Freed before got is checked, so the buffer is released on the error path too.
        av_freep(&buffer[0]);
        av_freep(&buffer);
        if (got < 0) {
            error = "the sample conversion failed";
            return false;
        }
        return encodeFifo(false);
    };
    auto drainDecoder = [&]() -> bool {
        while (true) {
            // The frame is unreferenced after each conversion so the next receive can reuse it.
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                error = AvError("the audio cannot be decoded", r);
                return false;
            }
            const bool ok = convert(frame.get());
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
    };

    int decoded = 0;
    while ((rc = av_read_frame(input, packet.get())) >= 0) {
        if (packet->stream_index == streamIndex) {
            const int r = avcodec_send_packet(dec.get(), packet.get());
            av_packet_unref(packet.get());
            // A packet the decoder rejects as invalid data is passed over and decoding continues;
            // any other error stops.
            if (r < 0 && r != AVERROR_INVALIDDATA) {
                error = AvError("the audio cannot be decoded", r);
                return false;
            }
            ++decoded;
            if (!drainDecoder()) return false;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // The loop stops on any negative result; only EOF means the file was read to its end.
    if (rc != AVERROR_EOF) {
        error = AvError("the audio file cannot be read to its end", rc);
        return false;
    }
    // The flush order matters: decoder, then the resampler's tail, then the short last FIFO frame,
    // then the encoder; flushing a stage before the one feeding it would drop the song's last
    // samples.
    avcodec_send_packet(dec.get(), nullptr);
    if (!drainDecoder() || !convert(nullptr) || !encodeFifo(true)) return false;
    avcodec_send_frame(enc.get(), nullptr);
    if (!drainEncoder()) return false;
    if (pts == 0) {
        error = "the audio holds no sound";
        return false;
    }
    // Here the muxer seeks back to write the LAME header, through MemoryOut::Seek.
    rc = av_write_trailer(out.get());
    if (rc < 0) {
        error = AvError("cannot finish the MP3 stream", rc);
        return false;
    }
    // Pushes what is still in the AVIO buffer into memory before its bytes are moved out.
    avio_flush(io);
    mp3 = std::move(memory.bytes);
    (void)decoded;
    return true;
}

// ok stays false with error set when the file cannot be opened. The container's duration is in
// AV_TIME_BASE units (microseconds), so 183500000 gives 183500 ms; without it the stream's
// duration is rescaled; with neither, durationMs is left as AudioProbe sets it.
AudioProbe Probe(const char* native) {
    AudioProbe probe;
    Input input;
    int stream = -1;
    if (!OpenAudio(native, input, stream, probe.error)) return probe;
    const AVStream* s = input->streams[stream];
    probe.mpeg = IsMpeg(input.get(), s);
    probe.codec = avcodec_get_name(s->codecpar->codec_id);
    if (input->duration > 0) probe.durationMs = input->duration / (AV_TIME_BASE / 1000);
    else if (s->duration > 0) probe.durationMs = av_rescale_q(s->duration, s->time_base, AVRational{1, 1000});
    probe.ok = true;
    return probe;
}

// For MPEG audio mpeg is set and mp3 left untouched, since those bytes are used as they are;
// otherwise the stream is transcoded into mp3.
bool Convert(const char* native, std::string& mp3, std::string& error, bool& mpeg) {
    Input input;
    int stream = -1;
    mpeg = false;
    if (!OpenAudio(native, input, stream, error)) return false;
    if (IsMpeg(input.get(), input->streams[stream])) {
        mpeg = true;
        return true;
    }
    return Transcode(input.get(), stream, mp3, error);
}

// The table the shared library hands out: its probe and its conversion.
const TranscodeModule kModule = {Probe, Convert};

}  // namespace

}  // namespace songs

// extern "C" and default visibility keep this name unmangled and exported; the pointer is to a
// static table that lasts as long as the loaded library.
extern "C" __attribute__((visibility("default"))) const songs::TranscodeModule* SobrelTranscodeModule() {
    return &songs::kModule;
}
