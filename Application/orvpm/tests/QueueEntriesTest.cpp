// The entry list of a print queue: every state against every operation that
// can reach it, the hand-over to the I/O thread with cancels before, during
// and after it, and the reuse of entries. After every step the three lists
// are walked link by link and must agree with the entries' states.
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "OrvTest.h"
#include "QueueEntries.h"

namespace {

using S = EntryState;

const char* Name(S s) {
    static const char* names[] = {"Unused",      "Waiting",    "Filing",       "Done",     "Printing",
                                  "OutOfLabels", "WrongLabel", "PrinterError", "Cancelled"};
    return names[static_cast<int>(s)];
}

// Walks the lists from their heads: prev links mirror next links, the tails
// are the last entries, each entry sits on the list its state names, no
// entry is on two lists or twice, index 0 is on none, and every entry in use
// is on a list. Empty when all holds.
std::string Broken(const EntryList& list) {
    std::ostringstream why;
    std::set<int> seen;
    const struct {
        EntryListId id;
        const char* name;
    } lists[] = {{EntryListId::Cancelled, "cancelled"}, {EntryListId::Pending, "pending"}, {EntryListId::Done, "done"}};
    for (const auto& l : lists) {
        int prev = 0, steps = 0;
        for (int i = list.Head(l.id); i; i = list.Get(i).next) {
            if (++steps > 70000) return std::string(l.name) + " list loops";
            if (!seen.insert(i).second) {
                why << "entry " << i << " is on two lists (again on " << l.name << ")";
                return why.str();
            }
            const QueueEntry e = list.Get(i);
            if (e.prev != prev) why << "entry " << i << " on " << l.name << " has prev " << e.prev << ", not " << prev;
            if (ListOfState(static_cast<S>(e.state)) != l.id)
                why << "entry " << i << " in state " << Name(static_cast<S>(e.state)) << " is on the " << l.name
                    << " list";
            if (e.stream != i) why << "entry " << i << " names stream " << e.stream;
            if (!why.str().empty()) return why.str();
            prev = i;
        }
        if (list.Tail(l.id) != prev) {
            why << l.name << " tail is " << list.Tail(l.id) << ", the last entry " << prev;
            return why.str();
        }
    }
    if (seen.count(0)) return "index 0 is on a list";
    for (uint32_t i = 1; i < list.Capacity(); ++i)
        if (list.State(static_cast<int>(i)) != S::Unused && !seen.count(static_cast<int>(i))) {
            why << "entry " << i << " in state " << Name(list.State(static_cast<int>(i))) << " is on no list";
            return why.str();
        }
    return "";
}

// The spooler's number in every test list.
struct Fixture {
    EntryList list;
    uint32_t spooler = list.NewSpooler();

