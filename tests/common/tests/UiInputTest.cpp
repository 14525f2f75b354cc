// The test kit's real input against a field that takes its keys the way a
// loaded machine gives them: late and slowly, or with one lost.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "TestText.h"
#include "UiInput.h"

namespace {

// How the field's program takes typed characters.
struct Taking {
    DWORD pause;  // a busy program: each character handled this late
    int loseAt;   // a busy display: the character typed at this count is lost once (-1: none)
    std::atomic<int> typed{0};
};

Taking* g_taking = nullptr;
WNDPROC g_editProc = nullptr;

LRESULT CALLBACK TakingEdit(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CHAR && g_taking) {
        if (g_taking->typed++ == g_taking->loseAt) return 0;
        Sleep(g_taking->pause);
    }
    return CallWindowProcW(g_editProc, w, msg, wp, lp);
}

// A window with one edit field, on a thread of its own as in another
// program; the field holds start.
class Field {
public:
    Field(Taking& taking, const wchar_t* start) {
        g_taking = &taking;
        thread_ = std::thread([this, start] {
            HWND top = CreateWindowExW(0, L"STATIC", L"ui input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 120,
                                       nullptr, nullptr, nullptr, nullptr);
            HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", start, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10,
                                        20, 460, 28, top, nullptr, nullptr, nullptr);
            g_editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TakingEdit)));
            top_ = top;
            edit_ = edit;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            DestroyWindow(top);
        });
        ui::WaitFor([this] { return edit_.load() != nullptr; }, 10000);
    }
    ~Field() {
        if (top_) PostThreadMessageW(GetWindowThreadProcessId(top_, nullptr), WM_QUIT, 0, 0);
        thread_.join();
        g_taking = nullptr;
    }
    HWND Top() const { return top_; }
    HWND Edit() const { return edit_; }

private:
    std::atomic<HWND> top_{nullptr}, edit_{nullptr};
    std::thread thread_;
};

// Typed once, as a user types, by each of the kit's roads (over the field's
// text, or at its end and waited for): a program slower than the typing is
// waited for and shows the text; a key the display lost is not typed again,
// the field shows the text without it and the kit says the text was not
// typed.
TEST(UiInput, TypingIsOnceAndTellsALostKey) {
    const std::wstring text = L"Z:\\work\\export-wizard-4711\\labels from the wizard.csv";
    const struct {
        const char* name;
        DWORD pause;
        int loseAt;
        bool typed;
    } cases[] = {{"a program that takes each key late", 80, -1, true}, {"a key lost on the way", 0, 7, false}};
    const struct {
        const char* name;
        const wchar_t* start;
        bool (*type)(HWND edit, const std::wstring& text);
    } roads[] = {{"typed over", L"proposed.csv", [](HWND edit, const std::wstring& t) { return ui::TypeOver(edit, t); }},
                 {"clicked into, typed and waited for", L"", [](HWND edit, const std::wstring& t) {
                      return ui::ClickAndWait(edit, [edit] { return ui::HasFocus(edit); }) &&
                             ui::TypeAndWait(edit, t, [edit] { return ui::ControlText(edit); });
                  }}};
    for (const auto& road : roads)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ": " + c.name);
            Taking taking;
            taking.pause = c.pause;
            taking.loseAt = c.loseAt;
            Field field(taking, road.start);
            ASSERT_NE(nullptr, field.Edit());
            ASSERT_TRUE(ui::Foreground(field.Top(), 10000));
            EXPECT_EQ(c.typed, road.type(field.Edit(), text)) << orvtest::Narrow(ui::ControlText(field.Edit()));
            const std::wstring shown = c.typed ? text : text.substr(0, c.loseAt) + text.substr(c.loseAt + 1);
            // Nothing typed late, nothing typed again.
            EXPECT_TRUE(ui::Holds([&] { return ui::ControlText(field.Edit()) == shown; }, 1000))
                << orvtest::Narrow(ui::ControlText(field.Edit()));
            EXPECT_EQ(static_cast<int>(text.size()), taking.typed.load()) << "keys the field got";
        }
}

// A key whose effect never shows is pressed once: the kit says so and does
// not press it again.
TEST(UiInput, AKeyLostIsPressedOnce) {
    Taking taking;
    taking.pause = 0;
    taking.loseAt = 0;
    Field field(taking, L"");
    ASSERT_NE(nullptr, field.Edit());
    HWND edit = field.Edit();
    ASSERT_TRUE(ui::ClickAndWait(edit, [edit] { return ui::HasFocus(edit); }));
    EXPECT_FALSE(ui::KeyAndWait(edit, 'K', {}, [edit] { return ui::ControlText(edit) == L"k"; }, 3000));
    EXPECT_TRUE(ui::Holds([&] { return ui::ControlText(edit).empty(); }, 1000)) << orvtest::Narrow(ui::ControlText(edit));
    EXPECT_EQ(1, taking.typed.load()) << "keys the field got";
}

}  // namespace
