// Test helper: records every OrvUtil message box and answers it, so that no
// test waits for a click. One line sets it up for the scope:
//     OrvBoxRecorder boxes;            // answers IDOK (IDYES for MB_YESNO)
//     OrvBoxRecorder boxes(IDNO);      // answers IDNO to every box
// then boxes.size(), boxes[0].id, boxes[0].text, boxes[0].style, boxes[0].owner.
#pragma once
#include "orvutil.h"
#include <string>
#include <vector>

class OrvBoxRecorder {
public:
    struct Box {
        int id;  // string id; 0 when shown by text
        std::wstring text;
        std::wstring caption;
        UINT style;
        HWND owner;
    };

    // The other hooks set before stay; all are put back at the end.
    explicit OrvBoxRecorder(int answer = 0) : answer_(answer) {
        OrvGetTestHooks(&previous_);
        ORV_TEST_HOOKS hooks = previous_;
        hooks.messageBox = &OrvBoxRecorder::Hook;
        hooks.messageBoxUser = this;
        OrvSetTestHooks(&hooks, nullptr);
    }
    ~OrvBoxRecorder() { OrvSetTestHooks(&previous_, nullptr); }
    OrvBoxRecorder(const OrvBoxRecorder&) = delete;
    OrvBoxRecorder& operator=(const OrvBoxRecorder&) = delete;

    size_t size() const { return boxes_.size(); }
    bool empty() const { return boxes_.empty(); }
    const Box& operator[](size_t i) const { return boxes_[i]; }
    const Box& back() const { return boxes_.back(); }
    void clear() { boxes_.clear(); }
    void SetAnswer(int answer) { answer_ = answer; }

private:
    static int CALLBACK Hook(const ORV_MSGBOX_RECORD* box, void* user) {
        OrvBoxRecorder* self = static_cast<OrvBoxRecorder*>(user);
        self->boxes_.push_back(Box{box->nStringId, box->pszText ? box->pszText : L"",
                                   box->pszCaption ? box->pszCaption : L"", box->uType, box->hOwner});
        if (self->answer_) return self->answer_;
        switch (box->uType & MB_TYPEMASK) {
            case MB_YESNO:
            case MB_YESNOCANCEL: return IDYES;
            case MB_RETRYCANCEL: return IDRETRY;
            case MB_ABORTRETRYIGNORE: return IDIGNORE;
            default: return IDOK;
        }
    }
    std::vector<Box> boxes_;
    int answer_;
    ORV_TEST_HOOKS previous_ = {};
};
