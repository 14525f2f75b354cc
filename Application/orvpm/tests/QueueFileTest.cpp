// The queue file: the stored header, filing and reading back, and the intake
// filing while the queue thread reads, as in a burst of jobs.
#include <atomic>
#include <thread>
#include <vector>

#include "OrvCom.h"
#include "OrvTest.h"
#include "OrvStorage.h"
#include "QueueFile.h"
#include "CompoundImage.h"
#include "OrvHandle.h"
#include "WholeFileStorage.h"

namespace {

QueueRecordHeader Header(const wchar_t* name, int copies) {
    QueueRecordHeader h = {};
    wcsncpy(h.szName, name, 51);
    wcscpy(h.szLabelTypeCode, L"S62029");
    wcscpy(h.szDesc, L"Test label 62 x 29 mm");
    h.nSpeed = 57600;
    h.nHandshake = 1;
    h.nCopies = copies;
    return h;
}

std::vector<uint8_t> JobData(int n, size_t size) {
    std::vector<uint8_t> d(size);
    for (size_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(n * 31 + i * 7);
    return d;
}

uint32_t U32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

TEST(PmQueueFile, HeaderLayout) {
    QueueRecordHeader h = Header(L"Job 1", 3);
    h.cbRecSize = 0x01020304;
    // A description longer than its field is cut and still terminated.
    for (int i = 0; i < 63; ++i) h.szDesc[i] = L'd';
    h.szDesc[63] = L'X';
    uint8_t bytes[kQueueHeaderBytes];
    EncodeQueueHeader(h, bytes);
    EXPECT_EQ(bytes[0], 'J');
    EXPECT_EQ(bytes[8], '1');
    EXPECT_EQ(bytes[104], 'S');
    EXPECT_EQ(bytes[144], 'd');
    EXPECT_EQ(bytes[144 + 2 * 63], 0);
    EXPECT_EQ(U32At(bytes + kQueueHeaderSpeed), 57600u);
    EXPECT_EQ(U32At(bytes + 276), 1u);
    EXPECT_EQ(U32At(bytes + 280), 3u);
    EXPECT_EQ(U32At(bytes + kQueueHeaderRecSize), 0x01020304u);

    QueueRecordHeader back = {};
    ASSERT_TRUE(DecodeQueueHeader(bytes, sizeof bytes, &back));
    EXPECT_EQ(std::wstring(back.szName), L"Job 1");
    EXPECT_EQ(std::wstring(back.szDesc), std::wstring(63, L'd'));
    EXPECT_EQ(back.cbRecSize, 0x01020304u);
    // Unterminated texts in a stored header end within their fields.
    std::fill(bytes, bytes + 272, 'x');
    ASSERT_TRUE(DecodeQueueHeader(bytes, sizeof bytes, &back));
    EXPECT_EQ(wcslen(back.szName), 51u);
    EXPECT_EQ(wcslen(back.szDesc), 63u);
    EXPECT_FALSE(DecodeQueueHeader(bytes, kQueueHeaderBytes - 1, &back));
}

TEST(PmQueueFile, FiledJobsReadBackAndAbandonedOnesLeaveNothing) {
    const std::wstring dir = orvtest::MakeTempDir(L"pmqueue");
    QueueFile file;
    ASSERT_EQ(file.Create((dir + L"QUEUE0.ORV").c_str(), L"COM1", 16), S_OK);
    QueueRecordHeader h = Header(L"Job", 2);
    const std::vector<uint8_t> data = JobData(1, 3000);
    ASSERT_TRUE(file.Begin(7, h));
    EXPECT_FALSE(file.Begin(8, h)) << "one job is filed at a time";
    ASSERT_EQ(file.Write(data.data(), 1000), 1000u);
    ASSERT_EQ(file.Write(data.data() + 1000, 2000), 2000u);
    ASSERT_TRUE(file.End(&h));
    EXPECT_EQ(h.cbRecSize, 3000u);

    QueueFile::Reader reader(&file);
    QueueRecordHeader got = {};
    ASSERT_TRUE(reader.Open(7, &got));
    EXPECT_EQ(got.cbRecSize, 3000u);
    EXPECT_EQ(got.nCopies, 2);
    EXPECT_EQ(reader.Remaining(), 3000u);
    std::vector<uint8_t> back(3000);
    EXPECT_EQ(reader.Read(back.data(), 3000), 3000u);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Close());

    ASSERT_TRUE(file.Begin(8, h));
    file.Write(data.data(), 10);
    file.Abandon();
    EXPECT_FALSE(file.Filing());
    EXPECT_FALSE(reader.Open(8, &got)) << "an abandoned job leaves no stream";
    EXPECT_FALSE(reader.Open(9, &got));
}

TEST(PmQueueFile, FilingWhileTheQueueThreadReads) {
    // The intake files on one thread while the queue thread reads the jobs
    // back on another, reusing entry indexes as the queue does once its
    // table is full. Every job must read back whole and exact.
    const std::wstring dir = orvtest::MakeTempDir(L"pmqueueburst");
    QueueFile file;
    ASSERT_EQ(file.Create((dir + L"QUEUE1.ORV").c_str(), L"COM1", 16), S_OK);
    const int kJobs = 400, kSlots = 40;
    orv::ComInit com;
    std::atomic<int> filed{0}, read{0}, bad{0};
    std::atomic<bool> stopped{false};
    std::thread reader([&] {
        orv::ComInit mta(COINIT_MULTITHREADED);
        QueueFile::Reader r(&file);
        for (int n = 1; n <= kJobs; ++n) {
            while (filed.load() < n && !stopped) std::this_thread::yield();
            if (filed.load() < n) return;
            QueueRecordHeader h = {};
            const std::vector<uint8_t> want = JobData(n, 500 + n * 13 % 3000);
            std::vector<uint8_t> got(want.size());
            if (!r.Open(1 + n % kSlots, &h) || h.cbRecSize != want.size() || h.nCopies != n ||
                r.Read(got.data(), (DWORD)got.size()) != got.size() || got != want)
                ++bad;
            r.Close();
            read = n;
        }
    });
    int failedAt = 0;
    for (int n = 1; n <= kJobs && !failedAt; ++n) {
        // A slot is filed again only once its job was read, as a pending
        // entry is never reused.
        while (read.load() < n - kSlots) std::this_thread::yield();
        QueueRecordHeader h = Header(L"Job", n);
        const std::vector<uint8_t> data = JobData(n, 500 + n * 13 % 3000);
        if (!file.Begin(1 + n % kSlots, h) || file.Write(data.data(), (DWORD)data.size()) != data.size() ||
            !file.End(&h))
            failedAt = n;
        else
            filed = n;
    }
    stopped = true;
    reader.join();
    EXPECT_EQ(failedAt, 0) << "a job could not be filed";
    EXPECT_EQ(bad.load(), 0) << "jobs read back wrong";
}

// The list of unfinished jobs a queue keeps when the session ends, and the
// jobs read back from it by the next start; a job whose stream is gone is
// left out, the others come whole.
TEST(PmQueueFile, UnfinishedJobsComeBackFromTheFile) {
    UnfinishedJobs list;
    list.port = L"COM7";
    list.model = 0x8000;
    list.jobs = {{3, 2}, {1, 1}, {9, 5}};
    const std::vector<uint8_t> bytes = EncodeUnfinished(list);
    ASSERT_EQ(bytes.size(), kUnfinishedHeaderBytes + 3 * kUnfinishedJobBytes);
    EXPECT_EQ(U32At(bytes.data()), kUnfinishedVersion);
    EXPECT_EQ(U32At(bytes.data() + 4), 0x8000u);
    EXPECT_EQ(bytes[8], 'C');
    EXPECT_EQ(U32At(bytes.data() + 264), 3u);
    EXPECT_EQ(bytes[268], 3);
    EXPECT_EQ(bytes[270], 2);
    UnfinishedJobs back;
    ASSERT_TRUE(DecodeUnfinished(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.port, L"COM7");
    ASSERT_EQ(back.jobs.size(), 3u);
    EXPECT_EQ(back.jobs[2].index, 9);
    EXPECT_EQ(back.jobs[2].copies, 5);
    // A damaged or foreign list: each job once, entry 0 and no copies left out.
    UnfinishedJobs twice = list;
    twice.jobs = {{3, 2}, {0, 1}, {1, 1}, {3, 2}, {5, 0}, {1, 7}};
    const std::vector<uint8_t> repeated = EncodeUnfinished(twice);
    ASSERT_TRUE(DecodeUnfinished(repeated.data(), repeated.size(), &back));
    ASSERT_EQ(back.jobs.size(), 2u);
    EXPECT_EQ(back.jobs[0].index, 3);
    EXPECT_EQ(back.jobs[1].index, 1);
    EXPECT_EQ(back.jobs[1].copies, 1);
    // A count beyond what the stream holds, another version: refused.
    EXPECT_FALSE(DecodeUnfinished(bytes.data(), bytes.size() - 1, &back));
    std::vector<uint8_t> other = bytes;
    other[0] = 2;
    EXPECT_FALSE(DecodeUnfinished(other.data(), other.size(), &back));

    const std::wstring dir = orvtest::MakeTempDir(L"pmunfinished");
    const std::wstring path = dir + L"QUEUE1.ORV";
    {
        QueueFile file;
        ASSERT_EQ(file.Create(path.c_str(), L"COM1", 16), S_OK);
        for (int n = 1; n <= 4; ++n) {
            const wchar_t* names[] = {L"First", L"Second", L"Third", L"Fourth"};
            QueueRecordHeader h = Header(names[n - 1], n == 4 ? 1 : 4);
            // The second came from a German designer.
            if (n == 2) wcscpy(h.szLanguage, L"DEU");
            const std::vector<uint8_t> data = JobData(n, 500 * n);
            ASSERT_TRUE(file.Begin(n, h));
            ASSERT_EQ(file.Write(data.data(), (DWORD)data.size()), data.size());
            ASSERT_TRUE(file.End(&h));
            EXPECT_EQ(h.cbRecSize, data.size());
        }
        UnfinishedJobs keep;
        keep.port = L"COM7";
        keep.model = 16;
        // Entry 7 has no stream; the fourth got two copies more than it was
        // filed with.
        keep.jobs = {{2, 3}, {7, 1}, {3, 4}, {4, 3}};
        ASSERT_TRUE(file.KeepUnfinished(keep));
        QueueFile::Reader reader(&file);
        QueueRecordHeader h = {};
        ASSERT_TRUE(reader.Open(2, &h));
        wchar_t language[4] = L"x";
        reader.ReadLanguage(h.cbRecSize, language);
        EXPECT_EQ(std::wstring(language), L"DEU");
        std::vector<uint8_t> back(h.cbRecSize);
        EXPECT_EQ(reader.Read(back.data(), h.cbRecSize), h.cbRecSize) << "the read position stays";
        EXPECT_EQ(back, JobData(2, 1000));
        reader.Close();
        ASSERT_TRUE(reader.Open(3, &h));
        reader.ReadLanguage(h.cbRecSize, language);
        EXPECT_EQ(std::wstring(language), L"");
    }
    UnfinishedJobs got;
    std::vector<LeftJob> jobs;
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs));
    EXPECT_EQ(got.model, 16);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(std::wstring(jobs[0].header.szName), L"Second");
    EXPECT_EQ(jobs[0].header.nCopies, 3);
    EXPECT_EQ(jobs[0].data, JobData(2, 1000));
    EXPECT_EQ(std::wstring(jobs[0].header.szLanguage), L"DEU");
    EXPECT_EQ(std::wstring(jobs[1].header.szName), L"Third");
    EXPECT_EQ(jobs[1].header.nCopies, 4);
    EXPECT_EQ(jobs[1].data, JobData(3, 1500));
    EXPECT_EQ(std::wstring(jobs[2].header.szName), L"Fourth");
    EXPECT_EQ(jobs[2].header.nCopies, 3);
    // Once filed again the list is forgotten, or keeps what was not filed.
    UnfinishedJobs left = got;
    left.jobs = {{3, 4}};
    ASSERT_TRUE(QueueFile::ForgetUnfinished(path.c_str(), left));
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(std::wstring(jobs[0].header.szName), L"Third");
    left.jobs.clear();
    ASSERT_TRUE(QueueFile::ForgetUnfinished(path.c_str(), left));
    EXPECT_FALSE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs));
    // A list that names more copies than its job holds gives the job's.
    {
        orv::ComPtr<IStorage> storage;
        ASSERT_EQ(orv::stg::OpenRoot(path.c_str(), orv::stg::Open::ReadWrite, &storage), S_OK);
        UnfinishedJobs foreign = got;
        foreign.jobs = {{1, 65535}};
        const std::vector<uint8_t> bytes = EncodeUnfinished(foreign);
        ASSERT_EQ(orv::stg::WriteStream(storage.Get(), kUnfinishedStream, bytes.data(), (ULONG)bytes.size()), S_OK);
    }
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].header.nCopies, 4);
    // A file that kept nothing, or none at all, gives nothing.
    {
        QueueFile file;
        ASSERT_EQ(file.Create(path.c_str(), L"COM1", 16), S_OK);
    }
    EXPECT_FALSE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs));
    // Kept again (once the threads ended) the list says what is left then;
    // with nothing left it goes.
    for (const std::vector<UnfinishedJobs::Job>& last : {std::vector<UnfinishedJobs::Job>{{1, 2}},
                                                         std::vector<UnfinishedJobs::Job>{}}) {
        {
            QueueFile file;
            ASSERT_EQ(file.Create(path.c_str(), L"COM1", 16), S_OK);
            QueueRecordHeader h = Header(L"Kept", 5);
            const std::vector<uint8_t> data = JobData(1, 300);
            ASSERT_TRUE(file.Begin(1, h));
            ASSERT_EQ(file.Write(data.data(), (DWORD)data.size()), data.size());
            ASSERT_TRUE(file.End(&h));
            UnfinishedJobs keep;
            keep.port = L"COM7";
            keep.model = 16;
            keep.jobs = {{1, 3}};
            ASSERT_TRUE(file.KeepUnfinished(keep));
            keep.jobs = last;
            ASSERT_TRUE(file.KeepUnfinished(keep));
        }
        const bool listed = QueueFile::ReadUnfinished(path.c_str(), &got, &jobs);
        ASSERT_EQ(listed, !last.empty());
        if (listed) {
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].header.nCopies, 2);
        }
    }
    EXPECT_FALSE(QueueFile::ReadUnfinished((dir + L"QUEUE3.ORV").c_str(), &got, &jobs));
}

