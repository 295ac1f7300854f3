/*
 * Encodes a block of pixels as a JPEG with libjpeg and writes it through a ReplacingFile, which is
 * committed only after the encoder finishes and the stream closes. The pixel layout is checked
 * first. libjpeg's error exit is redirected to a longjmp back into the writer, which destroys the
 * compressor, closes the stream and discards the file. Rows are fed one at a time, bottom row
 * first when the block is stored bottom-up. The exported C entry wraps a packed three-byte block
 * in a KytJpegImage that keeps the struct's default flags.
 */
#include "scene/view/KytJpegWriter.h"

#include "platform/avifile/ReplacingFile.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg's standard handler ends the process on any error; this one jumps back so that the
// writer can clean up and report failure instead.
struct RecoveringError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void RecoverFromError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "JPEG encoder error: %s\n", text);
    std::longjmp(reinterpret_cast<RecoveringError*>(cinfo->err)->jump, 1);
}

J_COLOR_SPACE InputSpace(const KytJpegImage& image) {
    // Four-byte pixels map to libjpeg's X colour spaces, which read three channels and skip the
    // fourth byte; three-byte pixels pick BGR or plain RGB.
    if (image.bytesPerPixel == 4) return image.blueFirst ? JCS_EXT_BGRX : JCS_EXT_RGBX;
    return image.blueFirst ? JCS_EXT_BGR : JCS_RGB;
}

}  // namespace

int KYT_WriteJpegImage(const char* fileName, int quality, const KytJpegImage& image) {
    if (!fileName) {
        std::fprintf(stderr, "JPEG frame skipped: no file name\n");
        return -1;
    }
    // A row must hold at least width times bytesPerPixel bytes. For example, 640 pixels at 3 bytes
    // need a stride of 1920 or more. A zero height or a non-positive width is refused before any
    // file is opened.
    if (!image.pixels || image.width <= 0 || image.height == 0 ||
        (image.bytesPerPixel != 3 && image.bytesPerPixel != 4) ||
        image.stride < static_cast<size_t>(image.width) * image.bytesPerPixel) {
        std::fprintf(stderr, "JPEG frame skipped: unusable pixel block for %s\n", fileName);
        return -1;
    }
    // Written beside the target, which it replaces only once whole.
    quor::avi::ReplacingFile frame(fileName);
    std::FILE* file = frame.Open();
    if (!file) {
        std::fprintf(stderr, "can't open %s\n", fileName);
        return -1;
    }

    // Nothing with a destructor lives between setjmp and the jump back.
    jpeg_compress_struct cinfo{};
    RecoveringError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = RecoverFromError;
    // setjmp returns nonzero only when RecoverFromError jumps back. The cleanup then undoes
    // everything set up so far, and the target is left untouched.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        frame.Discard();
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);

    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = image.height;
    cinfo.input_components = image.bytesPerPixel;
    cinfo.in_color_space = InputSpace(image);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    while (cinfo.next_scanline < cinfo.image_height) {
        // For a bottom-up block of height 480, the first scanline libjpeg takes is memory row 479,
        // and the last is row 0.
        const size_t row = image.bottomUp ? image.height - 1 - cinfo.next_scanline
                                          : cinfo.next_scanline;
        JSAMPROW pointer = const_cast<JSAMPROW>(image.pixels + row * image.stride);
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // fclose can fail while flushing buffered JPEG data. Either that failure or a failed commit
    // discards the new file and reports -1.
    if (std::fclose(file) != 0 || !frame.Commit()) {
        std::fprintf(stderr, "can't write %s\n", fileName);
        frame.Discard();
        return -1;
    }
    return 0;
}

extern "C" int write_JPEG_file(const char* fileName, int quality, unsigned char* pixels,
                               unsigned int height, int width) {
    KytJpegImage image;
    image.pixels = pixels;
    image.height = height;
    image.width = width;
    // The exported block is tightly packed, so the stride is width times 3. A non-positive width
    // leaves the stride at 0, but the writer rejects that width on its own.
    image.stride = width > 0 ? static_cast<size_t>(width) * 3 : 0;
    return KYT_WriteJpegImage(fileName, quality, image);
}
