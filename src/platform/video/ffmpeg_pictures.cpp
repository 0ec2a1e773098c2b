// The video module's pictures: libavcodec's PNG encoder, for the layer's
// WriteSurfacePng.
#include "platform/video/video_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Encodes a width-by-height image of 32-bit pixels as PNG and hands each encoded packet to sink
// with context. stride is in bytes between rows. Red is taken from bits 0-7, green from 8-15 and
// blue from 16-23, and the top byte is dropped. Returns true only when at least one packet reached
// sink.
bool EncodePng(const uint32_t* pixels, int stride, int width, int height,
               void (*sink)(void* context, const uint8_t* data, size_t size), void* context) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = false;
    if (enc && frame && packet) {
        enc->width = width;
        enc->height = height;
        enc->pix_fmt = AV_PIX_FMT_RGB24;
        enc->time_base = AVRational{1, 1};
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = width;
        frame->height = height;
        // The frame's size and format must be set before av_frame_get_buffer. Its rows may be
        // padded, so rows are addressed through linesize rather than 3 * width.
        if (avcodec_open2(enc, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
            for (int y = 0; y < height; ++y) {
                const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                        size_t(y) * stride);
                uint8_t* dst = frame->data[0] + size_t(y) * frame->linesize[0];
                for (int x = 0; x < width; ++x) {
                    // For example, the pixel 0x00CCBBAA is written as the bytes AA, BB, CC, that
                    // is red AA, green BB and blue CC.
                    dst[3 * x + 0] = uint8_t(src[x]);
                    dst[3 * x + 1] = uint8_t(src[x] >> 8);
                    dst[3 * x + 2] = uint8_t(src[x] >> 16);
                }
            }
            // Sending null after the one frame flushes the encoder, so the loop drains every
            // packet it holds.
            if (avcodec_send_frame(enc, frame) == 0 && avcodec_send_frame(enc, nullptr) == 0) {
                while (avcodec_receive_packet(enc, packet) == 0) {
                    sink(context, packet->data, size_t(packet->size));
                    ok = true;
                    av_packet_unref(packet);
                }
            }
        }
    }
    // Reached on every path, including failed allocations, so nothing leaks when encoding stops
    // early.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    return ok;
}

const platform::VideoPictureModule kPictures = {EncodePng};

}  // namespace

// C linkage and default visibility keep this name unmangled and visible outside the module. The
// returned table is static.
extern "C" __attribute__((visibility("default"))) const platform::VideoPictureModule* SobrelVideoPictures() {
    return &kPictures;
}
