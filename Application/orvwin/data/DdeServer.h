// The designer's DDE server "Kalto_ORV_Server", topic "Label": one
// conversation at a time (a client connecting meanwhile is refused as busy
// at each command); pokes and advise loops are refused by DDEML. Each
// command runs to its end before its answer, the user's side kept out
// meanwhile; what the conversation sends meanwhile waits and runs after it,
// in order. "ImportCSVData" and "SetData" answer once their data is taken:
// the grid runs after the answer, and what the same conversation sends later
// waits until that import has ended. While the designer is busy
// (DataDesigner::Busy, or such an import), a command that would change the
// label, the library or the printer is refused at once as busy (DDE_FBUSY);
// "line" and "Close" still run.
#pragma once
#include <windows.h>
#include <ddeml.h>
#include <memory>
#include <string>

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
    // Whether an import a client asked for waits for the designer or runs.
    bool Importing() const { return import_ != nullptr; }
    // Whether what a conversation sent meanwhile waits in DDEML's queue for
    // the designer to be free (its commands, its end).
    bool Holding() const { return held_ != nullptr; }

private:
    // An import taken from a conversation, run after its answer. It keeps
    // the conversation, which may end meanwhile.
    struct Import {
        std::shared_ptr<DdeConversation> conversation;
        HCONV conv;
        HWND partner;
        std::wstring command;
        bool running = false;
    };

    static HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV conv, HSZ topic, HSZ service, HDDEDATA data,
                                      ULONG_PTR, ULONG_PTR);
    HDDEDATA Transaction(UINT type, HCONV conv, HDDEDATA data);
    HDDEDATA Execute(HCONV conv, HDDEDATA data);
    bool Busy() const;
    void Detach();
    // What waits (the import, the transactions held) goes on from the
    // message loop after ms.
    void Resume(UINT ms);
    static void CALLBACK OnResume(HWND, UINT, UINT_PTR timer, DWORD);
    void RunImport();
    void ReleaseHeld();

    // DDEML's callback carries no context: the one running server.
    static DdeServer* running_;
    DataDesigner& designer_;
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    HCONV conv_ = nullptr;
    HWND partner_ = nullptr;  // the client's conversation window
    // Shared with a command that runs and with the import: a conversation
    // that ends meanwhile lives until they are done with it.
    std::shared_ptr<DdeConversation> conversation_;
    std::unique_ptr<Import> import_;
    int executing_ = 0;     // a command runs (it may pump messages)
    HCONV held_ = nullptr;  // a conversation whose transactions DDEML holds
    UINT_PTR timer_ = 0;
};
