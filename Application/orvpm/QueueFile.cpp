/*
 * Keeps the jobs of a print queue in a structured storage file, one stream per queue entry, so
 * that a later run can print what an earlier one left. A job is written by Begin, Write and End
 * (or given up by Abandon), and a Reader takes it back. Two marker streams tell the next start
 * what to do: Running stands while a run has not accounted for its jobs, and Unfinished lists
 * those still to print. ReadUnfinished interprets both, after which Adopt takes the file over or
 * ForgetUnfinished clears the markers. The open storage, the stream being written and
 * headerCopies_ are shared under lock_, which BackToFile expects its caller to hold.
 */
#include "QueueFile.h"

#include <orvutil.h>
#include <stdio.h>

#include "OrvRecord.h"
#include "OrvStorage.h"

namespace {

// Cuts src to cch - 1 characters and fills the rest with zeros, so the field is terminated and
// holds no leftovers: a 20-character field keeps at most 19. cch must be at least 1, or cch - 1
// wraps round.
void CopyText(wchar_t* dst, size_t cch, const std::wstring& src) {
    size_t n = src.size() < cch - 1 ? src.size() : cch - 1;
    wmemcpy(dst, src.data(), n);
    wmemset(dst + n, 0, cch - n);
}

}  // namespace

// The order and widths of the fields are the file format; DecodeQueueHeader reads the same
// sequence, so a change here has to be made there too. szLanguage is not part of the header: End
// writes it behind the data.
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

// Exactly three letters A to Z and a terminator. The loop stops at the first character that fails,
// so a shorter text is not read past its end: for "DE" the terminator at index 2 already returns
// false.
bool IsLanguageCode(const wchar_t* text) {
    for (int i = 0; i < 3; ++i)
        if (text[i] < L'A' || text[i] > L'Z') return false;
    return text[3] == 0;
}

namespace {

// The four UTF-16 units kept behind a job's printer data.
void EncodeLanguage(const wchar_t* language, uint8_t out[kQueueLanguageBytes]) {
    orv::RecordWriter w(out, kQueueLanguageBytes);
    w.Utf16Field(language, 4);
}

// Anything other than a well-formed code of exactly kQueueLanguageBytes gives an empty language,
// not an error, so a job stored without one still reads back.
void DecodeLanguage(const uint8_t* data, size_t size, wchar_t out[4]) {
    wmemset(out, 0, 4);
    std::wstring text;
    orv::RecordReader r(data, size);
    if (size == kQueueLanguageBytes && r.Utf16Text(4, &text) && text.size() == 3 && IsLanguageCode(text.c_str()))
        wmemcpy(out, text.c_str(), 3);
}

}  // namespace

// Decodes into a local header and copies it out only when every field was read, so on failure the
// caller's header is unchanged.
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

const wchar_t kUnfinishedStream[] = L"Unfinished";
const wchar_t kRunningStream[] = L"Running";

// Layout: version, model, port, count, then index and copies for each job. The running mark uses
// the same layout with a count of 0.
std::vector<uint8_t> EncodeUnfinished(const UnfinishedJobs& u) {
    orv::RecordWriter w;
    w.U32(kUnfinishedVersion);
    w.I32(u.model);
    w.Utf16Field(u.port.c_str(), 128);
    w.U32(static_cast<uint32_t>(u.jobs.size()));
    for (const UnfinishedJobs::Job& j : u.jobs) {
        w.U16(j.index);
        w.U16(j.copies);
    }
    return w.Take();
}

