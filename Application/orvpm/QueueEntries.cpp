/*
 * Keeps the table of jobs of one queue and threads its entries, by index, onto three linked lists:
 * pending, done and cancelled. An entry's state decides which list it is on, and state changes go
 * through Move, which checks them against the transition table; only Clear wipes entries directly.
 * Index 0 stands for no entry and for the end of a list. Public methods that touch the table take
 * lock_, while the private helpers expect it held. Reports from the spooler threads carry a
 * number, and one that is not the current spooler's changes nothing.
 */
#include "QueueEntries.h"

#include <cstring>
#include <new>

namespace {

using S = EntryState;

// kAllowed[from][to]. An entry is taken (Filing), filed (Waiting), printed
// copy by copy (Printing, with printer errors and the label-type notice in
// between) and finished (Done). Waiting and Done entries can be cancelled or
// get more copies; a reset after an error cancels what is unfinished.
// Cancelled and Done entries are only taken again for a new job.
constexpr bool kAllowed[kEntryStateCount][kEntryStateCount] = {
    //          Unused Waiting Filing Done  Printing OutOfL WrongL PrinterE Cancelled
    /* Unused    */ {false, false, true, false, false, false, false, false, false},
    /* Waiting   */ {false, true, false, false, true, true, true, true, true},
    /* Filing    */ {false, true, false, false, false, false, false, false, true},
    /* Done      */ {false, true, true, false, false, false, false, false, true},
    /* Printing  */ {false, false, false, true, true, true, false, true, true},
    /* OutOfL    */ {false, true, false, true, true, false, true, true, true},
    /* WrongL    */ {false, false, false, false, true, true, false, true, true},
    /* PrinterE  */ {false, true, false, true, true, true, true, true, true},
    /* Cancelled */ {false, false, true, false, false, false, false, false, false},
};

// The states in which a fully stored job can be handed out, moved by the spooler or cancelled by
// the user. Filing is left out, so a half-stored job stays out of reach of all three.
bool CanPrint(EntryState s) {
    return s == S::Waiting || s == S::Printing || s == S::WrongLabel || s == S::OutOfLabels || s == S::PrinterError;
}

}  // namespace

bool EntryTransitionAllowed(EntryState from, EntryState to) {
    // The unsigned cast turns a negative value into a large one, so the single upper bound check
    // covers both ends before the table is indexed.
    const unsigned f = static_cast<unsigned>(from), t = static_cast<unsigned>(to);
    return f < kEntryStateCount && t < kEntryStateCount && kAllowed[f][t];
}

EntryListId ListOfState(EntryState state) {
    switch (state) {
        case S::Unused: return EntryListId::None;
        case S::Done: return EntryListId::Done;
        case S::Cancelled: return EntryListId::Cancelled;
        // Filing counts as pending too: a job holds its place in the printing order from the
        // moment it is taken, not from when its data is complete.
        default: return EntryListId::Pending;
    }
}

EntryList::EntryList() : table_(kGrowBy) {}

EntryList::Ends* EntryList::ListFor(EntryListId id) {
    switch (id) {
        case EntryListId::Cancelled: return &cancelled_;
        case EntryListId::Pending: return &pending_;
        case EntryListId::Done: return &done_;
        default: return nullptr;
    }
}

const EntryList::Ends* EntryList::ListFor(EntryListId id) const { return const_cast<EntryList*>(this)->ListFor(id); }

// Finds the list through the entry's current state, so it has to run before the state is changed.
void EntryList::Unlink(int index) {
    QueueEntry& e = table_[index];
    Ends* list = ListFor(ListOfState(static_cast<EntryState>(e.state)));
    if (!list) return;
    if (e.prev)
        table_[e.prev].next = e.next;
    else
        list->head = e.next;
    if (e.next)
        table_[e.next].prev = e.prev;
    else
        list->tail = e.prev;
    e.next = e.prev = 0;
}

