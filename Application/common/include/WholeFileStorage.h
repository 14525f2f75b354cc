// A compound file opened whole into memory for many writes (a library's
// bulk writes of the record import, a print queue's file). The root is an
// IStorage like the system's transacted root, so code written for that runs
// on it unchanged:
// - opening holds the file as one writer does (others may read it only
//   after it is closed again) from the open to the release, and reads it
//   into memory;
// - changes stay in memory until Commit, which writes only what changed
//   into the file in place (CompoundUpdate.h): new and changed sectors where
//   the last commit keeps nothing, the header that points at them last. A
//   failed commit, or a process that ends during one, leaves the file as the
//   last commit left it;
// - Revert and a release without Commit drop the changes.
// Elements are created, found and removed by name in a sorted map, so each
// costs the same whatever the file holds.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <cstdint>

#include <memory>

#include "OrvCom.h"

class WholeFile;

// keep holds what a released root leaves for the next open: when the file
// is still as that root read or committed it, the next open takes the tree
// from there instead of reading the file again. STG_E_FILEALREADYEXISTS or
// STG_E_DOCFILECORRUPT when the file is not one that this reader takes (the
// caller opens it with the system's storage); the system's codes for a
// missing, locked or refused file. reused (when given) tells whether the
// tree came from keep: the file is as this process last committed it.
// How commits reach the disk. Flushed: each commit's sectors, then its
// header, are flushed to the disk (a power failure leaves the last commit).
// Cached: they are written in that order and left to the system's cache, so
// they outlive the process however it ends, not the machine (a print queue's
// jobs, which a flush per job would slow to the disk's pace).
enum class WholeFileWrites { Flushed, Cached };
[[nodiscard]] HRESULT OpenWholeFileRoot(const wchar_t* path, std::shared_ptr<WholeFile>* keep, orv::ComPtr<IStorage>* out,
                          bool* reused = nullptr, WholeFileWrites writes = WholeFileWrites::Flushed);
// An empty compound file at path, replacing what was there, opened as
// above.
[[nodiscard]] HRESULT CreateWholeFileRoot(const wchar_t* path, std::shared_ptr<WholeFile>* keep,
                                          orv::ComPtr<IStorage>* out, WholeFileWrites writes = WholeFileWrites::Flushed);

// The file calls of commits. A test stands its own in for the process, to
// make a chosen call fail or to end the process there as a crash would;
// null puts the system's back.
class BulkFileCalls {
public:
    virtual ~BulkFileCalls() {}
    [[nodiscard]] virtual BOOL WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD size) = 0;
    [[nodiscard]] virtual BOOL Flush(HANDLE file) = 0;
};
void SetBulkFileCalls(BulkFileCalls* calls);
BulkFileCalls& SystemBulkFileCalls();