// Fails on another version or a short record and leaves *out alone then. A list with no jobs is
// valid, which is what lets the running mark be read by the same function.
bool DecodeUnfinished(const uint8_t* data, size_t size, UnfinishedJobs* out) {
    orv::RecordReader r(data, size);
    uint32_t version = 0, count = 0;
    UnfinishedJobs u;
    if (!r.U32(&version) || version != kUnfinishedVersion || !r.I32(&u.model) || !r.Utf16Text(128, &u.port) ||
        !r.Count32(&count, kUnfinishedJobBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        UnfinishedJobs::Job j = {};
        if (!r.U16(&j.index) || !r.U16(&j.copies)) return false;
        // A damaged or foreign list may name a job twice: it prints once.
        bool seen = false;
        for (const UnfinishedJobs::Job& k : u.jobs) seen = seen || k.index == j.index;
        // The first usable mention wins: (7, 2) then (7, 5) gives job 7 with 2 copies, while (7,
        // 0) then (7, 5) gives 5, as the entry without copies was never added. Index 0 is dropped
        // because no queue entry has it.
        if (!seen && j.index != 0 && j.copies != 0) u.jobs.push_back(j);
    }
    *out = std::move(u);
    return true;
}

std::wstring QueueFilePath(int slot) {
    wchar_t path[MAX_PATH + 16];
    DWORD n = GetTempPathW(MAX_PATH, path);
    // A result of MAX_PATH or more is the size the call would have needed, not a path. The name
    // then stands alone and is relative to the current directory.
    if (n == 0 || n >= MAX_PATH) path[0] = 0;
    std::wstring out = path;
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    wchar_t file[16];
    _snwprintf(file, 16, L"QUEUE%d.ORV", slot);
    // _snwprintf writes no terminator when the text fills the buffer.
    file[15] = 0;
    return out + file;
}

// The stream name is the entry's index with at least four digits: 7 gives "0007", 12345 gives
// "12345". Writing, reading, adopting and scanning a left file all find a job by this name.
std::wstring QueueStreamName(int index) {
    wchar_t name[16];
    _snwprintf(name, 15, L"%04d", index);
    name[15] = 0;
    return name;
}

void QueueFile::Fail(const wchar_t* what, HRESULT hr) {
    ORV_ERROR(L"Queue entry %d not stored: %s failed: error 0x%08X\n", writeIndex_, what, (unsigned)hr);
}

namespace {

// A file an earlier run left, read whole into memory (its streams are found
// by name at once, however many it holds); one that reader does not take is
// opened through the system's storage.
HRESULT OpenLeftFile(const wchar_t* path, bool write, std::shared_ptr<WholeFile>* whole,
                     orv::ComPtr<IStorage>* storage) {
    HRESULT hr = OpenWholeFileRoot(path, whole, storage, nullptr, WholeFileWrites::Cached);
    // Only these results are worth a second try through the system's storage; any other, such as a
    // missing file, goes back to the caller as it is.
    if (hr == STG_E_FILEALREADYEXISTS || hr == STG_E_DOCFILECORRUPT || hr == STG_E_ACCESSDENIED ||
        hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION)
        hr = orv::stg::OpenRoot(path, write ? orv::stg::Open::ReadWrite : orv::stg::Open::Read, storage);
    return hr;
}

}  // namespace

namespace {

// The mark of a run that has not yet accounted for its jobs: its queue's
// port and model.
HRESULT WriteRunningMark(IStorage* storage, const wchar_t* port, int32_t model) {
    UnfinishedJobs running;
    running.port = port;
    running.model = model;
    // The mark names no jobs. Which ones the file holds is found out by ReadUnfinished, which
    // tries every possible stream name.
    const std::vector<uint8_t> bytes = EncodeUnfinished(running);
    return orv::stg::WriteStream(storage, kRunningStream, bytes.data(), (ULONG)bytes.size());
}

// Nothing a run kept: no file, a folder of its name, or a file another
// program holds (it is not ours to read or to set aside).
bool NoKeptFile(const wchar_t* path, HRESULT hr) {
    // For ReadUnfinished these cases mean there is nothing to take over, so it returns false
    // without setting the unreadable flag.
    if (hr == STG_E_FILENOTFOUND || hr == STG_E_PATHNOTFOUND || hr == STG_E_SHAREVIOLATION ||
        hr == STG_E_LOCKVIOLATION)
        return true;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Job is usable, Unreadable is a loss the caller has to report, and NotAJob is skipped silently.
enum class LeftRead { Job, Unreadable, NotAJob };

// One job's stream, whole; copies: as listed (0: as its header names).
LeftRead ReadLeftJob(IStorage* storage, const wchar_t* path, UnfinishedJobs::Job listed, LeftJob* job) {
    std::vector<uint8_t> raw;
    *job = LeftJob{};
    HRESULT hr = orv::stg::ReadStream(storage, QueueStreamName(listed.index).c_str(),
                                      kQueueHeaderBytes + kQueueMaxRecord, &raw);
    // An unlisted index is only a probe through all possible names, so a missing stream is normal.
    // For a listed job the same result is a loss and ends as Unreadable below.
    if (!listed.copies && hr == STG_E_FILENOTFOUND) return LeftRead::NotAJob;
    const bool header = SUCCEEDED(hr) && DecodeQueueHeader(raw.data(), raw.size(), &job->header);
    const size_t behind = header ? raw.size() - kQueueHeaderBytes : 0;
    const size_t size = job->header.cbRecSize;
    // Unlisted, a stream whose job was never stored whole (its header still
    // the placeholder) or one that finished is no job.
    if (!listed.copies && header && (size == 0 || job->header.nCopies <= 0)) return LeftRead::NotAJob;
    // The stream must hold exactly the data size its header names, alone or followed by the
    // language units. With a size of 500, any length behind the header other than 500 or 500 +
    // kQueueLanguageBytes means the job was damaged or cut short.
    if (!header || size == 0 || (behind != size && behind != size + kQueueLanguageBytes)) {
        ORV_ERROR(L"Unfinished job %d of %s cannot be read back: error 0x%08X\n", (int)listed.index, path,
                  (unsigned)hr);
        return LeftRead::Unreadable;
    }
    // No more copies than the job was filed (or raised) with.
    const int most = job->header.nCopies > 0 ? job->header.nCopies : 1;
    // The listed count has 16 bits, so a header naming 70000 copies is taken as 65535.
    if (!listed.copies) listed.copies = static_cast<uint16_t>(most < 0xFFFF ? most : 0xFFFF);
    if (listed.copies > most)
        ORV_ERROR(L"Unfinished job %d of %s names %d copies; it holds %d\n", (int)listed.index, path,
                  (int)listed.copies, most);
    // The smaller count wins. With 3 copies in the header, a listed 2 prints 2 and a listed 5
    // prints 3; this is why KeepUnfinished raises the header before it writes a larger count into
    // the list.
    job->header.nCopies = listed.copies < most ? listed.copies : most;
    job->listed = listed;
    const uint8_t* data = raw.data() + kQueueHeaderBytes;
    job->data.assign(data, data + size);
    DecodeLanguage(data + size, behind - size, job->header.szLanguage);
    return LeftRead::Job;
}

}  // namespace

// Returns true when there is something to take over: a list, even an empty one, or at least one
// job found without a list. *unreadable is set on its own and can accompany true, when some jobs
// were read and others lost. *list is written only when the markers could be decoded.
bool QueueFile::ReadUnfinished(const wchar_t* path, UnfinishedJobs* list, std::vector<LeftJob>* jobs,
                               bool* unreadable, bool withData) {
    bool lost = false;
    if (!unreadable) unreadable = &lost;
    *unreadable = false;
    std::shared_ptr<WholeFile> whole;
    orv::ComPtr<IStorage> storage;
    HRESULT hr = OpenLeftFile(path, false, &whole, &storage);
    if (FAILED(hr)) {
        if (NoKeptFile(path, hr)) return false;
        ORV_ERROR(L"The queue file %s cannot be opened: error 0x%08X\n", path, (unsigned)hr);
        *unreadable = true;
        return false;
    }
    std::vector<uint8_t> bytes;
    hr = orv::stg::ReadStream(storage.Get(), kUnfinishedStream, kUnfinishedMaxBytes, &bytes);
    // Without a list: the run that left the file may have ended without
    // accounting for its jobs.
    const bool listed = hr != STG_E_FILENOTFOUND;
    if (!listed) hr = orv::stg::ReadStream(storage.Get(), kRunningStream, kUnfinishedMaxBytes, &bytes);
    // Neither marker: the run accounted for its jobs and left none.
    if (hr == STG_E_FILENOTFOUND) return false;
    UnfinishedJobs u;
    if (FAILED(hr) || !DecodeUnfinished(bytes.data(), bytes.size(), &u)) {
        ORV_ERROR(L"The unfinished jobs of %s cannot be read: error 0x%08X, %d bytes\n", path, (unsigned)hr,
                  (int)bytes.size());
        *unreadable = true;
        return false;
    }
    if (!listed) {
        ORV_INFO(L"The run that left %s did not end: every job it holds is filed again\n", path);
        u.jobs.clear();
        // Copies of 0 tell ReadLeftJob that the job is unlisted and its header decides. The
        // counter has 32 bits because a 16-bit one would wrap at 0xFFFF and never end the loop.
        for (uint32_t index = 1; index <= 0xFFFF; ++index) u.jobs.push_back({static_cast<uint16_t>(index), 0});
    }
    jobs->clear();
    std::vector<UnfinishedJobs::Job> found;
    for (const UnfinishedJobs::Job& j : u.jobs) {
        LeftJob job;
        const LeftRead read = ReadLeftJob(storage.Get(), path, j, &job);
        if (read == LeftRead::Unreadable) *unreadable = true;
        if (read != LeftRead::Job) continue;
        // Swapping with an empty vector gives the memory back at once; a caller that wants only
        // the headers does not hold the data of every job together.
        if (!withData) std::vector<uint8_t>().swap(job.data);
        found.push_back(job.listed);
        jobs->push_back(std::move(job));
    }
    // The 65535 probes are replaced by the jobs really found, with their copies filled in. A list
    // from the file keeps its unreadable jobs too, so it can be longer than *jobs.
    if (!listed) u.jobs = std::move(found);
    *list = std::move(u);
    return listed || !jobs->empty();
}

// Writes what is left as the new list, or removes the list when nothing is, and drops the running
// mark in the same commit. If the mark stayed without a list, the next ReadUnfinished would take
// every stored job as unfinished. The job streams themselves are not touched.
bool QueueFile::ForgetUnfinished(const wchar_t* path, const UnfinishedJobs& left) {
    std::shared_ptr<WholeFile> whole;
    orv::ComPtr<IStorage> storage;
    HRESULT hr = OpenLeftFile(path, true, &whole, &storage);
    if (SUCCEEDED(hr)) {
        if (left.jobs.empty()) {
            hr = orv::stg::Destroy(storage.Get(), kUnfinishedStream);
        } else {
            const std::vector<uint8_t> bytes = EncodeUnfinished(left);
            hr = orv::stg::WriteStream(storage.Get(), kUnfinishedStream, bytes.data(), (ULONG)bytes.size());
        }
        if (hr == STG_E_FILENOTFOUND) hr = S_OK;
        const HRESULT mark = orv::stg::Destroy(storage.Get(), kRunningStream);
        if (FAILED(mark) && mark != STG_E_FILENOTFOUND && SUCCEEDED(hr)) hr = mark;
    }
    if (SUCCEEDED(hr)) hr = orv::stg::Commit(storage.Get());
    if (FAILED(hr)) ORV_ERROR(L"The unfinished jobs of %s not cleared: error 0x%08X\n", path, (unsigned)hr);
    return SUCCEEDED(hr);
}

// Accounts for the run's jobs: raises headers where needed, writes the list, drops the running
// mark, then commits all of it at once. A header that cannot be raised does not stop the list; a
// failure from the list onwards reverts to the last commit and returns false.
bool QueueFile::KeepUnfinished(const UnfinishedJobs& list) {
    orv::LockGuard hold(lock_);
    if (!storage_) return false;
    for (const UnfinishedJobs::Job& j : list.jobs) {
        // Copies added to a job: its header says so, or the next start would
        // take fewer. Only such a job's stream is opened.
        if (j.index >= headerCopies_.size() || headerCopies_[j.index] == 0 || headerCopies_[j.index] >= j.copies)
            continue;
        orv::ComPtr<IStream> stream;
        uint8_t bytes[kQueueHeaderBytes];
        QueueRecordHeader h = {};
        HRESULT hr = orv::stg::OpenStream(storage_.Get(), QueueStreamName(j.index).c_str(), true, &stream);
        if (SUCCEEDED(hr)) hr = orv::stg::ReadExact(stream.Get(), bytes, kQueueHeaderBytes);
        if (FAILED(hr) || !DecodeQueueHeader(bytes, sizeof bytes, &h) || h.nCopies >= j.copies) continue;
        h.nCopies = j.copies;
        EncodeQueueHeader(h, bytes);
        // Reading the header moved the stream position behind it; without this the new header
        // would overwrite the printer data.
        hr = orv::stg::Rewind(stream.Get());
        if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream.Get(), bytes, kQueueHeaderBytes);
        if (FAILED(hr))
            ORV_ERROR(L"Queue entry %d: its copies not kept: error 0x%08X\n", (int)j.index, (unsigned)hr);
        else
            headerCopies_[j.index] = j.copies;
    }
    HRESULT hr = S_OK;
    if (list.jobs.empty()) {
        // Nothing left: a list written before goes.
        hr = orv::stg::Destroy(storage_.Get(), kUnfinishedStream);
        if (hr == STG_E_FILENOTFOUND) hr = S_OK;
    } else {
        const std::vector<uint8_t> bytes = EncodeUnfinished(list);
        hr = orv::stg::WriteStream(storage_.Get(), kUnfinishedStream, bytes.data(), (ULONG)bytes.size());
    }
    // The list accounts for every job from here on.
    if (SUCCEEDED(hr)) {
        hr = orv::stg::Destroy(storage_.Get(), kRunningStream);
        if (hr == STG_E_FILENOTFOUND) hr = S_OK;
    }
    if (SUCCEEDED(hr)) hr = orv::stg::Commit(storage_.Get());
    if (FAILED(hr)) {
        ORV_ERROR(L"The unfinished jobs of the queue on %s not kept: error 0x%08X\n", list.port.c_str(),
                  (unsigned)hr);
        // The file as last committed: its marker and every job's stream.
        BackToFile();
    }
    return SUCCEEDED(hr);
}

void QueueFile::BackToFile() {
    // The half-written stream belongs to the changes being thrown away, so it is released before
    // the revert.
    write_.Reset();
    if (!storage_) return;
    HRESULT hr = storage_->Revert();
    if (FAILED(hr)) ORV_ERROR(L"The queue file cannot be read again after a failed commit: error 0x%08X\n", (unsigned)hr);
    // What the headers say is the file's again: a job's copies raised since
    // its last commit are raised again at the next list.
    for (int32_t& copies : headerCopies_)
        if (copies < 0) copies = 1;
}

// Writes the copies still to print into a stored job's header. A header with 0 copies marks the
// job finished, so that ReadLeftJob passes over it if the run ends without a list. Does nothing
// when the header already says so or the index has no stored job; the root is not committed here.
void QueueFile::StoredCopies(int index, int copies) {
    orv::LockGuard hold(lock_);
    if (!storage_ || index <= 0 || static_cast<size_t>(index) >= headerCopies_.size() || headerCopies_[index] == 0 ||
        headerCopies_[index] == (copies ? copies : -1))
        return;
    orv::ComPtr<IStream> stream;
    uint8_t bytes[kQueueHeaderBytes];
    QueueRecordHeader h = {};
    HRESULT hr = orv::stg::OpenStream(storage_.Get(), QueueStreamName(index).c_str(), true, &stream);
    if (SUCCEEDED(hr)) hr = orv::stg::ReadExact(stream.Get(), bytes, kQueueHeaderBytes);
    if (FAILED(hr) || !DecodeQueueHeader(bytes, sizeof bytes, &h)) return;
    h.nCopies = copies;
    EncodeQueueHeader(h, bytes);
    hr = orv::stg::Rewind(stream.Get());
    if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream.Get(), bytes, kQueueHeaderBytes);
    // A finished job is noted as -1, because 0 already means that the index has no stream.
    if (SUCCEEDED(hr)) headerCopies_[index] = copies ? copies : -1;
}

