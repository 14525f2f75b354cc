// The designer's DDE server "Kalto_ORV_Server", topic "Label": one
// conversation at a time; pokes and advise loops are refused by DDEML. Each
// command runs to its end before its answer; the conversation's next
// transactions wait for it.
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
    void ReleaseWaiting(HCONV conv);

    // DDEML's callback carries no context: the one running server.
    static DdeServer* running_;
    DataDesigner& designer_;
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    HCONV conv_ = nullptr;
    std::unique_ptr<DdeConversation> conversation_;
    int executing_ = 0;   // commands running (they may pump messages)
    bool ended_ = false;  // the client left while a command ran
    unsigned executed_ = 0;   // commands begun, to tell when the queue ran dry
    bool releasing_ = false;  // the waiting transactions are being let go
};