namespace {

// The bytes each commit writes into the file, through the file calls of
// the in-place commits.
class CountedWrites : public BulkFileCalls {
public:
    BOOL WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) override {
        bytes += size;
        return SystemBulkFileCalls().WriteAt(file, offset, data, size);
    }
    BOOL Flush(HANDLE file) override { return SystemBulkFileCalls().Flush(file); }
    uint64_t bytes = 0;
};

}  // namespace

// Filing a job writes what that job adds, never what the file already
// holds: the thousandth job costs the file no more than the tenth.
TEST(PmQueueFile, FilingWritesOnlyTheNewJob) {
    const std::wstring dir = orvtest::MakeTempDir(L"pmqueuegrowth");
    QueueFile file;
    ASSERT_EQ(file.Create((dir + L"QUEUE0.ORV").c_str(), L"COM1", 16), S_OK);
    CountedWrites writes;
    SetBulkFileCalls(&writes);
    std::vector<uint64_t> perJob;
    const std::vector<uint8_t> data = JobData(5, 3000);
    for (int n = 1; n <= 1500; ++n) {
        QueueRecordHeader h = Header(L"Job", 1);
        const uint64_t before = writes.bytes;
        if (!file.Begin(n, h) || file.Write(data.data(), (DWORD)data.size()) != data.size() || !file.End(&h)) {
            SetBulkFileCalls(nullptr);
            FAIL() << "job " << n << " not filed";
        }
        perJob.push_back(writes.bytes - before);
    }
    SetBulkFileCalls(nullptr);
    const auto mean = [&](size_t from, size_t to) {
        uint64_t sum = 0;
        for (size_t i = from; i < to; ++i) sum += perJob[i];
        return sum / (to - from);
    };
    const uint64_t early = mean(10, 110), late = mean(1400, 1500);
    EXPECT_LT(late, early * 2) << "bytes a job: " << early << " among the first jobs, " << late << " at 1,400";
    // Every job reads back.
    QueueFile::Reader reader(&file);
    for (int n : {1, 700, 1500}) {
        QueueRecordHeader h = {};
        std::vector<uint8_t> back(data.size());
        ASSERT_TRUE(reader.Open(n, &h)) << n;
        EXPECT_EQ(reader.Read(back.data(), (DWORD)back.size()), back.size());
        EXPECT_EQ(back, data);
        reader.Close();
    }
}

