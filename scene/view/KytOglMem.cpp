#include "scene/view/KytOglMem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

KytOglMem::KytOglMem(HWND hWnd, unsigned char colorBits, unsigned char depthBits)
    : KytOgl(hWnd, colorBits, depthBits) {}

KytOglMem::KytOglMem(HWND hWnd, HDC hDC, unsigned char colorBits, unsigned char depthBits)
    : KytOgl(hWnd, hDC, colorBits, depthBits) {}

KytOglMem::KytOglMem(const KytOglMem& other) = default;
KytOglMem& KytOglMem::operator=(const KytOglMem& other) = default;
KytOglMem::~KytOglMem() = default;

bool KytOglMem::Create(int width, int height) {
    // A second Create keeps the device context: only the GL side is rebuilt.
    if (m_hRC) FreeContext();
    AcquireDC();

    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = 40;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = m_nColorBits;
    pfd.cDepthBits = m_nDepthBits;

    const int chosen = ChoosePixelFormat(m_hDC, &pfd);
    if (chosen == 0) return Fail("ChoosePixelFormat failed.");
    if (!SetPixelFormat(m_hDC, chosen, &pfd)) {
        // The generic path may refuse the first match: try the formats below it.
        bool set = false;
        for (int candidate = chosen - 1; candidate >= 1 && !set; --candidate) {
            DescribePixelFormat(m_hDC, candidate, sizeof pfd, &pfd);
            set = SetPixelFormat(m_hDC, candidate, &pfd) != FALSE;
        }
        if (!set) return Fail("SetPixelFormat failed.");
    }
    // The palette decision reads the format actually set on the device.
    const int set = GetPixelFormat(m_hDC);
    DescribePixelFormat(m_hDC, set ? set : chosen, sizeof pfd, &pfd);
    if ((pfd.dwFlags & PFD_NEED_PALETTE) && !SetupLogicalPalette(pfd))
        return Fail("SetPixelFormat failed.");
    m_hRC = wglCreateContext(m_hDC);
    if (!m_hRC) return Fail("CreateContext failed.");
    m_bOwnRC = true;
    if (!m_hOrgRC) m_hOrgRC = m_hRC;
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

void KytOglMem::DeleteContext() {
    // The base leaves a caller's device context alone and releases only one that GetDC gave
    // it (the window constructor), which would otherwise be lost.
    KytOgl::DeleteContext();
}

bool KytOglMem::SetAVIOut(IAVIStream* stream, void* buffer, unsigned long size) {
    m_pAviStream = stream;
    m_pBuffer = buffer;
    m_ulBufferSize = size;
    m_nAviCount = 0;
    m_nOutMode = OUT_AVI;
    return true;
}

bool KytOglMem::SetJpegOut(const char** fileName, unsigned int quality, void* buffer, long height,
                           long width) {
    m_ppFileName = fileName;
    m_uQuality = quality;
    m_pBuffer = buffer;
    m_lHeight = height;
    m_lWidth = width;
    m_nOutMode = OUT_JPEG;
    return true;
}

bool KytOglMem::SetBMPOut(const char** fileName, BITMAPINFO* info, void* buffer,
                          unsigned long size) {
    m_ppFileName = fileName;
    m_pBitmapInfo = info;
    m_pBuffer = buffer;
    m_ulBufferSize = size;
    m_nOutMode = OUT_BMP;
    return true;
}

bool KytOglMem::SetDummyOut() {
    m_nOutMode = OUT_DUMMY;
    return true;
}

bool KytOglMem::SetNormalOut() {
    m_pAviStream = nullptr;
    m_pBitmapInfo = nullptr;
    m_pBuffer = nullptr;
    m_ulBufferSize = 0;
    m_ppFileName = nullptr;
    m_uQuality = 0;
    m_lHeight = 0;
    m_lWidth = 0;
    m_nAviCount = 0;
    m_nOutMode = OUT_NORMAL;
    return true;
}

bool KytOglMem::CurrentDib(BITMAPINFOHEADER& header, void*& bits) const {
    HGDIOBJ selected = GetCurrentObject(m_hDC, OBJ_BITMAP);
    DIBSECTION dib{};
    if (!selected || GetObjectA(selected, sizeof dib, &dib) != static_cast<int>(sizeof dib))
        return false;
    header = dib.dsBmih;
    bits = dib.dsBm.bmBits;
    return bits != nullptr;
}

namespace {

// One row of 5-5-5 pixels (blue in the low bits) as packed red, green, blue; each five-bit
// value is widened by repeating its top bits, so full intensity stays 255.
void Row555ToRgb(const unsigned char* in, unsigned char* out, int width) {
    for (int x = 0; x < width; ++x) {
        const unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
        const unsigned c[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
        for (int k = 0; k < 3; ++k)
            out[3 * x + k] = static_cast<unsigned char>((c[k] << 3) | (c[k] >> 2));
    }
}

// Bytes from one row of a DIB to the next: rows are padded to four bytes.
size_t DibStride(const BITMAPINFOHEADER& dib) {
    const size_t width = dib.biWidth > 0 ? static_cast<size_t>(dib.biWidth) : 0;
    return ((width * dib.biBitCount + 31) / 32) * 4;
}

}  // namespace

void KytOglMem::WriteJpegFrame(const char* fileName) const {
    auto* pixels = static_cast<unsigned char*>(m_pBuffer);
    const unsigned int height = static_cast<unsigned int>(m_lHeight);
    const int width = static_cast<int>(m_lWidth);
    // When the buffer is the bitmap OpenGL draws into, its real layout is known: rows padded
    // to four bytes, pixels stored blue first, and 16-bit pixels two bytes each. Encoding it
    // as packed red-green-blue would swap red and blue, shear every row whose width is not a
    // multiple of four, and read a 16-bit bitmap far past its end.
    BITMAPINFOHEADER dib{};
    void* dibBits = nullptr;
    if (m_hDC && pixels && CurrentDib(dib, dibBits) && dibBits == m_pBuffer) {
        const unsigned int rows = static_cast<unsigned int>(std::abs(dib.biHeight));
        const size_t stride = DibStride(dib);
        const bool described = dib.biCompression == BI_RGB && dib.biWidth == width &&
                               width > 0 && rows != 0 && rows == height;
        if (described && (dib.biBitCount == 24 || dib.biBitCount == 32)) {
            KytJpegImage image;
            image.pixels = pixels;
            image.height = height;
            image.width = width;
            image.bytesPerPixel = dib.biBitCount / 8;
            image.stride = stride;
            image.blueFirst = true;
            image.bottomUp = dib.biHeight > 0;
            KYT_WriteJpegImage(fileName, static_cast<int>(m_uQuality), image);
            return;
        }
        if (described && dib.biBitCount == 16) {
            const size_t packed = static_cast<size_t>(width) * 3;
            std::vector<unsigned char> rgb(packed * rows);
            for (unsigned int row = 0; row < rows; ++row)
                Row555ToRgb(pixels + row * stride, rgb.data() + row * packed, width);
            KytJpegImage image;
            image.pixels = rgb.data();
            image.height = height;
            image.width = width;
            image.stride = packed;
            image.bottomUp = dib.biHeight > 0;
            KYT_WriteJpegImage(fileName, static_cast<int>(m_uQuality), image);
            return;
        }
    }
    // Any other frame size is read as packed pixels.
    const unsigned long long packed =
        static_cast<unsigned long long>(width > 0 ? width : 0) * height * 3ULL;
    if (!FrameFits(pixels, packed, "JPEG")) return;
    write_JPEG_file(fileName, static_cast<int>(m_uQuality), pixels, height, width);
}

bool KytOglMem::FrameFits(const void* buffer, unsigned long long bytes, const char* output) const {
    BITMAPINFOHEADER dib{};
    void* bits = nullptr;
    if (!m_hDC || !buffer || !CurrentDib(dib, bits)) return true;
    const unsigned long long rows = static_cast<unsigned>(std::abs(dib.biHeight));
    const unsigned long long size = DibStride(dib) * rows;
    const uintptr_t first = reinterpret_cast<uintptr_t>(bits);
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer);
    if (at < first || at - first > size) return true;
    const unsigned long long room = size - (at - first);
    if (bytes <= room) return true;
    std::fprintf(stderr, "%s frame skipped: %llu bytes from byte %llu of the bitmap pass its end "
                 "(%llu bytes)\n", output, bytes, static_cast<unsigned long long>(at - first), size);
    return false;
}

void KytOglMem::FrameNotWritten(const char* why) {
    switch (m_nOutMode) {
    case OUT_NORMAL:
        return;
    case OUT_AVI:
        // The recording ends as on a stream that refuses the frame; the sample index stays.
        std::fprintf(stderr, "AVI frame %d not written: %s\n", m_nAviCount, why);
        throw COglMemException();
    case OUT_JPEG:
        std::fprintf(stderr, "JPEG frame %d not written: %s\n", m_nAviCount, why);
        break;
    case OUT_BMP:
        std::fprintf(stderr, "bitmap frame %d not written: %s\n", m_nAviCount, why);
        KYT_OutPutMessage(1162, "Bitmap file write error.", 0);
        break;
    default:
        std::fprintf(stderr, "frame %d not drawn: %s\n", m_nAviCount, why);
        break;
    }
    // As after a failed file write, the frame still counts: the host's numbering goes on.
    ++m_nAviCount;
}

void KytOglMem::SwapBuffers() {
    // The frame is what this context drew into its bitmap: after another view drew, this one is
    // made current again (the bitmap still holds its picture). Only a context that cannot be
    // made current (deleted, or its bitmap or device context gone) has no frame to give.
    if (!MakeCurrent()) {
        FrameNotWritten("its OpenGL context cannot be made current");
        return;
    }
    glFlush();
    // GDI batches: the bitmap holds the finished picture only after a flush.
    GdiFlush();
    if (m_nOutMode == OUT_NORMAL) return;

    const char* fileName = nullptr;
    if (m_nOutMode == OUT_JPEG || m_nOutMode == OUT_BMP) {
        fileName = m_ppFileName ? *m_ppFileName : nullptr;
        if (!fileName) {
            FrameNotWritten("no output file name");
            return;
        }
    }
    switch (m_nOutMode) {
    case OUT_AVI:
        // Bytes from past the bitmap would go into the movie: the recording ends as it does
        // on a failed write.
        if (!FrameFits(m_pBuffer, m_ulBufferSize, "AVI") ||
            AVIStreamWrite(m_pAviStream, m_nAviCount, 1, m_pBuffer,
                           static_cast<long>(m_ulBufferSize), AVIIF_KEYFRAME, nullptr,
                           nullptr) != 0)
            throw COglMemException();
        break;
    case OUT_JPEG:
        WriteJpegFrame(fileName);
        break;
    case OUT_BMP:
        if (!m_pBitmapInfo || !FrameFits(m_pBuffer, m_ulBufferSize, "bitmap"))
            KYT_OutPutMessage(1162, "Bitmap file write error.", 0);
        else
            write_BMP_file(fileName, *m_pBitmapInfo, m_ulBufferSize, m_pBuffer);
        break;
    default:
        break;
    }
    ++m_nAviCount;
}