    int Filing(int copies = 1) { return list.Take(copies).index; }
    int Waiting(int copies = 1) {
        int i = Filing(copies);
        EXPECT_TRUE(list.Filed(i));
        return i;
    }
    // The queue thread took one copy and the I/O thread started writing it.
    int Printing(int copies = 1) {
        int i = Waiting(copies);
        EXPECT_TRUE(list.TakeCopy(spooler, i));
        EXPECT_TRUE(list.SetState(spooler, i, S::Printing));
        return i;
    }
    int Done() {
        int i = Printing(1);
        EXPECT_TRUE(list.CopyPrinted(spooler, i));
        return i;
    }
    // An entry brought into `s` the way the threads and the user do it.
    int In(S s) {
        int i = 0;
        switch (s) {
            case S::Unused: return 1;  // the next new index, not yet taken
            case S::Waiting: i = Waiting(2); break;
            case S::Filing: i = Filing(2); break;
            case S::Done: i = Done(); break;
            case S::Printing: i = Printing(2); break;
            case S::OutOfLabels:
            case S::PrinterError:
            case S::WrongLabel:
                // A printer error strikes a printing entry; the label-type
                // notice comes before printing.
                i = s == S::WrongLabel ? Waiting(2) : Printing(2);
                EXPECT_TRUE(list.SetState(spooler, i, s));
                break;
            case S::Cancelled:
                i = Waiting(2);
                EXPECT_TRUE(list.Cancel(i));
                break;
        }
        EXPECT_EQ(list.State(i), s) << Name(s);
        return i;
    }
};

// What each operation does to an entry in each state: the state after it,
// or '-' where the operation is refused and nothing changes. Columns:
//  f  Filed (the job is stored)
//  1  SetState Waiting (a printer error clears back to a waiting entry)
//  4  SetState Printing (the I/O thread starts a copy)
//  5  SetState OutOfLabels
//  6  SetState WrongLabel (the queue thread's label-type notice)
//  7  SetState PrinterError
//  t  TakeCopy (the queue thread hands a copy over; the state stays)
//  p  CopyPrinted of the entry's last wanted copy
//  a  AddCopies +1
//  c  Cancel
//  d  DropUnfinished (a reset after an error)
//  r  Take when no new index comes first (the table is full, or the entry
//     is the next new index)
// Digits name the state after; '=' means accepted without a state change.
struct Row {
    S from;
    const char* cols;  // f 1 4 5 6 7 t p a c d r
};
const char kOps[] = "f14567tpacdr";
const Row kTable[] = {
    {S::Unused, "-----------2"},     {S::Waiting, "-=4567=-=88-"},      {S::Filing, "1---------8-"},
    {S::Done, "--------18-2"},       {S::Printing, "--=5-7=3-88-"},     {S::OutOfLabels, "-14-67=3-88-"},
    {S::WrongLabel, "--45-7=--88-"}, {S::PrinterError, "-1456==3-88-"}, {S::Cancelled, "-----------2"},
};

S FromDigit(char c) { return static_cast<S>(c - '0'); }

// Takes the table's remaining new indexes, so that the next Take reuses an
// entry or grows the table.
void FillTable(Fixture& f) {
    for (;;) {
        EntryList::Taken t = f.list.Take(1);
        ASSERT_NE(t.index, 0);
        f.list.Filed(t.index);
        if (static_cast<uint32_t>(t.index) + 1 == f.list.Capacity()) return;
    }
}

}  // namespace

TEST(PmEntryList, EveryStateAgainstEveryOperation) {
    for (const Row& row : kTable) {
        const std::string cols = row.cols;
        ASSERT_EQ(cols.size(), sizeof kOps - 1) << Name(row.from);
        for (size_t op = 0; op < cols.size(); ++op) {
            Fixture f;
            const int i = f.In(row.from);
            const QueueEntry before = f.list.Get(i);
            if (kOps[op] == 'r' && row.from != S::Unused) FillTable(f);
            bool ok = false;
            switch (kOps[op]) {
                case 'f': ok = f.list.Filed(i); break;
                case '1': ok = f.list.SetState(f.spooler, i, S::Waiting); break;
                case '4': ok = f.list.SetState(f.spooler, i, S::Printing); break;
                case '5': ok = f.list.SetState(f.spooler, i, S::OutOfLabels); break;
                case '6': ok = f.list.SetState(f.spooler, i, S::WrongLabel); break;
                case '7': ok = f.list.SetState(f.spooler, i, S::PrinterError); break;
                case 't': ok = f.list.TakeCopy(f.spooler, i); break;
                case 'p': {
                    // Every copy but the last is printed first.
                    const QueueEntry e = f.list.Get(i);
                    for (int k = e.copiesPrinted + 1; k < e.copiesWanted; ++k) f.list.CopyPrinted(f.spooler, i);
                    ok = f.list.CopyPrinted(f.spooler, i);
                    break;
                }
                case 'a': ok = f.list.AddCopies(i, 1); break;
                case 'c': ok = f.list.Cancel(i); break;
                case 'd': ok = !f.list.DropUnfinished().empty(); break;
                case 'r': ok = f.list.Take(1).index == i; break;
            }
            const char want = cols[op];
            const S after = f.list.State(i);
            SCOPED_TRACE(std::string(Name(row.from)) + " op " + kOps[op]);
            if (want == '-') {
                EXPECT_FALSE(ok);
                EXPECT_EQ(after, row.from);
            } else if (want == '=') {
                EXPECT_TRUE(ok);
                EXPECT_EQ(after, row.from);
            } else {
                EXPECT_TRUE(ok);
                EXPECT_EQ(after, FromDigit(want));
            }
            if (kOps[op] == 't' && ok) {
                EXPECT_EQ(f.list.Get(i).copiesLeft, before.copiesLeft - 1);
            }
            EXPECT_EQ(Broken(f.list), "");
        }
    }
}