// A list as long as a queue can make it reads back; one that is cut short
// cannot, and says so. The file is made in one pass by the compound-file
// writer: 17,000 jobs, each with its stream, and their list (68 KB).
TEST(PmQueueFile, ListsOfAnyLengthReadBack) {
    const std::wstring dir = orvtest::MakeTempDir(L"pmlonglist");
    const std::wstring path = dir + L"QUEUE2.ORV";
    const int kJobs = 17000;
    const std::vector<uint8_t> data = JobData(3, 40);
    UnfinishedJobs keep;
    keep.port = L"COM3";
    keep.model = 32;
    CompoundNode root;
    root.type = COMPOUND_ROOT;
    root.name = L"Root Entry";
    const auto add = [&](const std::wstring& name, std::vector<uint8_t> bytes) {
        auto node = std::make_shared<CompoundNode>();
        node->name = name;
        node->data = std::move(bytes);
        root.children.emplace(name, node);
    };
    for (int n = 1; n <= kJobs; ++n) {
        QueueRecordHeader h = Header(L"Many", 1);
        h.cbRecSize = (uint32_t)data.size();
        std::vector<uint8_t> stream(kQueueHeaderBytes);
        EncodeQueueHeader(h, stream.data());
        stream.insert(stream.end(), data.begin(), data.end());
        add(QueueStreamName(n), std::move(stream));
        keep.jobs.push_back({static_cast<uint16_t>(n), 1});
    }
    add(kUnfinishedStream, EncodeUnfinished(keep));
    ASSERT_GT(root.children[kUnfinishedStream]->data.size(), 64u * 1024);
    std::vector<uint8_t> image;
    ASSERT_EQ(WriteCompoundImage(root, &image), S_OK);
    {
        orv::UniqueFile out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD put = 0;
        ASSERT_TRUE(out && WriteFile(out.get(), image.data(), (DWORD)image.size(), &put, nullptr) &&
                    put == image.size());
    }
    UnfinishedJobs got;
    std::vector<LeftJob> jobs;
    bool unreadable = true;
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs, &unreadable));
    EXPECT_FALSE(unreadable);
    ASSERT_EQ(jobs.size(), static_cast<size_t>(kJobs));
    EXPECT_EQ(jobs.back().listed.index, kJobs);
    EXPECT_EQ(jobs.back().data, data);
    // Cut short: nothing is filed from it, and the caller is told.
    {
        orv::ComPtr<IStorage> storage;
        ASSERT_EQ(orv::stg::OpenRoot(path.c_str(), orv::stg::Open::ReadWrite, &storage), S_OK);
        std::vector<uint8_t> bytes = EncodeUnfinished(got);
        bytes.resize(bytes.size() - 3);
        ASSERT_EQ(orv::stg::WriteStream(storage.Get(), kUnfinishedStream, bytes.data(), (ULONG)bytes.size()), S_OK);
        ASSERT_EQ(orv::stg::Commit(storage.Get()), S_OK);
    }
    EXPECT_FALSE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs, &unreadable));
    EXPECT_TRUE(unreadable);
    // No file at all is no list, and nothing to tell.
    EXPECT_FALSE(QueueFile::ReadUnfinished((dir + L"QUEUE3.ORV").c_str(), &got, &jobs, &unreadable));
    EXPECT_FALSE(unreadable);
}

