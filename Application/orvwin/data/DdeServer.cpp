#include "DdeServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

DdeServer* DdeServer::running_ = nullptr;

namespace {

// How often what waits looks again while the designer is busy.
const UINT kWaitMs = 50;

// Under Wine a client waiting in a synchronous DDEML transaction takes no
// sent message until its answer or its time-out (the wait wakes for posted
// messages only), so a command that broadcasts one (the print's hand-over
// connects to the print manager) would stall until the client gave up.
// While a command runs, the client's conversation window is posted a WM_NULL
// now and then: the wait wakes, takes what was sent to it and passes over it.
class ClientWaker {
public:
    explicit ClientWaker(HWND client) {
        if (!client) return;
        thread_ = std::thread([this, client] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!cv_.wait_for(lock, std::chrono::milliseconds(kEveryMs), [this] { return stop_; }))
                if (!PostMessageW(client, WM_NULL, 0, 0)) break;
        });
    }
    ~ClientWaker() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    ClientWaker(const ClientWaker&) = delete;
    ClientWaker& operator=(const ClientWaker&) = delete;

private:
    static const int kEveryMs = 25;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
};

}  // namespace

BOOL DdeServer::Start() {
    if (instance_ || running_) return FALSE;
    DWORD instance = 0;
    if (DdeInitializeW(&instance, Callback, CBF_FAIL_ADVISES | CBF_FAIL_POKES, 0) != DMLERR_NO_ERROR) return FALSE;
    instance_ = instance;
    running_ = this;
    service_ = DdeCreateStringHandleW(instance_, DDE_SERVICE_NAME, CP_WINUNICODE);
    topic_ = DdeCreateStringHandleW(instance_, DDE_TOPIC_NAME, CP_WINUNICODE);
    if (!service_ || !topic_ || !DdeNameService(instance_, service_, nullptr, DNS_REGISTER)) {
        Stop();
        return FALSE;
    }
    return TRUE;
}

void DdeServer::Stop() {
    if (!instance_) return;
    if (service_) DdeNameService(instance_, service_, nullptr, DNS_UNREGISTER);
    if (service_) DdeFreeStringHandle(instance_, service_);
    if (topic_) DdeFreeStringHandle(instance_, topic_);
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
    held_ = nullptr;
    import_.reset();
    DdeUninitialize(instance_);
    service_ = topic_ = nullptr;
    instance_ = 0;
    Detach();
    if (running_ == this) running_ = nullptr;
}

// The handle of a conversation that ended may come back for the next one:
// what was kept by it (the import's owner, the held transactions) is let go.
void DdeServer::Detach() {
    if (import_ && import_->conv == conv_) import_->conv = nullptr;
    if (held_ == conv_) held_ = nullptr;
    conversation_.reset();
    conv_ = nullptr;
    partner_ = nullptr;
}

bool DdeServer::Busy() const { return executing_ > 0 || import_ || designer_.Busy(); }

HDDEDATA CALLBACK DdeServer::Callback(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    return running_ ? running_->Transaction(type, conv, data) : nullptr;
}

void DdeServer::Resume(UINT ms) {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = SetTimer(nullptr, 0, ms, OnResume);
}

// What waits goes on from a message loop, never from inside the callback:
// there it would be answered first, or end the conversation under the
// transaction still in hand. A command's own message loop may meet the
// timer too; what runs then waits for that command's end.
void CALLBACK DdeServer::OnResume(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    DdeServer* self = running_;
    if (!self || timer != self->timer_) return;
    self->timer_ = 0;
    if (self->import_)
        self->RunImport();
    else
        self->ReleaseHeld();
}

// The import a client asked for, once the designer is free: modal for the
// designer until the grid and what the user chose there are done.
void DdeServer::RunImport() {
    if (import_->running) return;  // its end resumes what waits
    if (executing_ || designer_.Busy()) {
        Resume(kWaitMs);
        return;
    }
    import_->running = true;
    std::shared_ptr<DdeConversation> conversation = import_->conversation;
    const std::wstring command = import_->command;
    ShellLogf(&designer_.Shell(), ShellLog::Debug, L"DDE import runs\n");
    {
        ClientWaker waker(import_->partner);
        designer_.BeginModal();
        ++executing_;
        conversation->Execute(command.c_str());
        --executing_;
        designer_.EndModal();
    }
    import_.reset();
    if (held_) Resume(0);
}

// What a conversation sent while a command or its import ran waits in
// DDEML's queue: it runs once the designer is free, one transaction at a
// time, as each may itself run long or take an import. A conversation DDEML
// no longer holds (its client gave up and is gone) has ended.
void DdeServer::ReleaseHeld() {
    if (!held_ || executing_ || import_) return;  // their end resumes
    if (designer_.Busy()) {
        Resume(kWaitMs);
        return;
    }
    const HCONV conv = held_;
    if (DdeEnableCallback(instance_, conv, EC_QUERYWAITING)) {
        DdeEnableCallback(instance_, conv, EC_ENABLEONE);
        if (held_ == conv) Resume(0);
        return;
    }
    held_ = nullptr;
    if (!DdeEnableCallback(instance_, conv, EC_ENABLEALL) && conv == conv_) {
        ShellLogf(&designer_.Shell(), ShellLog::Debug, L"DDE client gone\n");
        Detach();
    }
}