// Takes over a file whose jobs ReadUnfinished returned: jobs[k] becomes the stream of entry
// indexes[k], so both vectors must have the same length and order. Everything is committed once at
// the end; on failure no storage stays open and the file is not used by this object.
HRESULT QueueFile::Adopt(const wchar_t* path, const wchar_t* port, int32_t model, const std::vector<LeftJob>& jobs,
                         const std::vector<int>& indexes) {
    orv::LockGuard hold(lock_);
    headerCopies_.clear();
    storage_.Reset();
    if (jobs.size() != indexes.size()) return E_INVALIDARG;
    HRESULT hr = OpenWholeFileRoot(path, &whole_, &storage_, nullptr, WholeFileWrites::Cached);
    if (FAILED(hr)) {
        storage_.Reset();
        return hr;
    }
    std::vector<uint8_t> kept(0x10000, 0);
    for (const LeftJob& job : jobs) kept[job.listed.index] = 1;
    // Every other job's stream goes, then the kept ones take their new
    // names by way of names no entry has.
    for (uint32_t index = 1; index <= 0xFFFF && SUCCEEDED(hr); ++index) {
        if (kept[index]) continue;
        hr = orv::stg::Destroy(storage_.Get(), QueueStreamName(index).c_str());
        if (hr == STG_E_FILENOTFOUND) hr = S_OK;
    }
    for (size_t k = 0; k < jobs.size() && SUCCEEDED(hr); ++k) {
        const std::wstring name = QueueStreamName(jobs[k].listed.index);
        // The detour avoids collisions. If job 2 becomes 1 and job 1 becomes 2, renaming "0002"
        // directly would meet the "0001" still there; as "K0002" and "K0001" both old names are
        // free first.
        hr = orv::stg::Rename(storage_.Get(), name.c_str(), (L"K" + name).c_str());
    }
    for (size_t k = 0; k < jobs.size() && SUCCEEDED(hr); ++k) {
        const std::wstring name = QueueStreamName(indexes[k]);
        hr = orv::stg::Rename(storage_.Get(), (L"K" + QueueStreamName(jobs[k].listed.index)).c_str(), name.c_str());
        if (FAILED(hr)) break;
        // The copies still to print; the header is rewritten only where
        // they differ from what it names.
        if (headerCopies_.size() <= static_cast<size_t>(indexes[k])) headerCopies_.resize(indexes[k] + 1, 0);
        headerCopies_[indexes[k]] = jobs[k].header.nCopies;
        orv::ComPtr<IStream> stream;
        uint8_t bytes[kQueueHeaderBytes];
        QueueRecordHeader h = {};
        hr = orv::stg::OpenStream(storage_.Get(), name.c_str(), true, &stream);
        if (SUCCEEDED(hr)) hr = orv::stg::ReadExact(stream.Get(), bytes, kQueueHeaderBytes);
        if (SUCCEEDED(hr) && !DecodeQueueHeader(bytes, sizeof bytes, &h)) hr = STG_E_DOCFILECORRUPT;
        if (FAILED(hr) || h.nCopies == jobs[k].header.nCopies) continue;
        h.nCopies = jobs[k].header.nCopies;
        EncodeQueueHeader(h, bytes);
        hr = orv::stg::Rewind(stream.Get());
        if (SUCCEEDED(hr)) hr = orv::stg::WriteExact(stream.Get(), bytes, kQueueHeaderBytes);
    }
    if (SUCCEEDED(hr)) {
        // The old list goes and the running mark takes its place in the same commit: from here
        // these jobs belong to the new run, which has to account for them again.
        hr = orv::stg::Destroy(storage_.Get(), kUnfinishedStream);
        if (hr == STG_E_FILENOTFOUND) hr = S_OK;
    }
    if (SUCCEEDED(hr)) hr = WriteRunningMark(storage_.Get(), port, model);
    if (SUCCEEDED(hr)) hr = orv::stg::Commit(storage_.Get());
    if (FAILED(hr)) {
        ORV_ERROR(L"The queue file %s cannot be taken over: error 0x%08X\n", path, (unsigned)hr);
        storage_.Reset();
        whole_.reset();
        headerCopies_.clear();
    }
    return hr;
}