namespace {

// A disk that fills up and is freed again: while full, every write of a
// commit fails as the system's does.
class DiskThatFills : public BulkFileCalls {
public:
    DiskThatFills() { SetBulkFileCalls(this); }
    ~DiskThatFills() override { SetBulkFileCalls(nullptr); }
    BOOL WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) override {
        if (full) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return SystemBulkFileCalls().WriteAt(file, offset, data, size);
    }
    BOOL Flush(HANDLE file) override { return SystemBulkFileCalls().Flush(file); }
    bool full = false;
};

bool FileJob(QueueFile& file, int index, const wchar_t* name, int copies) {
    QueueRecordHeader h = Header(name, copies);
    const std::vector<uint8_t> data = JobData(index, 700);
    return file.Begin(index, h) && file.Write(data.data(), (DWORD)data.size()) == data.size() && file.End(&h);
}

std::vector<std::wstring> Names(const std::vector<LeftJob>& jobs) {
    std::vector<std::wstring> names;
    for (const LeftJob& j : jobs) names.push_back(j.header.szName + std::wstring(L"x") + std::to_wstring(j.header.nCopies));
    return names;
}

}  // namespace

// A job whose commit fails (the disk is full) is refused and leaves no
// trace; the file stays usable, and once there is space again the next job
// is stored. A run that ends without its list (killed) leaves every stored
// job but the finished ones for the next start, with its port and model.
TEST(PmQueueFile, AFullDiskRefusesOnlyTheJobItCouldNotStore) {
    const std::wstring dir = orvtest::MakeTempDir(L"pmdiskfull");
    const std::wstring path = dir + L"QUEUE0.ORV";
    {
        QueueFile file;
        ASSERT_EQ(file.Create(path.c_str(), L"COM6", 128), S_OK);
        DiskThatFills disk;
        ASSERT_TRUE(FileJob(file, 1, L"One", 2));
        ASSERT_TRUE(FileJob(file, 2, L"Two", 1));
        disk.full = true;
        EXPECT_FALSE(FileJob(file, 3, L"Lost", 1));
        EXPECT_FALSE(FileJob(file, 3, L"Lost again", 1));
        disk.full = false;
        ASSERT_TRUE(FileJob(file, 3, L"Three", 1));
        file.Finished(2);
        ASSERT_TRUE(FileJob(file, 4, L"Four", 3));
        QueueFile::Reader reader(&file);
        QueueRecordHeader h = {};
        ASSERT_TRUE(reader.Open(3, &h));
        EXPECT_EQ(std::wstring(h.szName), L"Three");
        // The list cannot be kept on a full disk: the file stays as it was.
        UnfinishedJobs keep;
        keep.port = L"COM6";
        keep.model = 128;
        keep.jobs = {{4, 3}};
        disk.full = true;
        EXPECT_FALSE(file.KeepUnfinished(keep));
    }
    UnfinishedJobs got;
    std::vector<LeftJob> jobs;
    bool unreadable = true;
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs, &unreadable));
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(got.port, L"COM6");
    EXPECT_EQ(got.model, 128);
    EXPECT_EQ(Names(jobs), (std::vector<std::wstring>{L"Onex2", L"Threex1", L"Fourx3"}));
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[1].data, JobData(3, 700));
    // Filed again elsewhere, they are forgotten here.
    ASSERT_TRUE(QueueFile::ForgetUnfinished(path.c_str(), UnfinishedJobs{}));
    EXPECT_FALSE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs, &unreadable));
    EXPECT_FALSE(unreadable);
}

