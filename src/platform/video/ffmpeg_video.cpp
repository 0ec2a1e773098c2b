// The video module: AVI streams (and any container FFmpeg reads) decoded on
// FFmpeg. libavformat reads the container, libavcodec decodes whatever codec
// the stream holds, libswscale turns the pictures into BGR rows that are
// stored bottom row first as a packed DIB.
//
// Frame numbers are presentation times counted in frames of the stream's
// rate. A frame decoder keeps its own demuxer and decodes forward; it seeks
// (to the keyframe before the wanted frame) only when asked for an earlier
// frame or for one past the next keyframe.
#include "platform/video/video_module.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int64_t kNone = INT64_MIN;
// Without an index, decoding this many frames forward is taken to be cheaper
// than a seek.
constexpr int64_t kForwardWithoutIndex = 64;

void QuietLibraries() {
    static std::once_flag once;
    // The system keeps no log; a damaged frame shows as a missing frame.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

AVRational FrameRate(const AVStream* st) {
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate}) {
        if (r.num > 0 && r.den > 0) return r;
    }
    if (st->time_base.num > 0 && st->time_base.den > 0) {
        AVRational r = av_inv_q(st->time_base);
        if (av_q2d(r) <= 240) return r;
    }
    return AVRational{25, 1};
}

// Finds the lParam-th video stream (cover pictures do not count).
int FindVideoStream(const AVFormatContext* fmt, LONG number) {
    LONG seen = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        if (seen++ == number) return int(i);
    }
    return -1;
}

HRESULT OpenDemuxer(const std::string& path, AVFormatContext** out) {
    *out = nullptr;
    AVFormatContext* fmt = nullptr;
    int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        if (r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR) || r == AVERROR(EIO))
            return AVIERR_FILEOPEN;
        return AVIERR_BADFORMAT;
    }
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return AVIERR_BADFORMAT;
    }
    *out = fmt;
    return AVIERR_OK;
}

// Timestamps of the stream <-> frame numbers.
struct Clock {
    AVRational timeBase{1, 1};
    AVRational frameDuration{1, 25};  // seconds per frame

    int64_t FrameOf(int64_t ts) const {
        return av_rescale_q_rnd(ts, timeBase, frameDuration, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    int64_t TimeOf(int64_t frame) const { return av_rescale_q(frame, frameDuration, timeBase); }
};

}  // namespace

namespace {

struct Decoder {
    std::string path;  // native
    LONG videoNumber = 0;
    AVFormatContext* fmt = nullptr;
    int index = -1;
    Clock clock;
    const AVCodec* codec = nullptr;
    AVCodecContext* dec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;

    // Decoded pictures in presentation order: `held` is the latest one at or
    // before the last request, `ahead` one already taken from the decoder
    // past it.
    AVFrame* held = nullptr;
    AVFrame* ahead = nullptr;
    int64_t heldNum = kNone;
    int64_t aheadNum = kNone;
    int64_t lastNum = kNone;     // number given to the latest decoded picture
    int64_t errorNum = kNone;    // latest frame whose packet failed to decode
    int64_t firstPacketTs = kNone;  // first packet read since the last seek
    int64_t tsOffset = 0;        // frames between timestamps and numbers
    bool inputDone = false;

    int64_t first = 0, end = 0;  // valid numbers: [first, end)
    int width = 0, height = 0;
    size_t dibStride = 0;
    std::vector<BYTE> dib;
    std::vector<BYTE> rows;  // converted picture, top row first
    int rowsStride = 0;
    int64_t shownNum = kNone;  // frame in `dib`

    ~Decoder() {
        sws_freeContext(sws);
        av_frame_free(&held);
        av_frame_free(&ahead);
        av_packet_free(&packet);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }

    bool OpenInput() {
        avformat_close_input(&fmt);
        if (OpenDemuxer(path, &fmt) != AVIERR_OK) return false;
        index = FindVideoStream(fmt, videoNumber);
        if (index < 0) return false;
        const AVStream* st = fmt->streams[index];
        clock.timeBase = st->time_base;
        clock.frameDuration = av_inv_q(FrameRate(st));
        return true;
    }

    bool OpenDecoder() {
        avcodec_free_context(&dec);
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        dec = avcodec_alloc_context3(codec);
        if (!dec || avcodec_parameters_to_context(dec, par) < 0) return false;
        dec->pkt_timebase = fmt->streams[index]->time_base;
        // Frame threads would hold pictures back and move errors away from
        // the frame that caused them.
        dec->thread_count = 1;
        return avcodec_open2(dec, codec, nullptr) >= 0;
    }

    void ForgetPictures() {
        heldNum = aheadNum = lastNum = errorNum = firstPacketTs = kNone;
        inputDone = false;
    }

    int64_t PacketNum(const AVPacket* p) const {
        int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        return ts == AV_NOPTS_VALUE ? kNone : clock.FrameOf(ts) - tsOffset;
    }

