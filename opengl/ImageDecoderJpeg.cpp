#include "opengl/ImageDecoder.h"

#include <cstdio>  // jpeglib.h needs FILE
#include <csetjmp>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace nuv::talmo::opengl {

namespace {

// A corrupt progressive file can hold thousands of scans that each cost a pass over the
// whole image; real files have around ten.
constexpr int maxScans = 500;
// Coefficient buffers of progressive and multi-scan files; libjpeg-turbo fails cleanly
// beyond this instead of allocating more.
constexpr long maxDecoderMemory = 512L << 20;

struct JpegFailure {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stop(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}

// Warnings are corrupt data that libjpeg would paper over; a file cut short would come out
// grey below the cut. Only a file cut short fails; other warnings (stray bytes between
// markers, which some cameras write) leave a usable picture.
void onMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) stop(info);
}

void onProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maxScans) {
        auto* failure = reinterpret_cast<JpegFailure*>(info->err);
        std::snprintf(failure->message, sizeof failure->message, "more than %d scans", maxScans);
        std::longjmp(failure->jump, 1);
    }
}

}  // namespace

// Between setjmp and the jumps there are only plain C objects here; `pixels` belongs to the
// object and stays valid.
std::string ImageDecoder::decodeJpeg(const unsigned char* data, std::size_t size, int maxSide) {
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = stop;
    failure.manager.emit_message = onMessage;
    failure.message[0] = '\0';
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        pixels.clear();
        width = height = 0;
        return std::string("corrupt or truncated JPEG data: ") + failure.message;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = maxDecoderMemory;
    failure.progress.progress_monitor = onProgress;
    info.progress = &failure.progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Entropy coding can pack a flat 8 x 8 block into a few bits; no bound from the size.
    {
        // Ends before anything below can jump past its destructor.
        std::string tooLarge = checkSize(info.image_width, info.image_height, maxSide, size, 1e12);
        if (!tooLarge.empty()) {
            jpeg_destroy_decompress(&info);
            return tooLarge;
        }
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    pixels.resize(stride * static_cast<std::size_t>(height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * (static_cast<std::size_t>(height) - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return {};
}

}  // namespace nuv::talmo::opengl