// A kept-jobs file cut short, or one of whose jobs cannot be read, says so;
// the jobs that can be read are still given.
TEST(PmQueueFile, ADamagedKeptFileIsTold) {
    const std::wstring dir = orvtest::MakeTempDir(L"pmdamaged");
    const std::wstring path = dir + L"QUEUE0.ORV";
    {
        QueueFile file;
        ASSERT_EQ(file.Create(path.c_str(), L"COM6", 16), S_OK);
        for (int n = 1; n <= 40; ++n) ASSERT_TRUE(FileJob(file, n, L"Kept", 1));
        UnfinishedJobs keep;
        keep.port = L"COM6";
        keep.model = 16;
        // Entry 41 was never stored: the list is damaged.
        for (int n = 1; n <= 41; ++n) keep.jobs.push_back({static_cast<uint16_t>(n), 1});
        ASSERT_TRUE(file.KeepUnfinished(keep));
    }
    UnfinishedJobs got;
    std::vector<LeftJob> jobs;
    bool unreadable = false;
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &got, &jobs, &unreadable));
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(jobs.size(), 40u);
    // Cut in half.
    {
        orv::UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(f);
        LARGE_INTEGER size = {};
        ASSERT_TRUE(GetFileSizeEx(f.get(), &size));
        size.QuadPart /= 2;
        ASSERT_TRUE(SetFilePointerEx(f.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(f.get()));
    }
    unreadable = false;
    QueueFile::ReadUnfinished(path.c_str(), &got, &jobs, &unreadable);
    EXPECT_TRUE(unreadable);
    // A folder of the file's name is nothing kept.
    const std::wstring folder = dir + L"QUEUE1.ORV";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(QueueFile::ReadUnfinished(folder.c_str(), &got, &jobs, &unreadable));
    EXPECT_FALSE(unreadable);
}

