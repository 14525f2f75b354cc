// The designer's DDE server "Kalto_ORV_Server", topic "Label": one
// conversation at a time; pokes and advise loops are refused by DDEML. Each
// command runs to its end before its answer; what the conversation sends
// meanwhile waits and runs after it, in order.
#pragma once
#include <windows.h>
#include <ddeml.h>
#include <memory>

#include "DdeCommand.h"

#define DDE_SERVICE_NAME L"Kalto_ORV_Server"
#define DDE_TOPIC_NAME L"Label"

class DdeServer {
public:
    explicit DdeServer(DataDesigner& designer) : designer_(designer) {}
    ~DdeServer() { Stop(); }
    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;

    // FALSE when DDEML does not start or another server runs in this process.
    BOOL Start();
    void Stop();
    bool Running() const { return instance_ != 0; }
    DdeConversation* Conversation() { return conversation_.get(); }

private:
    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ topic, HSZ service, HDDEDATA data,
                                      ULONG_PTR, ULONG_PTR);
    HDDEDATA Transaction(UINT type, HCONV conv, HDDEDATA data);
    static void CALLBACK ReleaseLater(HWND, UINT, UINT_PTR timer, DWORD);

    // DDEML's callback carries no context: the one running server.
    static DdeServer* running_;
    DataDesigner& designer_;
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    HCONV conv_ = nullptr;
    HWND partner_ = nullptr;  // the client's conversation window
    std::unique_ptr<DdeConversation> conversation_;
    int executing_ = 0;        // a command runs (it may pump messages)
    HCONV waiting_ = nullptr;  // a conversation whose transactions wait
    UINT_PTR timer_ = 0;       // lets them go once the answer is out
};