    // Numbers a decoded picture: its best-effort presentation time, or the
    // next number when the decoder could not tell or went backwards.
    int64_t NumberOf(const AVFrame* f) {
        int64_t n = kNone;
        if (f->best_effort_timestamp != AV_NOPTS_VALUE) n = clock.FrameOf(f->best_effort_timestamp) - tsOffset;
        if (lastNum != kNone && (n == kNone || n <= lastNum)) n = lastNum + 1;
        if (n == kNone) n = first;
        lastNum = n;
        return n;
    }

    // Takes the next picture from the decoder into `ahead`.
    bool DecodeNext() {
        int failures = 0;
        for (;;) {
            int r = avcodec_receive_frame(dec, ahead);
            if (r == 0) {
                aheadNum = NumberOf(ahead);
                return true;
            }
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) {
                if (++failures > 16) return false;
                errorNum = std::max(errorNum, lastNum == kNone ? first : lastNum + 1);
                continue;
            }
            if (inputDone) return false;
            r = av_read_frame(fmt, packet);
            if (r < 0) {
                avcodec_send_packet(dec, nullptr);
                inputDone = true;
                continue;
            }
            if (packet->stream_index == index) {
                if (firstPacketTs == kNone) firstPacketTs = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                const int64_t num = PacketNum(packet);
                r = avcodec_send_packet(dec, packet);
                if (r < 0 && r != AVERROR(EAGAIN) && num != kNone) errorNum = std::max(errorNum, num);
            }
            av_packet_unref(packet);
        }
    }

    // Moves forward until `held` is the picture shown at frame n.
    void Advance(int64_t n) {
        while (heldNum != n) {
            if (aheadNum == kNone && !DecodeNext()) return;
            if (aheadNum > n) return;
            std::swap(held, ahead);
            heldNum = aheadNum;
            aheadNum = kNone;
            av_frame_unref(ahead);
        }
    }

    bool SeekTo(int64_t ts) {
        if (av_seek_frame(fmt, index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            // Some inputs cannot seek; start them again from the top.
            if (!OpenInput() || !OpenDecoder()) return false;
        } else {
            avcodec_flush_buffers(dec);
        }
        av_frame_unref(held);
        av_frame_unref(ahead);
        ForgetPictures();
        return true;
    }

    // Seeks to the keyframe before frame n. Streams with reordered frames can
    // land on a keyframe shown after n; then the one before it is tried.
    bool SeekBefore(int64_t n) {
        int64_t ts = clock.TimeOf(n + tsOffset);
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!SeekTo(ts)) return false;
            if (!DecodeNext()) return true;  // nothing there; Advance finds nothing
            if (aheadNum <= n || firstPacketTs == kNone) return true;
            ts = firstPacketTs - 1;
        }
        return SeekTo(INT64_MIN + 1);
    }

    // Whether going forward from the pictures at hand reaches n no slower
    // than a seek would.
    bool CanGoForward(int64_t n) const {
        const int64_t pos = aheadNum != kNone ? aheadNum : heldNum;
        if (heldNum == kNone && aheadNum == kNone) return false;
        if (heldNum != kNone ? n < heldNum : n < aheadNum) return false;
        if (n <= pos + 1) return true;
        AVStream* st = fmt->streams[index];
        const int i = av_index_search_timestamp(st, clock.TimeOf(n + tsOffset), AVSEEK_FLAG_BACKWARD);
        if (i < 0) return n - pos <= kForwardWithoutIndex;
        const AVIndexEntry* key = avformat_index_get_entry(st, i);
        return key && clock.FrameOf(key->timestamp) - tsOffset <= pos;
    }

    bool Convert(const AVFrame* f) {
        sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), width, height,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) return false;
        BYTE* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {rowsStride, 0, 0, 0};
        if (sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride) != height) return false;
        BYTE* bits = dib.data() + sizeof(BITMAPINFOHEADER);
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + size_t(height - 1 - y) * dibStride, rows.data() + size_t(y) * rowsStride,
                        size_t(width) * 3);
        return true;
    }

    const void* Get(int64_t n) {
        if (n < first || n >= end) return nullptr;
        if (n == shownNum) return dib.data();
        if (!CanGoForward(n) && !SeekBefore(n)) return nullptr;
        Advance(n);
        // The picture for n (or the last one before it, shown until the next
        // begins) must have decoded.
        if (heldNum == kNone || heldNum > n) return nullptr;
        if (errorNum != kNone && errorNum > heldNum && errorNum <= n) return nullptr;
        shownNum = kNone;
        if (!Convert(held)) return nullptr;
        shownNum = n;
        return dib.data();
    }
};

