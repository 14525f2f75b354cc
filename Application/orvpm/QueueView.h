// The windows of one print queue: its list view (one row per entry, the
// entry index as item data) and its modeless error box.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <atomic>

#include "OrvHandle.h"
#include "QueueEntries.h"

using UniqueWindow = orv::UniqueHandle<orv::CloseWith<HWND, DestroyWindow>>;

// WM_QUEUE_ADDROW's wParam.
struct QueueRow {
    int index, jobNumber, copies;
    const wchar_t* name;
};

// The text of an entry state (string 8020 and on); empty for Unused.
const wchar_t* EntryStateText(EntryState state);

class QueueView {
public:
    // The list filling the parent's client area.
    bool CreateList(HWND parent, HIMAGELIST images);
    void Show(bool show);
    void Resize(HWND parent);
    void AddRow(const QueueRow& row);
    void UpdateRow(int index, const QueueEntry& entry);
    void DeleteRow(int index);
    void DeleteAllRows();
    int SelectedEntry() const;
    HWND List() const { return list_.get(); }

    // The error box, made anew at each start of a spooler; its buttons post
    // WM_QUEUE_RESET with `owner` to the parent. caption: the queue's name.
    void CreateErrorBox(HWND parent, LPARAM owner, const wchar_t* caption);
    // Any thread: sets the text and shows or hides the box.
    void SetErrorBoxText(const wchar_t* text, bool show);
    HWND ErrorBox() const { return boxHandle_.load(); }
    // Destroys both windows (the thread that made them).
    void Destroy();

private:
    UniqueWindow list_;
    UniqueWindow box_;
    std::atomic<HWND> boxHandle_{nullptr};
};