// Starts an empty file with its running mark already committed, so a run that ends early is
// recognised from its first job on.
HRESULT QueueFile::Create(const wchar_t* path, const wchar_t* port, int32_t model) {
    orv::LockGuard hold(lock_);
    headerCopies_.clear();
    HRESULT hr = CreateWholeFileRoot(path, &whole_, &storage_, WholeFileWrites::Cached);
    if (FAILED(hr)) return hr;
    hr = WriteRunningMark(storage_.Get(), port, model);
    if (SUCCEEDED(hr)) hr = orv::stg::Commit(storage_.Get());
    if (FAILED(hr)) storage_.Reset();
    return hr;
}

// Starts the stream of one entry. Only one job can be written at a time: this returns false until
// End or Abandon has released the previous one.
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
    // A size of 0 marks the job as incomplete until End writes the real one. ReadLeftJob relies on
    // it to skip a stream whose writing was cut off.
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
    // The entry's old stream (a reused index) is gone.
    if (static_cast<size_t>(index) < headerCopies_.size()) headerCopies_[index] = 0;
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
    // Counts what the stream really took, not what was asked for, because End stores this sum as
    // the size the reader checks against.
    written_ += put;
    return put;
}

// Completes the job: the header is rewritten with the real size, the language follows the data,
// then the stream and after it the root are committed. The caller's header gets cbRecSize as well.
// step names the action for the log and also picks the clean-up after a failure.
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
    if (SUCCEEDED(hr) && header->szLanguage[0]) {
        // Behind the data, where the reader looks once it has read that.
        uint8_t language[kQueueLanguageBytes];
        EncodeLanguage(header->szLanguage, language);
        step = L"Seek";
        LARGE_INTEGER at;
        // The rewind left the position behind the header, so the end of the data is computed: with
        // 500 bytes written, the language starts at kQueueHeaderBytes + 500.
        at.QuadPart = (LONGLONG)kQueueHeaderBytes + written_;
        hr = write_->Seek(at, STREAM_SEEK_SET, nullptr);
        if (SUCCEEDED(hr)) {
            step = L"Write";
            hr = orv::stg::WriteExact(write_.Get(), language, kQueueLanguageBytes);
        }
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
        // After a failed commit the whole storage goes back to its last committed state. For an
        // earlier failure it is enough to remove this one stream.
        if (step == std::wstring(L"Commit"))
            BackToFile();
        else
            orv::stg::Destroy(storage_.Get(), QueueStreamName(writeIndex_).c_str());
        return false;
    }
    if (headerCopies_.size() <= static_cast<size_t>(writeIndex_)) headerCopies_.resize(writeIndex_ + 1, 0);
    headerCopies_[writeIndex_] = header->nCopies;
    return true;
}