void EntryList::Append(int index, EntryListId id) {
    Ends* list = ListFor(id);
    QueueEntry& e = table_[index];
    e.next = e.prev = 0;
    // A state without a list (Unused) leaves the entry with cleared links only.
    if (!list) return;
    e.prev = list->tail;
    if (list->tail)
        table_[list->tail].next = static_cast<uint16_t>(index);
    else
        list->head = static_cast<uint16_t>(index);
    list->tail = static_cast<uint16_t>(index);
}

bool EntryList::Move(int index, EntryState to) {
    QueueEntry& e = table_[index];
    const EntryState from = static_cast<EntryState>(e.state);
    if (!EntryTransitionAllowed(from, to)) return false;
    // Taking an entry again, or more copies of a finished one, puts it at the
    // end of the pending list even though it may come from there.
    const bool relink = ListOfState(from) != ListOfState(to) || to == S::Filing;
    // Unlink reads the old state to find the list to repair. With the new state set first, it
    // would change the head or tail of the wrong list.
    if (relink) Unlink(index);
    e.state = static_cast<uint16_t>(to);
    if (relink) Append(index, ListOfState(to));
    return true;
}

// Only finds the entry; it stays linked until Take moves it to Filing. Append adds at the tail, so
// walking from the head meets the oldest first.
int EntryList::TakeReusable(EntryListId id) {
    // The oldest entry that no copy in the I/O thread still refers to.
    for (int i = ListFor(id)->head; i; i = table_[i].next)
        if (table_[i].handedOver == 0) return i;
    return 0;
}

// Looks for a slot in order of least loss: one never used, then a cancelled entry, then a finished
// one, and only then a larger table. Index 0 in the result means no slot was found.
EntryList::Taken EntryList::Take(int copies) {
    orv::LockGuard hold(lock_);
    int index = 0;
    if (nextIndex_ < table_.size()) index = static_cast<int>(nextIndex_++);
    if (!index) index = TakeReusable(EntryListId::Cancelled);
    if (!index) index = TakeReusable(EntryListId::Done);
    if (!index && table_.size() + kGrowBy <= kMaxCapacity) {
        try {
            table_.resize(table_.size() + kGrowBy);
        } catch (const std::bad_alloc&) {
            return {0, 0};
        }
        // nextIndex_ had reached the old size, so it now names the first of the new slots.
        index = static_cast<int>(nextIndex_++);
    }
    if (!index || !Move(index, S::Filing)) return {0, 0};
    // The reference is taken only after a possible resize, which may move the whole table.
    QueueEntry& e = table_[index];
    // Copies are held in 16 bits: 70000 becomes 65535, and a negative count becomes 0.
    const uint16_t n = static_cast<uint16_t>(copies > 0 ? (copies < 0xFFFF ? copies : 0xFFFF) : 0);
    e.stream = static_cast<uint16_t>(index);
    e.copiesWanted = e.copiesLeft = n;
    e.copiesPrinted = 0;
    e.handedOver = 0;
    e.jobNumber = static_cast<uint16_t>(++jobCounter_);
    return {index, e.jobNumber};
}

bool EntryList::Filed(int index) {
    orv::LockGuard hold(lock_);
    // The state is checked here because the transition table also lets Done and some error states
    // go to Waiting.
    return Valid(index) && table_[index].state == static_cast<uint16_t>(S::Filing) && Move(index, S::Waiting);
}

bool EntryList::NotFiled(int index) {
    orv::LockGuard hold(lock_);
    // Without this check a job already waiting could be cancelled here, as that transition is
    // allowed too.
    if (!Valid(index) || table_[index].state != static_cast<uint16_t>(S::Filing)) return false;
    table_[index].copiesLeft = 0;
    return Move(index, S::Cancelled);
}

bool EntryList::SetState(uint32_t spooler, int index, EntryState to, EntryState* previous) {
    orv::LockGuard hold(lock_);
    if (spooler != spooler_ || !Valid(index)) return false;
    const EntryState from = static_cast<EntryState>(table_[index].state);
    // Filled in even when the move is refused below, but untouched for an old spooler number or a
    // bad index, so the caller sets a default first.
    if (previous) *previous = from;
    // The spooler moves only entries it may print; Done, Cancelled and
    // Filing follow from copies and commands, not from what it says.
    if (!CanPrint(from) || !CanPrint(to)) return false;
    return Move(index, to);
}