TEST(PmEntryList, CancelBeforeDuringAndAfterHandOver) {
    // Before: nothing is handed over, so no copy of it ever prints.
    {
        Fixture f;
        const int a = f.Waiting(), b = f.Waiting();
        EXPECT_TRUE(f.list.Cancel(a));
        EXPECT_FALSE(f.list.TakeCopy(f.spooler, a));
        EXPECT_EQ(f.list.FindNext(f.spooler), b);
        EXPECT_EQ(Broken(f.list), "");
    }
    // During: the queue thread found the entry and handed a copy over while it
    // was still Waiting; the user cancels it before the I/O thread reports.
    // The old code accepted the cancel and then unlinked the finished entry
    // from the pending list while it sat on the cancelled one, cutting the
    // entries behind it out of the pending list.
    {
        Fixture f;
        const int a = f.Waiting(2), b = f.Waiting(), c = f.Waiting();
        ASSERT_EQ(f.list.FindNext(f.spooler), a);
        ASSERT_TRUE(f.list.TakeCopy(f.spooler, a));
        EXPECT_TRUE(f.list.Cancel(a));
        EXPECT_FALSE(f.list.TakeCopy(f.spooler, a)) << "a cancelled entry gets no second copy";
        EXPECT_FALSE(f.list.SetState(f.spooler, a, S::Printing));
        EXPECT_FALSE(f.list.CopyPrinted(f.spooler, a));
        EXPECT_EQ(f.list.State(a), S::Cancelled);
        EXPECT_EQ(f.list.Get(a).handedOver, 0);
        EXPECT_EQ(Broken(f.list), "");
        // The jobs behind it still print, in order.
        EXPECT_EQ(f.list.FindNext(f.spooler), b);
        ASSERT_TRUE(f.list.TakeCopy(f.spooler, b));
        ASSERT_TRUE(f.list.SetState(f.spooler, b, S::Printing));
        EXPECT_TRUE(f.list.CopyPrinted(f.spooler, b));
        EXPECT_EQ(f.list.FindNext(f.spooler), c);
        EXPECT_EQ(f.list.Head(EntryListId::Done), b);
        EXPECT_EQ(f.list.Head(EntryListId::Cancelled), a);
        EXPECT_EQ(Broken(f.list), "");
    }
    // While it prints: the I/O thread gives its copy up, which counts
    // nothing and frees the entry; the jobs behind it go on.
    {
        Fixture f;
        const int a = f.Printing(), b = f.Waiting();
        ASSERT_EQ(f.list.Get(a).handedOver, 1);
        EXPECT_TRUE(f.list.Cancel(a));
        EXPECT_FALSE(f.list.SetState(f.spooler, a, S::Printing));
        f.list.CopyDropped(f.spooler, a);
        EXPECT_EQ(f.list.Get(a).handedOver, 0);
        EXPECT_EQ(f.list.Get(a).copiesPrinted, 0);
        EXPECT_EQ(f.list.State(a), S::Cancelled);
        EXPECT_EQ(f.list.Head(EntryListId::Cancelled), a);
        EXPECT_EQ(f.list.FindNext(f.spooler), b);
        EXPECT_EQ(Broken(f.list), "");
    }
    // After: once done it can be cancelled too, and the other lists stay
    // intact.
    {
        Fixture f;
        const int a = f.Printing(), b = f.Waiting();
        EXPECT_TRUE(f.list.CopyPrinted(f.spooler, a));
        EXPECT_TRUE(f.list.Cancel(a));
        EXPECT_EQ(f.list.Head(EntryListId::Done), 0);
        EXPECT_EQ(f.list.Head(EntryListId::Pending), b);
        EXPECT_EQ(Broken(f.list), "");
    }
}