HDDEDATA DdeServer::Execute(HCONV conv, HDDEDATA data) {
    ShellServices& shell = designer_.Shell();
    if (!conversation_) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
    // Another client holds the designer (its command may run, its import
    // wait): this one learns that it is busy, at once.
    if (conv_ && conv != conv_) {
        ShellLogf(&shell, ShellLog::Info, L"DDE command refused: the designer is busy with another client\n");
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FBUSY));
    }
    // What a conversation sends after its import runs after that import,
    // in order: DDEML holds it until then.
    if (import_ && import_->conv == conv) {
        ShellLogf(&shell, ShellLog::Debug, L"DDE command waits for the import\n");
        DdeEnableCallback(instance_, conv, EC_DISABLE);
        held_ = conv;
        return CBR_BLOCK;
    }
    DWORD size = 0;
    BYTE* bytes = DdeAccessData(data, &size);
    if (!bytes) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
    ShellLogf(&shell, ShellLog::Debug, L"DDE command received: dwDataSize = %d\n", static_cast<int>(size));
    // The block need not end in a NUL: take what it holds up to one.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes), size / sizeof(wchar_t));
    DdeUnaccessData(data);
    text.resize(wcsnlen(text.c_str(), text.size()));

    const wchar_t* argument = nullptr;
    const int index = dde::ParseCommand(text.c_str(), &argument);
    if (Busy() && !dde::RunsWhileBusy(index)) {
        ShellLogf(&shell, ShellLog::Info, L"DDE command refused: the designer is busy\n");
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FBUSY));
    }
    if (dde::IsImport(index)) {
        // The grid is the user's and may stay open for minutes: the client
        // has its answer first.
        import_.reset(new Import{conversation_, conv, partner_, text});
        ShellLogf(&shell, ShellLog::Debug, L"DDE import taken: dwDataSize = %d\n", static_cast<int>(size));
        Resume(0);
        return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
    }

    // A command may pump messages (printing, a message box): whatever the
    // conversation sends meanwhile, its next commands and its end, waits
    // until the command is over. The conversation lives until then, also
    // when another client takes the server's place meanwhile.
    // A command that changes something keeps the user's side out while it
    // runs, as a command of the designer's own does.
    std::shared_ptr<DdeConversation> conversation = conversation_;
    DdeEnableCallback(instance_, conv, EC_DISABLE);
    const bool modal = !dde::RunsWhileBusy(index);
    BOOL processed;
    {
        ClientWaker waker(partner_);
        if (modal) designer_.BeginCommand();
        ++executing_;
        processed = conversation->Execute(text.c_str());
        --executing_;
        if (modal) designer_.EndCommand();
    }
    if (!DdeEnableCallback(instance_, conv, EC_QUERYWAITING)) {
        DdeEnableCallback(instance_, conv, EC_ENABLEALL);
    } else {
        held_ = conv;
        Resume(0);
    }
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(processed ? DDE_FACK : DDE_FNOTPROCESSED));
}

HDDEDATA DdeServer::Transaction(UINT type, HCONV conv, HDDEDATA data) {
    ShellServices& shell = designer_.Shell();
    switch (type) {
        case XTYP_CONNECT:
            // A client that ended without leaving the conversation (its
            // process died) holds it no longer.
            if (conversation_ && partner_ && !IsWindow(partner_)) {
                ShellLogf(&shell, ShellLog::Debug, L"DDE client gone\n");
                Detach();
            }
            // One conversation at a time: another client is taken in to
            // learn that the designer is busy, rather than left unanswered.
            if (conversation_) return reinterpret_cast<HDDEDATA>(TRUE);
            ShellLogf(&shell, ShellLog::Debug, L"DDE connecting...");
            conversation_ = std::make_shared<DdeConversation>(designer_);
            conversation_->Begin();
            ShellLogf(&shell, ShellLog::Debug, L"DDE connected\n");
            return reinterpret_cast<HDDEDATA>(TRUE);
        case XTYP_CONNECT_CONFIRM:
            if (conversation_ && !conv_) {
                conv_ = conv;
                CONVINFO info = {};
                info.cb = sizeof info;
                partner_ = DdeQueryConvInfo(conv, QID_SYNC, &info) ? info.hwndPartner : nullptr;
            }
            return nullptr;
        case XTYP_EXECUTE: return Execute(conv, data);
        case XTYP_DISCONNECT:
            if (held_ == conv) held_ = nullptr;
            if (import_ && import_->conv == conv) import_->conv = nullptr;
            if (conversation_ && (!conv_ || conv == conv_)) {
                ShellLogf(&shell, ShellLog::Debug, L"DDE disconnecting...");
                Detach();
                ShellLogf(&shell, ShellLog::Debug, L"DDE disconnected\n");
            }
            return nullptr;
        case XTYP_REGISTER: return reinterpret_cast<HDDEDATA>(TRUE);
        default: return nullptr;
    }
}