// A file an earlier run kept is taken over as it stands: the kept jobs
// become the new entries in the list's order, with the copies still to
// print; every other job goes. A commit that fails leaves the file as it was.
TEST(PmQueueFile, AKeptFileIsTakenOverInOneCommit) {
    const std::wstring dir = orvtest::MakeTempDir(L"pmadopt");
    const std::wstring path = dir + L"QUEUE1.ORV";
    {
        QueueFile file;
        ASSERT_EQ(file.Create(path.c_str(), L"COM5", 32), S_OK);
        ASSERT_TRUE(FileJob(file, 1, L"Printed", 1));
        ASSERT_TRUE(FileJob(file, 2, L"Second", 4));
        ASSERT_TRUE(FileJob(file, 3, L"Third", 1));
        ASSERT_TRUE(FileJob(file, 4, L"First", 2));
        UnfinishedJobs keep;
        keep.port = L"COM5";
        keep.model = 32;
        keep.jobs = {{4, 2}, {2, 3}, {3, 1}};
        ASSERT_TRUE(file.KeepUnfinished(keep));
    }
    UnfinishedJobs list;
    std::vector<LeftJob> jobs;
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &list, &jobs, nullptr, false));
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_TRUE(jobs[0].data.empty());
    {
        DiskThatFills disk;
        disk.full = true;
        QueueFile file;
        EXPECT_TRUE(FAILED(file.Adopt(path.c_str(), L"COM5", 32, jobs, {1, 2, 3})));
        EXPECT_FALSE(file.IsOpen());
    }
    {
        QueueFile file;
        ASSERT_EQ(file.Adopt(path.c_str(), L"COM5", 32, jobs, {1, 2, 3}), S_OK);
        QueueFile::Reader reader(&file);
        QueueRecordHeader h = {};
        ASSERT_TRUE(reader.Open(2, &h));
        EXPECT_EQ(std::wstring(h.szName), L"Second");
        EXPECT_EQ(h.nCopies, 3);
        std::vector<uint8_t> back(h.cbRecSize);
        EXPECT_EQ(reader.Read(back.data(), h.cbRecSize), h.cbRecSize);
        EXPECT_EQ(back, JobData(2, 700));
        reader.Close();
        // New jobs go behind them.
        ASSERT_TRUE(FileJob(file, 4, L"New", 1));
    }
    // Killed now, the next start finds them in the new order.
    bool unreadable = true;
    ASSERT_TRUE(QueueFile::ReadUnfinished(path.c_str(), &list, &jobs, &unreadable));
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(list.port, L"COM5");
    EXPECT_EQ(Names(jobs), (std::vector<std::wstring>{L"Firstx2", L"Secondx3", L"Thirdx1", L"Newx1"}));
}