TEST(PmEntryList, AHandedOverEntryIsNotTakenForAnotherJob) {
    Fixture f;
    const int a = f.Waiting();
    ASSERT_TRUE(f.list.TakeCopy(f.spooler, a));
    ASSERT_TRUE(f.list.Cancel(a));
    FillTable(f);
    // The cancelled entry's copy is still with the I/O thread: the table
    // grows instead of giving its index to a new job, whose copies that
    // report would otherwise count.
    const uint32_t capacity = f.list.Capacity();
    EntryList::Taken t = f.list.Take(1);
    EXPECT_NE(t.index, a);
    EXPECT_EQ(f.list.Capacity(), capacity + EntryList::kGrowBy);
    f.list.CopyPrinted(f.spooler, a);
    EXPECT_EQ(f.list.State(a), S::Cancelled);
    // Reported: once the new indexes run out it is the first taken again.
    while (static_cast<uint32_t>(f.list.Take(1).index) + 1 < f.list.Capacity()) {}
    EXPECT_EQ(f.list.Take(1).index, a);
    EXPECT_EQ(Broken(f.list), "");
}

TEST(PmEntryList, CopiesAreCountedOutBeforeTheyAreHandedOver) {
    // The queue thread used to count a copy down only after the I/O thread
    // had accepted it; a job filed into the finished entry meanwhile lost
    // its only copy and was never printed.
    Fixture f;
    const int a = f.Waiting(1);
    ASSERT_TRUE(f.list.TakeCopy(f.spooler, a));
    EXPECT_EQ(f.list.Get(a).copiesLeft, 0);
    EXPECT_FALSE(f.list.TakeCopy(f.spooler, a));
    ASSERT_TRUE(f.list.SetState(f.spooler, a, S::Printing));
    ASSERT_TRUE(f.list.CopyPrinted(f.spooler, a));
    FillTable(f);
    const int again = f.list.Take(1).index;
    ASSERT_EQ(again, a);
    ASSERT_TRUE(f.list.Filed(again));
    EXPECT_EQ(f.list.Get(again).copiesLeft, 1);
    EXPECT_TRUE(f.list.TakeCopy(f.spooler, again));
}

TEST(PmEntryList, ThreeCopiesOfOneJob) {
    Fixture f;
    const int a = f.Waiting(3);
    for (int copy = 1; copy <= 3; ++copy) {
        ASSERT_TRUE(f.list.TakeCopy(f.spooler, a));
        ASSERT_TRUE(f.list.SetState(f.spooler, a, S::Printing));
        EXPECT_EQ(f.list.CopyPrinted(f.spooler, a), copy == 3);
        EXPECT_EQ(f.list.Get(a).copiesPrinted, copy);
    }
    EXPECT_FALSE(f.list.TakeCopy(f.spooler, a));
    EXPECT_EQ(f.list.State(a), S::Done);
    // Print Again: one more copy, back at the end of the pending list.
    const int b = f.Waiting();
    bool leftDone = false;
    EXPECT_TRUE(f.list.AddCopies(a, 1, &leftDone));
    EXPECT_TRUE(leftDone);
    EXPECT_EQ(f.list.Tail(EntryListId::Pending), a);
    EXPECT_EQ(f.list.FindNext(f.spooler), b);
    EXPECT_EQ(f.list.Get(a).copiesWanted, 4);
    EXPECT_EQ(f.list.Get(a).copiesLeft, 1);
    // Fewer copies never go below those printed, and a waiting entry stays put.
    EXPECT_TRUE(f.list.AddCopies(a, -9));
    EXPECT_EQ(f.list.Get(a).copiesWanted, 3);
    EXPECT_EQ(f.list.Get(a).copiesLeft, 0);
    EXPECT_EQ(f.list.State(a), S::Waiting);
    EXPECT_EQ(Broken(f.list), "");
}

