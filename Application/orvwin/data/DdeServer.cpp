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
    explicit ClientWaker(HCONV conv) {
        CONVINFO info = {};
        info.cb = sizeof info;
        if (!DdeQueryConvInfo(conv, QID_SYNC, &info) || !info.hwndPartner) return;
        const HWND client = info.hwndPartner;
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
    DdeUninitialize(instance_);
    service_ = topic_ = nullptr;
    instance_ = 0;
    conv_ = nullptr;
    conversation_.reset();
    if (running_ == this) running_ = nullptr;
}

HDDEDATA CALLBACK DdeServer::Callback(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    return running_ ? running_->Transaction(type, conv, data) : nullptr;
}

// The transactions that waited run one after the other. One that arrives
// while they run blocks the conversation again: the queue is let go until
// a pass ran none.
void DdeServer::ReleaseWaiting(HCONV conv) {
    releasing_ = true;
    for (;;) {
        const unsigned before = executed_;
        if (!DdeEnableCallback(instance_, conv, EC_ENABLEALL) || executed_ == before) break;
    }
    releasing_ = false;
}

HDDEDATA DdeServer::Transaction(UINT type, HCONV conv, HDDEDATA data) {
    ShellServices& shell = designer_.Shell();
    switch (type) {
        case XTYP_CONNECT:
            if (conversation_) return nullptr;  // one conversation at a time
            ShellLogf(&shell, ShellLog::Debug, L"DDE connecting...");
            conversation_ = std::make_unique<DdeConversation>(designer_);
            conversation_->Begin();
            ShellLogf(&shell, ShellLog::Debug, L"DDE connected\n");
            return reinterpret_cast<HDDEDATA>(TRUE);
        case XTYP_CONNECT_CONFIRM:
            if (conversation_ && !conv_) conv_ = conv;
            return nullptr;
        case XTYP_EXECUTE: {
            if (!conversation_ || ended_ || (conv_ && conv != conv_))
                return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
            // A command sent while another runs waits in DDEML's queue, with
            // all the conversation sends after it; they run when the running
            // one is over, in order.
            if (executing_) {
                DdeEnableCallback(instance_, conv, EC_DISABLE);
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
            // A command may pump messages (the grid, printing, a message
            // box); a client that gives up meanwhile ends the conversation,
            // which lives on until the command is over.
            ++executing_;
            ++executed_;
            BOOL processed;
            {
                ClientWaker waker(conv);
                processed = conversation_->Execute(text.c_str());
            }
            if (--executing_ == 0 && ended_) {
                conversation_.reset();
                ended_ = false;
            }
            if (executing_ == 0 && !releasing_) ReleaseWaiting(conv);
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(processed ? DDE_FACK : DDE_FNOTPROCESSED));
        }
        case XTYP_DISCONNECT:
            if (conversation_ && (!conv_ || conv == conv_)) {
                ShellLogf(&shell, ShellLog::Debug, L"DDE disconnecting...");
                if (executing_)
                    ended_ = true;
                else
                    conversation_.reset();
                conv_ = nullptr;
                ShellLogf(&shell, ShellLog::Debug, L"DDE disconnected\n");
            }
            return nullptr;
        case XTYP_REGISTER: return reinterpret_cast<HDDEDATA>(TRUE);
        default: return nullptr;
    }
}
