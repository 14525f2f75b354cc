// The entries of one print queue: a table of 18-byte entries linked into
// three lists (cancelled, pending, done), with the states an entry passes
// through and the changes between them that are allowed. No window, no file:
// the queue turns what these operations report into list-view rows and
// semaphore counts.
#pragma once
#include <cstdint>
#include <vector>

#include "OrvLock.h"

// Entry states; each value is also the entry's list icon and names its
// string (8020 + state - 1).
enum class EntryState : uint16_t {
    Unused = 0,        // never taken since the table was emptied
    Waiting = 1,       // filed; waits for its copies (also after more copies were asked)
    Filing = 2,        // taken; its job is being filed
    Done = 3,          // every wanted copy is printed
    Printing = 4,      // the I/O thread writes it to the port
    OutOfLabels = 5,   // the printer reports status bit 0x01
    WrongLabel = 6,    // its label type differs from the queue's
    PrinterError = 7,  // another printer error, or its job cannot be read back
    Cancelled = 8,     // cancelled, or dropped by a reset after an error
};
constexpr int kEntryStateCount = 9;

// Whether an entry may go from one state to another (a state to itself is
// listed where it is a real event, e.g. the next copy of a printing job).
bool EntryTransitionAllowed(EntryState from, EntryState to);

// The three lists; an entry is on the list its state names (Unused: none).
enum class EntryListId { None, Cancelled, Pending, Done };
EntryListId ListOfState(EntryState state);

#pragma pack(push, 1)
struct QueueEntry {
    uint16_t next;           // next entry of the same list (0: last)
    uint16_t prev;           // previous entry of the same list (0: first)
    uint16_t stream;         // the entry's own index; names its stream
    uint16_t copiesWanted;   // raised by AddCopies
    uint16_t copiesLeft;     // copies not yet handed to the I/O thread
    uint16_t copiesPrinted;  // copies the I/O thread finished
    uint16_t state;          // EntryState
    uint16_t jobNumber;      // the job counter when the entry was taken
    uint16_t handedOver;     // copies handed to the I/O thread and not yet reported
};
#pragma pack(pop)
static_assert(sizeof(QueueEntry) == 18, "a queue entry is nine 16-bit fields");

class EntryList {
public:
    static constexpr uint32_t kGrowBy = 100;
    static constexpr uint32_t kMaxCapacity = 0xFFFF;  // indexes are 16-bit

    EntryList();

    struct Taken {
        int index;  // 0: the table cannot grow
        int jobNumber;
    };
    // A new entry in Filing at the end of the pending list: the next new
    // index, else the oldest cancelled entry, else the oldest finished one
    // (an entry the I/O thread still holds is skipped), else a grown table.
    // Index 0 is never used.
    Taken Take(int copies);
    // Filing -> Waiting once the job is stored.
    bool Filed(int index);
    // Filing -> Cancelled: the job could not be stored, and was refused.
    bool NotFiled(int index);

    // The spooler's changes. `spooler` is the number NewSpooler gave it: a
    // spooler that was replaced changes nothing. previous (optional) gets
    // the state before. FALSE when the change is not allowed.
    bool SetState(uint32_t spooler, int index, EntryState to, EntryState* previous = nullptr);
    // The first pending entry in Waiting with copies left (0: none).
    int FindNext(uint32_t spooler) const;
    // Takes one copy for the I/O thread: copies left - 1, held + 1. FALSE
    // when none is left or the entry cannot print (cancelled meanwhile).
    bool TakeCopy(uint32_t spooler, int index);
    // The I/O thread finished a copy it was handed: copies printed + 1; the
    // last wanted copy makes the entry Done. A cancelled entry stays where
    // it is. TRUE when the entry became Done.
    bool CopyPrinted(uint32_t spooler, int index);
    // The I/O thread gave up a copy it was handed (its entry was cancelled
    // while it printed): nothing more refers to the entry, nothing counts.
    void CopyDropped(uint32_t spooler, int index);
    // A new spooler takes over: what the old one held is forgotten, and
    // what it still reports is ignored.
    uint32_t NewSpooler();

    // The user's commands.
    // n more copies (n may be negative, never below the copies printed); an
    // increase makes the entry Waiting again at the end of the pending list.
    // left_done (optional) tells whether it left Done.
    bool AddCopies(int index, int n, bool* leftDone = nullptr);
    // Waiting, Done or printing (also while the printer reports an error) ->
    // Cancelled: it gets no further copies; the I/O thread gives up a copy it
    // holds (CopyDropped), and the entry is not taken again before that copy
    // is reported.
    bool Cancel(int index);

    // Whether a job is still to be printed: one being filed or waiting with
    // copies left, one behind the label-type notice, or one with a copy at
    // the I/O thread (also while it checks the printer, or gives up the copy
    // of a job cancelled meanwhile). A job that cannot
    // be read back, or waits for nothing, is not.
    bool HasWork() const;
    // Every job whose copies are not all printed, in the pending list's
    // order, with the copies still to print. Jobs being filed are not.
    struct Unfinished {
        int index;
        int copies;
    };
    std::vector<Unfinished> UnfinishedJobs() const;

    // A reset forgets every entry; the table keeps its capacity.
    void Clear();
    // A reset after an error: every pending entry with copies not printed
    // becomes Cancelled. Returns their indexes.
    std::vector<int> DropUnfinished();

    // Reading.
    QueueEntry Get(int index) const;  // zeros outside the table
    EntryState State(int index) const;
    uint32_t Capacity() const;
    int Head(EntryListId list) const;
    int Tail(EntryListId list) const;

private:
    struct Ends {
        uint16_t head = 0, tail = 0;
    };
    bool Valid(int index) const { return index > 0 && static_cast<uint32_t>(index) < table_.size(); }
    Ends* ListFor(EntryListId id);
    const Ends* ListFor(EntryListId id) const;
    void Unlink(int index);
    void Append(int index, EntryListId list);
    // Every state change: checked against the table, and the entry moves to
    // the list of its new state.
    bool Move(int index, EntryState to);
    int TakeReusable(EntryListId list);

    mutable orv::CriticalSection lock_;
    std::vector<QueueEntry> table_;
    uint32_t nextIndex_ = 1;
    uint32_t jobCounter_ = 0;
    uint32_t spooler_ = 0;
    Ends cancelled_, pending_, done_;
};
