#include "DdeServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

DdeServer* DdeServer::running_ = nullptr;

namespace {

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
    waiting_ = nullptr;
    DdeUninitialize(instance_);
    service_ = topic_ = nullptr;
    instance_ = 0;
    conv_ = nullptr;
    partner_ = nullptr;
    conversation_.reset();
    if (running_ == this) running_ = nullptr;
}

HDDEDATA CALLBACK DdeServer::Callback(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    return running_ ? running_->Transaction(type, conv, data) : nullptr;
}

// What the conversation sent while a command ran waits in DDEML's queue. It
// runs once that command's answer is out: letting it go from inside the
// callback would answer it first, or end the conversation under the
// transaction still in hand. A conversation DDEML no longer holds (its
// client gave up and is gone) has ended.
void CALLBACK DdeServer::ReleaseLater(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    DdeServer* self = running_;
    if (!self || !self->waiting_) return;
    const HCONV conv = self->waiting_;
    self->waiting_ = nullptr;
    self->timer_ = 0;
    // A command's own message loop met the timer: its end comes back here.
    if (self->executing_) return;
    if (conv != self->conv_) return;
    if (!DdeEnableCallback(self->instance_, conv, EC_ENABLEALL) && conv == self->conv_) {
        ShellLogf(&self->designer_.Shell(), ShellLog::Debug, L"DDE client gone\n");
        self->conversation_.reset();
        self->conv_ = nullptr;
        self->partner_ = nullptr;
    }
}

HDDEDATA DdeServer::Transaction(UINT type, HCONV conv, HDDEDATA data) {
    ShellServices& shell = designer_.Shell();
    switch (type) {
        case XTYP_CONNECT:
            // A client that ended without leaving the conversation (its
            // process died) holds it no longer.
            if (conversation_ && partner_ && !IsWindow(partner_)) {
                ShellLogf(&shell, ShellLog::Debug, L"DDE client gone\n");
                conversation_.reset();
                conv_ = nullptr;
                partner_ = nullptr;
            }
            if (conversation_) return nullptr;  // one conversation at a time
            ShellLogf(&shell, ShellLog::Debug, L"DDE connecting...");
            conversation_ = std::make_unique<DdeConversation>(designer_);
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
        case XTYP_EXECUTE: {
            if (!conversation_ || (conv_ && conv != conv_)) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
            DWORD size = 0;
            BYTE* bytes = DdeAccessData(data, &size);
            if (!bytes) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
            ShellLogf(&shell, ShellLog::Debug, L"DDE command received: dwDataSize = %d\n", static_cast<int>(size));
            // The block need not end in a NUL: take what it holds up to one.
            std::wstring text(reinterpret_cast<const wchar_t*>(bytes), size / sizeof(wchar_t));
            DdeUnaccessData(data);
            text.resize(wcsnlen(text.c_str(), text.size()));
            // A command may pump messages (the grid, printing, a message
            // box): whatever the conversation sends meanwhile, its next
            // commands and its end, waits until the command is over.
            DdeEnableCallback(instance_, conv, EC_DISABLE);
            BOOL processed;
            {
                ClientWaker waker(partner_);
                ++executing_;
                processed = conversation_->Execute(text.c_str());
                --executing_;
            }
            if (!DdeEnableCallback(instance_, conv, EC_QUERYWAITING)) {
                DdeEnableCallback(instance_, conv, EC_ENABLEALL);
            } else if (!timer_) {
                waiting_ = conv;
                timer_ = SetTimer(nullptr, 0, 0, ReleaseLater);
            }
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(processed ? DDE_FACK : DDE_FNOTPROCESSED));
        }
        case XTYP_DISCONNECT:
            if (conversation_ && (!conv_ || conv == conv_)) {
                ShellLogf(&shell, ShellLog::Debug, L"DDE disconnecting...");
                conversation_.reset();
                conv_ = nullptr;
                partner_ = nullptr;
                ShellLogf(&shell, ShellLog::Debug, L"DDE disconnected\n");
            }
            return nullptr;
        case XTYP_REGISTER: return reinterpret_cast<HDDEDATA>(TRUE);
        default: return nullptr;
    }
}
