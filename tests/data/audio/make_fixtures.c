/* Writes a sine tone as a raw MPEG audio stream (no container) with
 * FFmpeg's encoders: libmp3lame for layer III, mp2 for layer II.
 *   make_fixtures ENCODER RATE CHANNELS SECONDS HZ AMPLITUDE BITRATE OUT */
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* Pulls every packet the encoder has ready and appends its raw bytes to the file, with no
   container around them. It stops at the first nonzero return, which covers both "needs more
   input" during encoding and end of stream after the flush. */
static void drain(AVCodecContext* ctx, AVPacket* pkt, FILE* out) {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        fwrite(pkt->data, 1, (size_t)pkt->size, out);
        av_packet_unref(pkt);
    }
}

/* Exits with 2 on a wrong argument count and 1 on any setup failure, so a build step can tell a
   usage error from an encoder or file error. */
int main(int argc, char** argv) {
    if (argc != 9) {
        fprintf(stderr, "usage: %s ENCODER RATE CHANNELS SECONDS HZ AMPLITUDE BITRATE OUT\n", argv[0]);
        return 2;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(argv[1]);
    if (!codec) { fprintf(stderr, "no encoder %s\n", argv[1]); return 1; }
    int rate = atoi(argv[2]), channels = atoi(argv[3]);
    double seconds = atof(argv[4]), hz = atof(argv[5]), amplitude = atof(argv[6]);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->bit_rate = atoi(argv[7]);
    /* Planar float when the encoder takes it (lame), else interleaved 16-bit (mp2). */
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    for (const enum AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP) ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    if (avcodec_open2(ctx, codec, NULL) < 0) { fprintf(stderr, "cannot open encoder\n"); return 1; }
    FILE* out = fopen(argv[8], "wb");
    if (!out) { perror(argv[8]); return 1; }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    /* total is the sample count per channel: 2 seconds at 44100 Hz gives 88200. Each pass fills
       one whole encoder frame, so the last frame runs past total and is padded with silence rather
       than shortened. */
    long total = (long)(seconds * rate), done = 0;
    while (done < total) {
        /* av_frame_unref at the end of each pass resets the frame's fields, so size, format and
           layout must be set again before av_frame_get_buffer allocates fresh buffers. */
        frame->nb_samples = ctx->frame_size;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        for (int i = 0; i < frame->nb_samples; ++i, ++done) {
            double v = done < total ? amplitude * sin(2.0 * M_PI * hz * (double)done / rate) : 0.0;
            for (int c = 0; c < channels; ++c) {
                /* Planar float keeps one plane per channel. S16 interleaves the channels in plane
                   0 and scales -1..1 to the 16-bit range. */
                if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
                    ((float*)frame->data[c])[i] = (float)v;
                else
                    ((int16_t*)frame->data[0])[i * channels + c] = (int16_t)lrint(v * 32767.0);
            }
        }
        avcodec_send_frame(ctx, frame);
        drain(ctx, pkt, out);
        av_frame_unref(frame);
    }
    /* Sending NULL puts the encoder into flush mode, so the drain after it writes the packets
       still held back. */
    avcodec_send_frame(ctx, NULL);
    drain(ctx, pkt, out);
    fclose(out);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return 0;
}
