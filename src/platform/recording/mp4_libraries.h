// The FFmpeg libraries the MP4 writer uses, loaded with dlopen by their Debian sonames the first
// time an MP4 is asked for, so that a run that writes none loads none of them (nor the dozens of
// codecs and display libraries they bring). Built with FFmpeg's headers, which give the sonames
// (the major versions) and the functions' types.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

// The functions the MP4 writer calls, by library.
#define SPINCLOUD_AVUTIL_FUNCTIONS(F)                                                                                  \
    F(av_frame_alloc) F(av_frame_free) F(av_frame_get_buffer) F(av_frame_make_writable) F(av_free) F(av_freep) F(av_log_set_level)             \
    F(av_malloc) F(av_opt_set) F(av_opt_set_int) F(av_strerror)
#define SPINCLOUD_AVCODEC_FUNCTIONS(F)                                                                                 \
    F(av_packet_alloc) F(av_packet_free) F(av_packet_rescale_ts) F(avcodec_alloc_context3)                           \
    F(avcodec_find_encoder_by_name) F(avcodec_free_context) F(avcodec_open2) F(avcodec_parameters_from_context)      \
    F(avcodec_receive_packet) F(avcodec_send_frame)
#define SPINCLOUD_AVFORMAT_FUNCTIONS(F)                                                                                \
    F(av_write_frame) F(av_write_trailer) F(avformat_alloc_output_context2) F(avformat_free_context)                 \
    F(avformat_new_stream) F(avformat_write_header) F(avio_alloc_context) F(avio_context_free) F(avio_flush)

struct Mp4Libraries {
#define SPINCLOUD_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    SPINCLOUD_AVUTIL_FUNCTIONS(SPINCLOUD_FUNCTION_POINTER)
    SPINCLOUD_AVCODEC_FUNCTIONS(SPINCLOUD_FUNCTION_POINTER)
    SPINCLOUD_AVFORMAT_FUNCTIONS(SPINCLOUD_FUNCTION_POINTER)
#undef SPINCLOUD_FUNCTION_POINTER
};

// The libraries with every function found, loaded on the first call (from any thread); nullptr
// when one of them or a function is missing. They stay loaded until the program ends.
const Mp4Libraries* LoadMp4Libraries();