int EntryList::FindNext(uint32_t spooler) const {
    orv::LockGuard hold(lock_);
    if (spooler != spooler_) return 0;
    for (int i = pending_.head; i; i = table_[i].next)
        if (table_[i].copiesLeft > 0 && table_[i].state == static_cast<uint16_t>(S::Waiting)) return i;
    return 0;
}

// Moves one copy from copiesLeft to handedOver. With 3 copies wanted, the first call leaves 2 left
// and 1 out; CopyPrinted then makes that 1 printed and 0 out.
bool EntryList::TakeCopy(uint32_t spooler, int index) {
    orv::LockGuard hold(lock_);
    if (spooler != spooler_ || !Valid(index)) return false;
    QueueEntry& e = table_[index];
    if (e.copiesLeft == 0 || !CanPrint(static_cast<EntryState>(e.state))) return false;
    --e.copiesLeft;
    ++e.handedOver;
    return true;
}

bool EntryList::CopyPrinted(uint32_t spooler, int index) {
    orv::LockGuard hold(lock_);
    if (spooler != spooler_ || !Valid(index)) return false;
    QueueEntry& e = table_[index];
    // Only a copy that went out can be reported: a printing entry's, or one
    // cancelled while its copy was out.
    const EntryState s = static_cast<EntryState>(e.state);
    if (s != S::Printing && s != S::OutOfLabels && s != S::PrinterError && s != S::Cancelled) return false;
    if (e.handedOver) --e.handedOver;
    if (e.copiesPrinted < 0xFFFF) ++e.copiesPrinted;
    // True is returned only when the last copy finishes the entry, which is when PrintQueue marks
    // the job finished in its file. A cancelled entry gets false from Move, since Cancelled cannot
    // become Done.
    if (e.copiesPrinted < e.copiesWanted) return false;
    return Move(index, S::Done);
}

void EntryList::CopyDropped(uint32_t spooler, int index) {
    orv::LockGuard hold(lock_);
    if (spooler != spooler_ || !Valid(index)) return;
    QueueEntry& e = table_[index];
    // Once the count is back at 0, HasWork no longer sees the cancelled entry and Take may reuse
    // it.
    if (e.state == static_cast<uint16_t>(S::Cancelled) && e.handedOver) --e.handedOver;
}

uint32_t EntryList::NewSpooler() {
    orv::LockGuard hold(lock_);
    // Reports of the old spooler are refused from now on, so its copies would otherwise stay
    // counted as out and block reuse of their entries.
    for (QueueEntry& e : table_) e.handedOver = 0;
    return ++spooler_;
}

bool EntryList::AddCopies(int index, int n, bool* leftDone) {
    orv::LockGuard hold(lock_);
    if (leftDone) *leftDone = false;
    if (!Valid(index)) return false;
    QueueEntry& e = table_[index];
    const EntryState s = static_cast<EntryState>(e.state);
    if (s != S::Waiting && s != S::Done) return false;
    // Copies already printed cannot be taken back: with 5 wanted and 3 printed, -4 is cut to -2,
    // leaving 3 wanted.
    if (e.copiesWanted + n < e.copiesPrinted) n = e.copiesPrinted - e.copiesWanted;
    if (e.copiesWanted + n > 0xFFFF) n = 0xFFFF - e.copiesWanted;
    e.copiesWanted = static_cast<uint16_t>(e.copiesWanted + n);
    // Some of the copies taken away may already be handed over. With 3 wanted, 1 out and 2 left,
    // -3 would give -1 left, so it stops at 0.
    e.copiesLeft = static_cast<uint16_t>(e.copiesLeft + n > 0 ? e.copiesLeft + n : 0);
    if (n > 0) {
        // A waiting entry keeps its place in the list; a finished one goes to the end of the
        // pending list.
        Move(index, S::Waiting);
        if (leftDone) *leftDone = s == S::Done;
    }
    return true;
}