TEST(PmEntryList, ReuseOfCancelledAndFinishedEntries) {
    Fixture f;
    // The first table holds 99 entries: index 0 is never used.
    EXPECT_EQ(f.list.Capacity(), 100u);
    std::vector<int> taken;
    for (int k = 0; k < 99; ++k) {
        EntryList::Taken t = f.list.Take(1);
        EXPECT_EQ(t.index, k + 1);
        EXPECT_EQ(t.jobNumber, k + 1);
        f.list.Filed(t.index);
        taken.push_back(t.index);
    }
    // A finished entry is reused for the next job.
    const int done = 7;
    ASSERT_TRUE(f.list.TakeCopy(f.spooler, done));
    ASSERT_TRUE(f.list.SetState(f.spooler, done, S::Printing));
    ASSERT_TRUE(f.list.CopyPrinted(f.spooler, done));
    EntryList::Taken t = f.list.Take(2);
    EXPECT_EQ(t.index, done);
    EXPECT_EQ(t.jobNumber, 100);
    EXPECT_EQ(f.list.State(done), S::Filing);
    EXPECT_EQ(f.list.Get(done).copiesPrinted, 0);
    EXPECT_EQ(f.list.Get(done).copiesLeft, 2);
    EXPECT_EQ(f.list.Tail(EntryListId::Pending), done);
    f.list.Filed(done);
    // A cancelled entry goes before a finished one.
    const int fin = 20, can = 30;
    ASSERT_TRUE(f.list.TakeCopy(f.spooler, fin));
    ASSERT_TRUE(f.list.SetState(f.spooler, fin, S::Printing));
    ASSERT_TRUE(f.list.CopyPrinted(f.spooler, fin));
    ASSERT_TRUE(f.list.Cancel(can));
    EXPECT_EQ(f.list.Take(1).index, can);
    EXPECT_EQ(f.list.Take(1).index, fin);
    // All pending: the table grows to 200 and takes index 100.
    EXPECT_EQ(f.list.Take(1).index, 100);
    EXPECT_EQ(f.list.Capacity(), 200u);
    EXPECT_EQ(f.list.Get(0).state, 0);
    EXPECT_EQ(Broken(f.list), "");
}

TEST(PmEntryList, AFullTableRefusesWithoutUsingIndexZero) {
    Fixture f;
    int last = 0;
    for (;;) {
        EntryList::Taken t = f.list.Take(1);
        if (!t.index) break;
        last = t.index;
    }
    EXPECT_EQ(f.list.Capacity(), 65500u);
    EXPECT_EQ(last, 65499);
    EXPECT_EQ(f.list.Get(0).state, 0);
    EXPECT_EQ(f.list.Head(EntryListId::Pending), 1);
}

TEST(PmEntryList, AReplacedSpoolerChangesNothing) {
    Fixture f;
    const int a = f.Waiting(2);
    const uint32_t old = f.spooler;
    ASSERT_TRUE(f.list.TakeCopy(old, a));
    const uint32_t now = f.list.NewSpooler();
    // The new spooler starts afresh: the old one's copy is forgotten.
    EXPECT_EQ(f.list.Get(a).handedOver, 0);
    EXPECT_FALSE(f.list.SetState(old, a, S::Printing));
    EXPECT_FALSE(f.list.CopyPrinted(old, a));
    EXPECT_FALSE(f.list.TakeCopy(old, a));
    EXPECT_EQ(f.list.FindNext(old), 0);
    EXPECT_EQ(f.list.FindNext(now), a);
    EXPECT_EQ(f.list.Get(a).copiesPrinted, 0);
    EXPECT_EQ(f.list.State(a), S::Waiting);
}

