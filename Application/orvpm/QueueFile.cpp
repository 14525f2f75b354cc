#include "QueueFile.h"

#include <orvutil.h>
#include <stdio.h>

#include "OrvRecord.h"
#include "OrvStorage.h"

namespace {

void CopyText(wchar_t* dst, size_t cch, const std::wstring& src) {
    size_t n = src.size() < cch - 1 ? src.size() : cch - 1;
    wmemcpy(dst, src.data(), n);
    wmemset(dst + n, 0, cch - n);
}

}  // namespace

void EncodeQueueHeader(const QueueRecordHeader& h, uint8_t out[kQueueHeaderBytes]) {
    orv::RecordWriter w(out, kQueueHeaderBytes);
    w.Utf16Field(h.szName, 52);
    w.Utf16Field(h.szLabelTypeCode, 20);
    w.Utf16Field(h.szDesc, 64);
    w.I32(h.nSpeed);
    w.I32(h.nHandshake);
    w.I32(h.nCopies);
    w.U32(h.cbRecSize);
}

bool DecodeQueueHeader(const uint8_t* data, size_t size, QueueRecordHeader* out) {
    orv::RecordReader r(data, size);
    std::wstring name, code, desc;
    QueueRecordHeader h = {};
    if (!r.Utf16Text(52, &name) || !r.Utf16Text(20, &code) || !r.Utf16Text(64, &desc) || !r.I32(&h.nSpeed) ||
        !r.I32(&h.nHandshake) || !r.I32(&h.nCopies) || !r.U32(&h.cbRecSize))
        return false;
    CopyText(h.szName, 52, name);
    CopyText(h.szLabelTypeCode, 20, code);
    CopyText(h.szDesc, 64, desc);
    *out = h;
    return true;
}

std::wstring QueueStreamName(int index) {
    wchar_t name[16];
    _snwprintf(name, 15, L"%04d", index);
    name[15] = 0;
    return name;
}

void QueueFile::Fail(const wchar_t* what, HRESULT hr) {
    ORV_ERROR(L"Queue entry %d not stored: %s failed: error 0x%08X\n", writeIndex_, what, (unsigned)hr);
}

HRESULT QueueFile::Create(const wchar_t* path) {
    orv::LockGuard hold(lock_);
    return orv::stg::CreateRoot(path, orv::stg::Create::ReplaceExclusive, &storage_);
}

bool QueueFile::Begin(int index, const QueueRecordHeader& header) {
    orv::LockGuard hold(lock_);
    if (write_ || !storage_) return false;
    writeIndex_ = index;
    written_ = 0;
    const std::wstring name = QueueStreamName(index);
    orv::ComPtr<IStream> stream;
    // A reused index replaces the old stream.
    HRESULT hr = orv::stg::CreateStream(storage_.Get(), name.c_str(), &stream);
    if (FAILED(hr)) {
        Fail(L"CreateStream", hr);
        return false;
    }
    QueueRecordHeader placeholder = header;
    placeholder.cbRecSize = 0;
    uint8_t bytes[kQueueHeaderBytes];
    EncodeQueueHeader(placeholder, bytes);
    hr = orv::stg::WriteExact(stream.Get(), bytes, kQueueHeaderBytes);
    if (FAILED(hr)) {
        Fail(L"Write", hr);
        stream.Reset();
        orv::stg::Destroy(storage_.Get(), name.c_str());
        return false;
    }
    write_ = std::move(stream);
    return true;
}

DWORD QueueFile::Write(const void* data, DWORD length) {
    orv::LockGuard hold(lock_);
    if (!write_) return 0;
    ULONG put = 0;
    HRESULT hr = write_->Write(data, length, &put);
    if (FAILED(hr)) {
        Fail(L"Write", hr);
        return 0;
    }
    written_ += put;
    return put;
}

bool QueueFile::End(QueueRecordHeader* header) {
    orv::LockGuard hold(lock_);
    if (!write_) return false;
    header->cbRecSize = written_;
    uint8_t bytes[kQueueHeaderBytes];
    EncodeQueueHeader(*header, bytes);
    HRESULT hr = orv::stg::Rewind(write_.Get());
    const wchar_t* step = L"Seek";
    if (SUCCEEDED(hr)) {
        step = L"Write";
        hr = orv::stg::WriteExact(write_.Get(), bytes, kQueueHeaderBytes);
    }
    ORV_DEBUG(L"Committing queue entry %d...\n", writeIndex_);
    if (SUCCEEDED(hr)) {
        step = L"Commit";
        hr = write_->Commit(STGC_DEFAULT);
        if (SUCCEEDED(hr)) hr = orv::stg::Commit(storage_.Get());
    }
    write_.Reset();
    if (FAILED(hr)) {
        // The entry never becomes pending: its job was not stored whole.
        Fail(step, hr);
        orv::stg::Destroy(storage_.Get(), QueueStreamName(writeIndex_).c_str());
        return false;
    }
    return true;
}

void QueueFile::Abandon() {
    orv::LockGuard hold(lock_);
    if (!write_) return;
    write_.Reset();
    orv::stg::Destroy(storage_.Get(), QueueStreamName(writeIndex_).c_str());
}

bool QueueFile::Reader::Open(int index, QueueRecordHeader* header) {
    orv::LockGuard hold(file_->lock_);
    if (stream_ || !file_->storage_) return false;
    const std::wstring name = QueueStreamName(index);
    orv::ComPtr<IStream> stream;
    HRESULT hr = orv::stg::OpenStream(file_->storage_.Get(), name.c_str(), false, &stream);
    uint8_t bytes[kQueueHeaderBytes];
    if (SUCCEEDED(hr)) hr = orv::stg::ReadExact(stream.Get(), bytes, kQueueHeaderBytes);
    if (FAILED(hr) || !DecodeQueueHeader(bytes, sizeof bytes, header)) {
        ORV_ERROR(L"Queue entry %d cannot be read back: error 0x%08X\n", index, (unsigned)hr);
        return false;
    }
    stream_ = std::move(stream);
    return true;
}

uint64_t QueueFile::Reader::Remaining() {
    orv::LockGuard hold(file_->lock_);
    uint64_t left = 0;
    if (!stream_ || FAILED(orv::stg::Remaining(stream_.Get(), &left))) return 0;
    return left;
}

DWORD QueueFile::Reader::Read(void* buffer, DWORD length) {
    orv::LockGuard hold(file_->lock_);
    if (!stream_) return 0;
    ULONG got = 0;
    HRESULT hr = stream_->Read(buffer, length, &got);
    if (FAILED(hr))
        ORV_ERROR(L"pIStreamRead->Read() failed: error %d (0x%08X), buf = 0x%08X, cb = %d\n", (int)hr, (unsigned)hr,
                  (unsigned)(uintptr_t)buffer, (int)length);
    return got;
}

bool QueueFile::Reader::Close() {
    orv::LockGuard hold(file_->lock_);
    if (!stream_) return false;
    stream_.Reset();
    return true;
}