bool EntryList::Cancel(int index) {
    orv::LockGuard hold(lock_);
    if (!Valid(index)) return false;
    const EntryState s = static_cast<EntryState>(table_[index].state);
    if (s != S::Done && !CanPrint(s)) return false;
    // handedOver is kept, so the slot is not reused while the I/O thread still holds a copy of
    // this job.
    table_[index].copiesLeft = 0;
    return Move(index, S::Cancelled);
}

bool EntryList::HasWork() const {
    orv::LockGuard hold(lock_);
    // A cancelled job's copy the I/O thread still holds is given up there.
    for (int i = cancelled_.head; i; i = table_[i].next)
        if (table_[i].handedOver) return true;
    for (int i = pending_.head; i; i = table_[i].next) {
        const QueueEntry& e = table_[i];
        const S s = static_cast<S>(e.state);
        // Filing and WrongLabel count whatever their copies; OutOfLabels and PrinterError count
        // only through a copy handed over.
        if (e.handedOver || s == S::Filing || s == S::WrongLabel) return true;
        if ((s == S::Waiting || s == S::Printing) && e.copiesLeft > 0) return true;
    }
    return false;
}

std::vector<EntryList::Unfinished> EntryList::UnfinishedJobs() const {
    orv::LockGuard hold(lock_);
    std::vector<Unfinished> jobs;
    for (int i = pending_.head; i; i = table_[i].next) {
        const QueueEntry& e = table_[i];
        // Counts from what was printed, so a copy still out is included: 3 wanted, 1 printed and 1
        // out gives 2. A job still being filed is left out.
        if (e.state != static_cast<uint16_t>(S::Filing) && e.copiesPrinted < e.copiesWanted)
            jobs.push_back({i, e.copiesWanted - e.copiesPrinted});
    }
    return jobs;
}

// Leaves spooler_ alone. ResetQueue calls NewSpooler first, so late reports cannot hit new jobs
// that get the same indexes.
void EntryList::Clear() {
    orv::LockGuard hold(lock_);
    std::memset(table_.data(), 0, table_.size() * sizeof(QueueEntry));
    cancelled_ = pending_ = done_ = Ends();
    // Slot 0 is never handed out, since 0 ends the lists.
    nextIndex_ = 1;
    jobCounter_ = 0;
}

std::vector<int> EntryList::DropUnfinished() {
    orv::LockGuard hold(lock_);
    std::vector<int> dropped;
    for (int i = pending_.head; i;) {
        // Read before Move, which relinks the entry at the end of the cancelled list and
        // overwrites its next.
        const int next = table_[i].next;
        if (table_[i].copiesPrinted != table_[i].copiesWanted) {
            table_[i].copiesLeft = 0;
            // This also takes a job still being filed; Filed then returns false for it and
            // EndLabel refuses the job.
            if (Move(i, S::Cancelled)) dropped.push_back(i);
        }
        i = next;
    }
    return dropped;
}

// Returns a copy made under the lock, so it can be out of date once the caller reads it. A bad
// index gives an empty entry, whose next of 0 ends a walk.
QueueEntry EntryList::Get(int index) const {
    orv::LockGuard hold(lock_);
    return Valid(index) ? table_[index] : QueueEntry{};
}

EntryState EntryList::State(int index) const { return static_cast<EntryState>(Get(index).state); }

uint32_t EntryList::Capacity() const {
    orv::LockGuard hold(lock_);
    return static_cast<uint32_t>(table_.size());
}

int EntryList::Head(EntryListId list) const {
    orv::LockGuard hold(lock_);
    const Ends* e = ListFor(list);
    return e ? e->head : 0;
}

int EntryList::Tail(EntryListId list) const {
    orv::LockGuard hold(lock_);
    const Ends* e = ListFor(list);
    return e ? e->tail : 0;
}