TEST(PmEntryList, ResetsForgetOrCancelWhatIsUnfinished) {
    Fixture f;
    const int done = f.Done(), printing = f.Printing(2), waiting = f.Waiting(), filing = f.Filing();
    std::vector<int> dropped = f.list.DropUnfinished();
    EXPECT_EQ(dropped, (std::vector<int>{printing, waiting, filing}));
    EXPECT_EQ(f.list.State(done), S::Done);
    EXPECT_EQ(f.list.Head(EntryListId::Pending), 0);
    EXPECT_EQ(Broken(f.list), "");
    f.list.Clear();
    EXPECT_EQ(f.list.Take(1).index, 1);
    EXPECT_EQ(f.list.Get(1).jobNumber, 1);
    EXPECT_EQ(f.list.State(2), S::Unused);
    EXPECT_EQ(Broken(f.list), "");
}

// What keeps the print manager from its idle exit: a job until it is printed,
// cancelled or dropped. A job that cannot be read back (its error state
// without a copy at the I/O thread) keeps nothing.
TEST(PmEntryList, WorkIsEveryJobNotYetPrinted) {
    const struct {
        S state;
        bool work;
    } cases[] = {{S::Unused, false},  {S::Waiting, true},     {S::Filing, true},       {S::Done, false},
                 {S::Printing, true}, {S::OutOfLabels, true}, {S::WrongLabel, true},   {S::PrinterError, true},
                 {S::Cancelled, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.state));
        Fixture f;
        f.In(c.state);
        EXPECT_EQ(f.list.HasWork(), c.work);
    }
    // The one copy of a job at the I/O thread, its printer being checked:
    // nothing is left to hand over, and it is still work.
    {
        Fixture f;
        const int a = f.Waiting(1);
        ASSERT_TRUE(f.list.TakeCopy(f.spooler, a));
        EXPECT_EQ(f.list.FindNext(f.spooler), 0);
        EXPECT_TRUE(f.list.HasWork());
        // Cancelled meanwhile: the copy is given up, and then nothing is left.
        ASSERT_TRUE(f.list.Cancel(a));
        EXPECT_TRUE(f.list.HasWork());
        f.list.CopyDropped(f.spooler, a);
        EXPECT_FALSE(f.list.HasWork());
    }
    // A job that could not be read back waits for nothing.
    {
        Fixture f;
        const int a = f.Waiting(1);
        ASSERT_TRUE(f.list.SetState(f.spooler, a, S::PrinterError));
        EXPECT_FALSE(f.list.HasWork());
    }
    // A reset after an error (the spooler replaced, then what is unfinished
    // dropped) leaves nothing in hand.
    {
        Fixture f;
        f.Printing(2);
        f.list.NewSpooler();
        f.list.DropUnfinished();
        EXPECT_FALSE(f.list.HasWork());
    }
}

// What the session's end keeps: every job with copies not printed, in
// printing order, with the copies it still needs.
TEST(PmEntryList, UnfinishedJobsAndTheCopiesTheyNeed) {
    Fixture f;
    const int done = f.Done();
    const int printing = f.Printing(3);
    ASSERT_FALSE(f.list.CopyPrinted(f.spooler, printing));  // one of three printed
    const int waiting = f.Waiting(2);
    f.Filing();
    const int cancelled = f.Waiting(4);
    ASSERT_TRUE(f.list.Cancel(cancelled));
    std::vector<std::pair<int, int>> got;
    for (const EntryList::Unfinished& u : f.list.UnfinishedJobs()) got.push_back({u.index, u.copies});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{printing, 2}, {waiting, 2}}));
    EXPECT_EQ(f.list.State(done), S::Done);
    // A copy the spooler finishes while it is being stopped still counts:
    // the list kept once it stopped names one copy fewer.
    ASSERT_FALSE(f.list.CopyPrinted(f.spooler, printing));
    const uint32_t stopped = f.spooler;
    f.list.NewSpooler();
    got.clear();
    for (const EntryList::Unfinished& u : f.list.UnfinishedJobs()) got.push_back({u.index, u.copies});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{printing, 1}, {waiting, 2}}));
    // After that nothing the stopped spooler reports changes the list.
    EXPECT_FALSE(f.list.CopyPrinted(stopped, printing));
    EXPECT_EQ(f.list.Get(printing).copiesPrinted, 2);
}
