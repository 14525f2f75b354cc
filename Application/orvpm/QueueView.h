// The windows of one print queue: its list view (one row per entry, the
// entry index as item data) and its modeless error box.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <vector>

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
    void AddRow(const QueueRow& row, bool scroll = true);
    void AddRows(const std::vector<QueueRow>& rows);
    void UpdateRow(int index, const QueueEntry& entry);
    void DeleteRow(int index);
    void DeleteAllRows();
    int SelectedEntry() const;
    HWND List() const { return list_.get(); }

    // The error box, made anew at each start of a spooler; its buttons post
    // WM_QUEUE_RESET with `owner` to the parent, unless it shows a notice.
    // caption: the queue's name.
    void CreateErrorBox(HWND parent, LPARAM owner, const wchar_t* caption);
    // Any thread: sets the text and shows or hides the box. notice: the text
    // only tells (its OK hides the box and resets nothing).
    void SetErrorBoxText(const wchar_t* text, bool show, bool notice = false);
    HWND ErrorBox() const { return boxHandle_.load(); }
    // Destroys both windows (the thread that made them).
    void Destroy();

private:
    // Whether an entry index has a row: a new entry's row is added without
    // looking through the rows (a search a job would cost in proportion to
    // the jobs the list shows).
    bool HasRow(int index) const { return index >= 0 && static_cast<size_t>(index) < rows_.size() && rows_[index]; }
    void MarkRow(int index, bool has);

    UniqueWindow list_;
    std::vector<bool> rows_;
    UniqueWindow box_;
    std::atomic<HWND> boxHandle_{nullptr};
};
