#include "image/image_jpg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "image/imagefile.h"
#include "image/message.h"
#include "platform/String.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"

namespace {

// The library's standard error manager with a way back to the call in
// progress: fatal errors jump there instead of ending the process.
struct ErrorRecord {
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

void FatalError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    image::ShowMessage(text, "JPEG Fatal Error", image::kMessageIconError | image::kMessageOk);
    std::longjmp(reinterpret_cast<ErrorRecord*>(cinfo->err)->back, 1);
}

void OutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    image::ShowMessage(text, "JPEG Error", image::kMessageOk);
}

void InstallErrorRecord(ErrorRecord& record, jpeg_compress_struct* c, jpeg_decompress_struct* d) {
    jpeg_error_mgr* err = jpeg_std_error(&record.pub);
    record.pub.error_exit = FatalError;
    record.pub.output_message = OutputMessage;
    if (c) c->err = err;
    if (d) d->err = err;
}

void ShowCantOpen(const char* format, const char* path) {
    CString text;
    text.Format(format, path);
    image::ShowMessage(text, nullptr, image::kMessageOk);
}

// One CMYK sample to one RGB channel. Adobe's files (the usual kind) store
// the inks inverted.
inline BYTE InkToChannel(int ink, int black, bool inverted) {
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    return BYTE((ink * black + 127) / 255);
}

}  // namespace

namespace JpegFile {

BYTE* ReadRgb(const char* path, UINT& width, UINT& height) {
    width = height = 0;
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        ShowCantOpen("JPEG :\nCan't open %s\n", path);
        return nullptr;
    }
    jpeg_decompress_struct cinfo;
    ErrorRecord record;
    InstallErrorRecord(record, nullptr, &cinfo);
    BYTE* volatile buffer = nullptr;
    if (setjmp(record.back)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        std::free(buffer);
        width = height = 0;
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    // Progressive and multi-scan files keep the whole picture's coefficients
    // in the library's own memory: bounded as the pixels are.
    cinfo.mem->max_memory_to_use = long(image::kMaxImageBytes);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // The size is judged from the header, before the library sets up its own
    // buffers for it: a few hundred bytes may declare gigapixels.
    jpeg_calc_output_dimensions(&cinfo);
    const int components = cinfo.output_components;
    const bool cmyk = components == 4 && cinfo.out_color_space == JCS_CMYK;
    if (components != 1 && components != 3 && !cmyk) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return nullptr;
    }
    const size_t rowBytes = size_t(cinfo.output_width) * 3;
    const size_t bytes = rowBytes * cinfo.output_height;
    if (bytes <= image::kMaxImageBytes) buffer = static_cast<BYTE*>(std::malloc(bytes ? bytes : 1));
    if (!buffer) {
        image::ShowMessage("JpegFile :\nOut of memory", nullptr, image::kMessageIconError);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return nullptr;
    }
    jpeg_start_decompress(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;

    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * components, 1);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
        BYTE* out = buffer + (cinfo.output_scanline - 1) * rowBytes;
        const JSAMPLE* in = row[0];
        if (components == 3) {
            std::memcpy(out, in, rowBytes);
        } else if (components == 1) {
            for (UINT x = 0; x < cinfo.output_width; ++x) out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = in[x];
        } else {
            for (UINT x = 0; x < cinfo.output_width; ++x, in += 4) {
                out[x * 3] = InkToChannel(in[0], in[3], inverted);
                out[x * 3 + 1] = InkToChannel(in[1], in[3], inverted);
                out[x * 3 + 2] = InkToChannel(in[2], in[3], inverted);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return buffer;
}

BOOL ReadSize(const char* path, UINT& width, UINT& height) {
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        ShowCantOpen("JPEG :\nCan't open %s\n", path);
        return FALSE;
    }
    jpeg_decompress_struct cinfo;
    ErrorRecord record;
    InstallErrorRecord(record, nullptr, &cinfo);
    if (setjmp(record.back)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        return FALSE;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return TRUE;
}

BOOL WriteRgb(const char* path, const BYTE* buffer, UINT width, UINT height, BOOL colour, int quality) {
    if (!buffer || width == 0 || height == 0) return FALSE;
    BYTE* volatile grey = nullptr;
    if (!colour) {
        size_t pixels;
        if (!__builtin_mul_overflow(size_t(width), size_t(height), &pixels) && pixels <= image::kMaxImageBytes)
            grey = static_cast<BYTE*>(std::malloc(pixels));
        if (!grey) {
            image::ShowMessage("Memory error", nullptr, image::kMessageOk);
            return FALSE;
        }
        for (size_t i = 0; i < pixels; ++i) {
            const BYTE* p = buffer + i * 3;
            grey[i] = BYTE(p[0] * 0.299 + p[1] * 0.587 + p[2] * 0.114);
        }
    }
    // The picture is written beside the file it replaces and takes its name
    // only when complete, so a full disk or a fatal library error leaves the
    // old file as it was. Opened before the return point is set: the
    // replacement's name must not change between setjmp and longjmp.
    CString temp;
    FILE* const f = platform::OpenReplacement(path, temp);
    if (!f) {
        ShowCantOpen("JpegFile :\nCan't open %s\n", path);
        std::free(grey);
        return FALSE;
    }
    jpeg_compress_struct cinfo;
    ErrorRecord record;
    InstallErrorRecord(record, &cinfo, nullptr);
    if (setjmp(record.back)) {
        jpeg_destroy_compress(&cinfo);
        platform::CommitReplacement(f, temp, path, false);
        std::free(grey);
        return FALSE;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = colour ? const_cast<BYTE*>(buffer) + size_t(cinfo.next_scanline) * width * 3
                              : grey + size_t(cinfo.next_scanline) * width;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(grey);
    switch (platform::CommitReplacement(f, temp, path, true)) {
        case platform::Commit::done: return TRUE;
        // The name cannot be taken (a folder holds it, say): to the user the
        // same as a file that cannot be opened.
        case platform::Commit::renameFailed: ShowCantOpen("JpegFile :\nCan't open %s\n", path); break;
        // The last bytes reach the disk only here.
        case platform::Commit::writeFailed: ShowCantOpen("JpegFile :\nCan't write %s\n", path); break;
    }
    return FALSE;
}

}  // namespace JpegFile

BOOL CImageJpg::Read(const char* path) {
    UINT width = 0, height = 0;
    BYTE* rgb = JpegFile::ReadRgb(path, width, height);
    return rgb ? Adopt(rgb, width, height) : FALSE;
}