// Gives up a job between Begin and End; its stream is released and then removed. Without an open
// job it does nothing.
void QueueFile::Abandon() {
    orv::LockGuard hold(lock_);
    if (!write_) return;
    write_.Reset();
    orv::stg::Destroy(storage_.Get(), QueueStreamName(writeIndex_).c_str());
}

// Leaves the position just behind the header, so the first Read returns printer data. A Reader
// holds one stream at a time and must be closed before it opens another. Each Reader call takes
// the file's lock, so it can alternate with a job being written.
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

// 0 stands for the end of the stream, no open stream and a failed query alike.
uint64_t QueueFile::Reader::Remaining() {
    orv::LockGuard hold(file_->lock_);
    uint64_t left = 0;
    if (!stream_ || FAILED(orv::stg::Remaining(stream_.Get(), &left))) return 0;
    return left;
}

// The return value alone does not tell the end of the stream from an error; a failure shows only
// in the log.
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

// Can be called in the middle of reading: the position is noted, moved behind the recSize bytes of
// data and put back afterwards. language is filled in every case, with zeros when there is no
// valid code.
void QueueFile::Reader::ReadLanguage(uint32_t recSize, wchar_t language[4]) {
    orv::LockGuard hold(file_->lock_);
    // One byte more than a language takes: if that byte arrives too, the tail has the wrong length
    // and DecodeLanguage rejects it.
    uint8_t bytes[kQueueLanguageBytes + 1];
    ULONG got = 0;
    LARGE_INTEGER zero = {}, at;
    ULARGE_INTEGER here = {};
    at.QuadPart = (LONGLONG)kQueueHeaderBytes + recSize;
    if (!stream_ || FAILED(stream_->Seek(zero, STREAM_SEEK_CUR, &here)) ||
        FAILED(stream_->Seek(at, STREAM_SEEK_SET, nullptr)) || FAILED(stream_->Read(bytes, sizeof bytes, &got)))
        got = 0;
    DecodeLanguage(bytes, got, language);
    if (stream_) {
        at.QuadPart = (LONGLONG)here.QuadPart;
        stream_->Seek(at, STREAM_SEEK_SET, nullptr);
    }
}

// Returns false when no stream was open, so a second call is harmless.
bool QueueFile::Reader::Close() {
    orv::LockGuard hold(file_->lock_);
    if (!stream_) return false;
    stream_.Reset();
    return true;
}