HRESULT Describe(const char* nativePath, LONG number, AVISTREAMINFOA* info) {
    QuietLibraries();
    AVFormatContext* fmt = nullptr;
    HRESULT r = OpenDemuxer(nativePath, &fmt);
    const int index = r == AVIERR_OK ? FindVideoStream(fmt, number) : -1;
    if (r == AVIERR_OK && index < 0) r = AVIERR_NODATA;
    if (r == AVIERR_OK && (fmt->streams[index]->codecpar->width <= 0 || fmt->streams[index]->codecpar->height <= 0))
        r = AVIERR_BADFORMAT;
    if (r != AVIERR_OK) {
        avformat_close_input(&fmt);
        return r;
    }

    const AVStream* st = fmt->streams[index];
    const AVRational rate = FrameRate(st);
    Clock clock{st->time_base, av_inv_q(rate)};
    // A container may keep its start apart from the packets' times, so the
    // first packet tells it.
    int64_t start = st->start_time != AV_NOPTS_VALUE ? clock.FrameOf(st->start_time) : 0;
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; packet && i < 1000 && av_read_frame(fmt, packet) >= 0; ++i) {
        const bool ours = packet->stream_index == index;
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        av_packet_unref(packet);
        if (!ours) continue;
        if (ts != AV_NOPTS_VALUE) start = std::max(start, clock.FrameOf(ts));
        break;
    }
    av_packet_free(&packet);
    start = std::clamp<int64_t>(start, 0, INT32_MAX);
    int64_t length = st->nb_frames;
    if (length <= 0 && st->duration != AV_NOPTS_VALUE && st->duration > 0) length = clock.FrameOf(st->duration);
    if (length <= 0 && fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        length = av_rescale_q(fmt->duration, AV_TIME_BASE_Q, clock.frameDuration);
    length = std::clamp<int64_t>(length, 0, INT32_MAX - start);

    *info = AVISTREAMINFOA{};
    info->fccType = streamtypeVIDEO;
    info->fccHandler = st->codecpar->codec_tag;
    info->dwScale = DWORD(rate.den);
    info->dwRate = DWORD(rate.num);
    info->dwStart = DWORD(start);
    info->dwLength = DWORD(length);
    info->dwQuality = DWORD(-1);  // default quality
    info->rcFrame = RECT{0, 0, st->codecpar->width, st->codecpar->height};
    // As FFmpeg gives it; the layer turns it into CP949.
    if (const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0))
        std::strncpy(info->szName, title->value, sizeof info->szName - 1);
    avformat_close_input(&fmt);
    return AVIERR_OK;
}

void* Open(const char* nativePath, LONG number, const AVISTREAMINFOA* info) {
    QuietLibraries();
    const RECT& frame = info->rcFrame;
    // The size comes from the file's header, a claim nothing has checked:
    // beyond any background video (4K is 3840 x 2160) it is refused rather
    // than made into buffers of gigabytes.
    constexpr LONG kMaxSide = 4096;
    if (frame.right <= 0 || frame.bottom <= 0 || frame.right > kMaxSide || frame.bottom > kMaxSide) return nullptr;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzz builds refuse pictures over 256 KB, as the image readers do: a
    // few bytes declaring a large (valid) frame would cost a run tens of
    // megabytes of buffers, and the campaign would test the allocator rather
    // than the reader.
    if (size_t(frame.right) * size_t(frame.bottom) * 3 > (size_t(1) << 18)) return nullptr;
#endif
    auto g = new Decoder;
    g->path = nativePath;
    g->videoNumber = number;
    g->first = info->dwStart;
    g->end = g->first + info->dwLength;
    g->width = frame.right;
    g->height = frame.bottom;
    g->packet = av_packet_alloc();
    g->held = av_frame_alloc();
    g->ahead = av_frame_alloc();
    if (!g->packet || !g->held || !g->ahead || !g->OpenInput() || !g->OpenDecoder()) {
        delete g;
        return nullptr;
    }

    // Reordering decoders may stamp pictures from decoding times; the first
    // picture fixes how far those are from the frame numbers.
    if (g->DecodeNext()) {
        g->tsOffset = g->aheadNum - g->first;
        g->aheadNum = g->lastNum = g->first;
    }

    g->dibStride = (size_t(g->width) * 3 + 3) & ~size_t(3);
    g->dib.assign(sizeof(BITMAPINFOHEADER) + g->dibStride * g->height, 0);
    g->rowsStride = (g->width * 3 + 63) & ~63;
    g->rows.assign(size_t(g->rowsStride) * g->height + 64, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = g->width;
    h.biHeight = g->height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(g->dibStride * g->height);
    std::memcpy(g->dib.data(), &h, sizeof h);
    return g;
}

const void* Frame(void* decoder, LONG n) { return static_cast<Decoder*>(decoder)->Get(n); }

void Close(void* decoder) { delete static_cast<Decoder*>(decoder); }

const platform::VideoModule kModule = {Describe, Open, Frame, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::VideoModule* SobrelVideoModule() {
    return &kModule;
}
