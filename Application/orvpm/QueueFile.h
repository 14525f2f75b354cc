// The compound file of one print queue: one stream per entry, named by the
// entry index ("%04d"), holding a 288-byte header and the printer data.
// The intake writes a stream on the UI thread while the queue thread reads
// another; the storage is not safe to enter from two threads at once, so
// every call into it is made under the file's one lock.
//
// The file is held whole in memory and each job is committed by writing only
// what it changed into the file (WholeFileStorage.h): filing costs the same
// however many jobs the file holds (the system's compound files under Wine
// look for a free directory entry from the first one for every new stream).
// The writes are left to the system's cache, unflushed: they outlive the
// program however it ends, which is what a queue's jobs need.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvCom.h"
#include "OrvLock.h"
#include "WholeFileStorage.h"

// The stored job header. Texts are terminated within their fields.
struct QueueRecordHeader {
    wchar_t szName[52];
    wchar_t szLabelTypeCode[20];
    wchar_t szDesc[64];
    int32_t nSpeed;      // serial speed in baud
    int32_t nHandshake;  // 1 hardware (CTS), 0 XON/XOFF
    int32_t nCopies;
    uint32_t cbRecSize;  // bytes of printer data behind the header
    // Not among the 288 bytes: the language of the program that printed
    // ("DEU"; empty when the sender did not say), kept behind the printer
    // data as four UTF-16 units.
    wchar_t szLanguage[4];
};
enum : uint32_t {
    kQueueHeaderBytes = 288,
    kQueueHeaderSpeed = 272,
    kQueueHeaderRecSize = 284,
    kQueueLanguageBytes = 8,
    // The largest job the queue reads back into memory.
    kQueueMaxRecord = 64u << 20
};

// A language as the language modules name it: three letters A to Z.
bool IsLanguageCode(const wchar_t* text);

// The 288 stored bytes of a header, and back. Decode fails on fewer bytes.
void EncodeQueueHeader(const QueueRecordHeader& h, uint8_t out[kQueueHeaderBytes]);
bool DecodeQueueHeader(const uint8_t* data, size_t size, QueueRecordHeader* out);
// The stream name of an entry: 7 is "0007".
std::wstring QueueStreamName(int index);

// What a queue had not printed when the program had to end (the session
// ended), kept in its file for the next start: the queue's port and model and
// each job's entry index with the copies still to print, in printing order.
// Stored as the stream "Unfinished": u32 version (1), i32 model, the port as
// 128 UTF-16 units, u32 count, then per job u16 entry index, u16 copies.
// Reading takes each entry once: a repeated one, entry 0 and a job of no
// copies are left out.
struct UnfinishedJobs {
    std::wstring port;
    int32_t model = 0;
    struct Job {
        uint16_t index;
        uint16_t copies;
    };
    std::vector<Job> jobs;
};
enum : uint32_t {
    kUnfinishedVersion = 1,
    kUnfinishedHeaderBytes = 268,
    kUnfinishedJobBytes = 4,
    // A list of every entry a queue can hold.
    kUnfinishedMaxBytes = kUnfinishedHeaderBytes + kUnfinishedJobBytes * 0xFFFF
};
extern const wchar_t kUnfinishedStream[];
// Stands in a queue's file from its creation until the run that made it has
// accounted for its jobs (the list above written, or every job printed or
// dropped at its end). A file that still holds it was left by a run that
// ended otherwise (killed, crashed, its list not stored): every job whose
// stream it holds was acknowledged and is filed again. Stored as a list of
// no jobs: the queue's port and model.
extern const wchar_t kRunningStream[];
std::vector<uint8_t> EncodeUnfinished(const UnfinishedJobs& u);
bool DecodeUnfinished(const uint8_t* data, size_t size, UnfinishedJobs* out);

// A job read back from a file an earlier run left: its header (copies: the
// copies still to print) and its printer data.
struct LeftJob {
    QueueRecordHeader header;
    std::vector<uint8_t> data;
    UnfinishedJobs::Job listed;  // as the list names it
};

// The file of queue slot 0 to 3 in the temporary folder ("QUEUE0.ORV").
std::wstring QueueFilePath(int slot);

