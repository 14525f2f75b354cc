// The compound file of one print queue: one stream per entry, named by the
// entry index ("%04d"), holding a 288-byte header and the printer data.
// The intake writes a stream on the UI thread while the queue thread reads
// another; the storage is not safe to enter from two threads at once (under
// Wine two threads in one storage corrupt its directory), so every call into
// it is made under the file's one lock.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>
#include <string>

#include "OrvCom.h"
#include "OrvLock.h"

// The stored job header. Texts are terminated within their fields.
struct QueueRecordHeader {
    wchar_t szName[52];
    wchar_t szLabelTypeCode[20];
    wchar_t szDesc[64];
    int32_t nSpeed;      // serial speed in baud
    int32_t nHandshake;  // 1 hardware (CTS), 0 XON/XOFF
    int32_t nCopies;
    uint32_t cbRecSize;  // bytes of printer data behind the header
};
enum : uint32_t {
    kQueueHeaderBytes = 288,
    kQueueHeaderSpeed = 272,
    kQueueHeaderRecSize = 284,
    // The largest job the queue reads back into memory.
    kQueueMaxRecord = 64u << 20
};

// The 288 stored bytes of a header, and back. Decode fails on fewer bytes.
void EncodeQueueHeader(const QueueRecordHeader& h, uint8_t out[kQueueHeaderBytes]);
bool DecodeQueueHeader(const uint8_t* data, size_t size, QueueRecordHeader* out);
// The stream name of an entry: 7 is "0007".
std::wstring QueueStreamName(int index);

class QueueFile {
public:
    // The file, replacing one left by an earlier run.
    HRESULT Create(const wchar_t* path);
    bool IsOpen() const { return storage_.Get() != nullptr; }

    // Filing, one job at a time: the stream with a placeholder header, the
    // data, then the final header and a commit. Failures are logged with
    // the storage's error and the entry index.
    bool Begin(int index, const QueueRecordHeader& header);
    DWORD Write(const void* data, DWORD length);
    // Writes the final header (cbRecSize = bytes written) and commits; on
    // failure the stream is destroyed, so no half-stored job remains.
    bool End(QueueRecordHeader* header);
    // Gives up the job being filed and destroys its stream.
    void Abandon();
    bool Filing() const { return write_.Get() != nullptr; }

    // One stream read back by one thread; closes itself.
    class Reader {
    public:
        explicit Reader(QueueFile* file) : file_(file) {}
        ~Reader() { Close(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // Opens the entry's stream and reads its header.
        bool Open(int index, QueueRecordHeader* header);
        // Bytes behind the read position (0 without a stream).
        uint64_t Remaining();
        // Bytes read; a failure is logged.
        DWORD Read(void* buffer, DWORD length);
        bool Close();

    private:
        QueueFile* file_;
        orv::ComPtr<IStream> stream_;
    };

private:
    void Fail(const wchar_t* what, HRESULT hr);

    orv::CriticalSection lock_;
    orv::ComPtr<IStorage> storage_;
    orv::ComPtr<IStream> write_;
    int writeIndex_ = 0;
    uint32_t written_ = 0;
};
