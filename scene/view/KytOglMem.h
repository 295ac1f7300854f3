#pragma once
// The off-screen OpenGL context: renders into a bitmap the caller selected into a memory device
// context, and hands each finished frame to one output: an AVI stream, a JPEG file, a BMP file,
// a counter only, or nothing (normal mode).

#include "platform/avifile/AviStream.h"
#include "scene/view/KytJpegWriter.h"
#include "scene/view/KytOgl.h"

// Thrown by SwapBuffers when the AVI stream rejects a frame; the host ends the recording.
class COglMemException {};

class KytOglMem : public KytOgl {
public:
    enum OutMode { OUT_NORMAL = 0, OUT_AVI = 1, OUT_JPEG = 2, OUT_BMP = 3, OUT_DUMMY = 4 };

    KytOglMem(HWND hWnd, unsigned char colorBits, unsigned char depthBits);
    KytOglMem(HWND hWnd, HDC hDC, unsigned char colorBits, unsigned char depthBits);
    KytOglMem(const KytOglMem& other);
    KytOglMem& operator=(const KytOglMem& other);
    ~KytOglMem() override;

    bool Create(int width, int height) override;
    void DeleteContext() override;
    void SwapBuffers() override;

    bool SetAVIOut(IAVIStream* stream, void* buffer, unsigned long size);
    bool SetJpegOut(const char** fileName, unsigned int quality, void* buffer, long height,
                    long width);
    bool SetBMPOut(const char** fileName, BITMAPINFO* info, void* buffer, unsigned long size);
    bool SetDummyOut();
    bool SetNormalOut();
    int GetAviCount() const { return m_nAviCount; }
    int GetOutMode() const { return m_nOutMode; }
    // A frame asked for that cannot be written (no live context, no file name) is reported as
    // a failed write is in the current mode: AVI throws COglMemException and keeps the count,
    // a bitmap frame gives message 1162, a JPEG frame a line on standard error; outside AVI
    // mode the frame still counts. Normal mode reports nothing.
    void FrameNotWritten(const char* why);

protected:
    int m_nOutMode = OUT_NORMAL;
    IAVIStream* m_pAviStream = nullptr;  // guard: lent (by SetAVIOut, until SetNormalOut)
    BITMAPINFO* m_pBitmapInfo = nullptr;  // guard: lent (by SetBMPOut, until SetNormalOut)
    int m_nAviCount = 0;
    void* m_pBuffer = nullptr;  // guard: lent (by the Set*Out call, until SetNormalOut)
    unsigned long m_ulBufferSize = 0;
    const char** m_ppFileName = nullptr;  // guard: lent (by the Set*Out call, until SetNormalOut)
    unsigned int m_uQuality = 0;
    long m_lHeight = 0;
    long m_lWidth = 0;

private:
    void WriteJpegFrame(const char* fileName) const;
    // Header and pixels of the bitmap selected into the device context, when it is a DIB.
    bool CurrentDib(BITMAPINFOHEADER& header, void*& bits) const;
    // Whether `bytes` from `buffer` stay inside the bitmap drawn into when the buffer lies in
    // it (a buffer of the host's own is the host's to size); a frame that would not is
    // reported on standard error as skipped by `output`.
    bool FrameFits(const void* buffer, unsigned long long bytes, const char* output) const;
};

bool write_BMP_file(const char* fileName, BITMAPINFO info, unsigned long imageSize, void* bits);