class QueueFile {
public:
    // The jobs an earlier run kept in the file at path; false when it kept
    // none (no file, no list, or a list that cannot be read). A run that
    // ended without accounting for its jobs (kRunningStream) kept every job
    // whose stream the file holds, in entry order, with the copies its header
    // names (a job filed but never acknowledged, or printed, is not). A job
    // whose stream cannot be read whole is left out and logged; its copies
    // are at most what its stored header holds. unreadable says that the
    // file, its list or one of its jobs could not be read (the log says why);
    // a missing file, a folder of its name or one another program holds is
    // not.
    // withData false: the jobs are read and checked, their data not kept.
    static bool ReadUnfinished(const wchar_t* path, UnfinishedJobs* list, std::vector<LeftJob>* jobs,
                               bool* unreadable = nullptr, bool withData = true);
    // Once the jobs of such a list are filed again: the list keeps only the
    // jobs of `left` (none: it goes), and the file no longer counts as left
    // by a run that did not end, so no job is filed twice.
    static bool ForgetUnfinished(const wchar_t* path, const UnfinishedJobs& left);

    // The file, replacing one left by an earlier run, marked as in use by
    // this run (kRunningStream, naming the queue's port and model) until
    // KeepUnfinished.
    HRESULT Create(const wchar_t* path, const wchar_t* port, int32_t model);
    bool IsOpen() const { return storage_.Get() != nullptr; }
    // The file an earlier run left at path taken over as this queue's, its
    // jobs kept where they are: the stream of jobs[k] (as ReadUnfinished
    // gave it, without its data) becomes entry indexes[k] with the copies
    // it is to print; every other job's stream and the list go, and the
    // file is marked as in use by this run. One commit, nothing copied; on
    // a failure the file is as it was and nothing is open.
    HRESULT Adopt(const wchar_t* path, const wchar_t* port, int32_t model, const std::vector<LeftJob>& jobs,
                  const std::vector<int>& indexes);

    // Filing, one job at a time: the stream with a placeholder header, the
    // data, then the final header and a commit. Failures are logged with
    // the storage's error and the entry index.
    bool Begin(int index, const QueueRecordHeader& header);
    DWORD Write(const void* data, DWORD length);
    // Writes the final header (cbRecSize = bytes written) and commits; on
    // failure (a full disk) the file goes back to its last commit, so no
    // half-stored job remains and the next job is tried afresh.
    bool End(QueueRecordHeader* header);
    // Gives up the job being filed and destroys its stream.
    void Abandon();
    bool Filing() const { return write_.Get() != nullptr; }
    // A job all of whose copies are printed, or that was dropped: its stored
    // header names no copies, so a start after a run that did not end does
    // not print it again; printed again, it names the copies left. Goes to
    // the file with the next commit.
    void Finished(int index) { StoredCopies(index, 0); }
    void StoredCopies(int index, int copies);
    // Keeps the list of unfinished jobs in the file (their streams are there)
    // and commits (the run has accounted for its jobs: kRunningStream goes);
    // false when it could not be stored. A job with more copies
    // to print than its stored header names (copies were added) gets its
    // header raised, since reading bounds the copies by the header; no other
    // job's stream is touched.
    bool KeepUnfinished(const UnfinishedJobs& list);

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
        // The job's language, behind its recSize bytes of printer data
        // (empty without one); the read position stays.
        void ReadLanguage(uint32_t recSize, wchar_t language[4]);
        bool Close();

    private:
        QueueFile* file_;
        orv::ComPtr<IStream> stream_;
    };

private:
    void Fail(const wchar_t* what, HRESULT hr);
    // After a failed commit: the tree as the file holds it (the last commit).
    void BackToFile();

    orv::CriticalSection lock_;
    std::shared_ptr<WholeFile> whole_;
    orv::ComPtr<IStorage> storage_;
    orv::ComPtr<IStream> write_;
    int writeIndex_ = 0;
    uint32_t written_ = 0;
    // The copies each entry's stored header names (0: no stream filed; -1:
    // none, the job finished).
    std::vector<int32_t> headerCopies_;
};
