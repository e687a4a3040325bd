/*
 * Each deleter passes the address of its own pointer copy to FFmpeg's matching free function,
 * which releases the object; std::unique_ptr calls these only for non-null pointers.
 */
#include "audio/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

void FormatContextCloser::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

void CodecContextFreer::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

void ResamplerFreer::operator()(SwrContext* resampler) const {
    swr_free(&resampler);
}

void PacketFreer::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

void FrameFreer::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}
