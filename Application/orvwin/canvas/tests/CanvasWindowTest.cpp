// The edit window on the test display worked with real mouse and keyboard
// input: tracking, moving and resizing a frame by every handle, inserting
// with the rubber band, a drag or band cut short by another window taking the
// mouse, deselecting on the border, the Delete key and the context commands; the stored rectangles are those of the arithmetic's
// table. The canvas with a tracked frame is saved for the image check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CanvasRig.h"
#include "EditWnd.h"
#include "OrvTest.h"
#include "TrackCases.h"
#include "TrackRect.h"
#include "UiInput.h"

namespace {

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::vector<int> g_checkedButtons;
void RecordToolButton(int command, bool down) {
    if (down) g_checkedButtons.push_back(command);
}
std::vector<int> g_icons;
void RecordIcon(int kind) { g_icons.push_back(kind); }

class CanvasWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rig_ = new CanvasRig();
        rig_->OnUi([] { rig_->TheCanvas()->SetBars(CanvasBars{RecordToolButton, RecordIcon}); });
    }
    static void TearDownTestSuite() {
        delete rig_;
        rig_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(rig_->Ready()) << "the canvas or its 400 x 800 label did not come up";
        rig_->ClearLabel();
        rig_->Shell().messages.clear();
        SetForegroundWindow(rig_->Main());
        // A press right after a click would make a double click (the edit dialog).
        Sleep(GetDoubleClickTime() + 100);
    }

    // Clicks a point of the label and lets the double-click time pass.
    void ClickDots(POINT dots) {
        rig_->Click(rig_->ScreenOf(dots));
        Sleep(GetDoubleClickTime() + 100);
    }

    LabelObject* At(int slot) {
        LabelObject* object = nullptr;
        rig_->OnUi([&] { object = rig_->Doc()->At(slot); });
        return object;
    }
    int Tracked() {
        int slot = -2;
        rig_->OnUi([&] { slot = rig_->TheCanvas()->Tracking().Slot(); });
        return slot;
    }
    int Objects() {
        int n = 0;
        rig_->OnUi([&] { n = rig_->Doc()->ObjectCount(); });
        return n;
    }

    static CanvasRig* rig_;
};
CanvasRig* CanvasWindow::rig_ = nullptr;

TEST_F(CanvasWindow, AClickTracksAFrameAndEveryHandleDragStoresTheTableRectangle) {
    for (const TrackCase& c : kTrackCases) {
        SCOPED_TRACE(c.what);
        rig_->ClearLabel();
        const int slot = rig_->AddFrame(kStart);
        ASSERT_EQ(0, slot);
        ClickDots(Centre(kStart));
        ASSERT_EQ(slot, Tracked());
        RECT before = {};
        rig_->OnUi([&] {
            before = rig_->TheCanvas()->Tracking().Rect();
            rig_->Doc()->ClearLabelModified();
        });
        ASSERT_EQ(Text(kStart), Text(before));

        rig_->Drag(rig_->ScreenOf(c.grab), rig_->ScreenOf(c.drop));
        RECT tracking = {}, stored = {}, device = {};
        bool modified = false, dragging = true;
        rig_->OnUi([&] {
            tracking = rig_->TheCanvas()->Tracking().Rect();
            LabelObject* frame = rig_->Doc()->At(slot);
            stored = frame->LabelRect();
            device = frame->device;
            modified = rig_->Doc()->Modified();
            dragging = GetCapture() != nullptr;
        });
        EXPECT_EQ(Text(c.dots), Text(tracking));
        EXPECT_EQ(Text(c.relative), Text(stored));
        EXPECT_EQ(Text(c.dots), Text(device));  // the units are exact on this label
        EXPECT_TRUE(modified);
        EXPECT_FALSE(dragging);
        EXPECT_EQ(slot, Tracked());
    }
}

TEST_F(CanvasWindow, TheInsertionToolMakesAFrameFromTheBandInSlotZero) {
    for (const BandCase& c : kBandCases) {
        SCOPED_TRACE(c.what);
        rig_->ClearLabel();
        // An object already there moves up: the new one goes to slot 0.
        ASSERT_EQ(0, rig_->AddFrame(RECT{300, 20, 380, 100}));
        g_checkedButtons.clear();
        rig_->OnUi([] { rig_->TheCanvas()->SetInsertTool(OBJ_FRAME); });
        rig_->Drag(rig_->ScreenOf(c.from), rig_->ScreenOf(c.to));
        int tool = -1;
        rig_->OnUi([&] { tool = rig_->TheCanvas()->InsertTool(); });
        EXPECT_EQ(0, tool);
        EXPECT_EQ(std::vector<int>{ID_TOOL_POINTER}, g_checkedButtons);
        if (!c.made) {
            EXPECT_EQ(1, Objects());
            continue;
        }
        ASSERT_EQ(2, Objects());
        LabelObject* made = At(0);
        EXPECT_EQ(OBJ_FRAME, made->Kind());
        EXPECT_EQ(Text(c.relative), Text(made->LabelRect()));
        EXPECT_EQ(Text(RECT{75000, 2500, 95000, 12500}), Text(At(1)->LabelRect()));
    }
}

// Another window takes the mouse while the button is down (a message box,
// a switch to another program): the drag or the rubber band ends there, the
// frame stays where the object is, and the next press starts afresh.
TEST_F(CanvasWindow, LosingTheMouseMidDragEndsTheDragAndTheBand) {
    HWND thief = nullptr;
    auto stealMouse = [&] {
        // The press reached the canvas: it holds the mouse.
        ASSERT_TRUE(ui::WaitFor([&] {
            bool held = false;
            rig_->OnUi([&] { held = GetCapture() != nullptr; });
            return held;
        })) << "the press did not reach the canvas";
        rig_->OnUi([&] {
            thief = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"thief", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            SetCapture(thief);
        });
        rig_->Settle();
        PressButton(MOUSEEVENTF_LEFTUP);
        rig_->Settle();
        rig_->OnUi([&] {
            ReleaseCapture();
            DestroyWindow(thief);
        });
        rig_->Settle();
    };

    ASSERT_EQ(0, rig_->AddFrame(kStart));
    ClickDots(Centre(kStart));
    ASSERT_EQ(0, Tracked());
    const RECT stored = At(0)->LabelRect();
    rig_->MoveTo(rig_->ScreenOf(POINT{150, 250}));
    rig_->Settle();
    PressButton(MOUSEEVENTF_LEFTDOWN);
    rig_->Settle();
    rig_->MoveTo(rig_->ScreenOf(POINT{170, 230}));
    rig_->Settle();
    stealMouse();
    // The pointer moves on with no button down: nothing follows it.
    rig_->MoveTo(rig_->ScreenOf(POINT{190, 270}));
    rig_->Settle();
    RECT tracking = {};
    rig_->OnUi([&] { tracking = rig_->TheCanvas()->Tracking().Rect(); });
    EXPECT_EQ(Text(kStart), Text(tracking));
    EXPECT_EQ(Text(stored), Text(At(0)->LabelRect()));
    EXPECT_EQ(0, Tracked());
    // A new drag moves the frame as ever.
    Sleep(GetDoubleClickTime() + 100);
    rig_->Drag(rig_->ScreenOf(kTrackCases[0].grab), rig_->ScreenOf(kTrackCases[0].drop));
    rig_->OnUi([&] { tracking = rig_->TheCanvas()->Tracking().Rect(); });
    EXPECT_EQ(Text(kTrackCases[0].dots), Text(tracking));
    EXPECT_EQ(Text(kTrackCases[0].relative), Text(At(0)->LabelRect()));

    // The rubber band: the tool stays armed and the next band is the one made.
    rig_->ClearLabel();
    Sleep(GetDoubleClickTime() + 100);
    rig_->OnUi([] { rig_->TheCanvas()->SetInsertTool(OBJ_FRAME); });
    rig_->MoveTo(rig_->ScreenOf(POINT{40, 60}));
    rig_->Settle();
    PressButton(MOUSEEVENTF_LEFTDOWN);
    rig_->Settle();
    rig_->MoveTo(rig_->ScreenOf(POINT{120, 140}));
    rig_->Settle();
    stealMouse();
    int tool = 0;
    rig_->OnUi([&] { tool = rig_->TheCanvas()->InsertTool(); });
    EXPECT_EQ(OBJ_FRAME, tool);
    EXPECT_EQ(0, Objects());
    const BandCase& band = kBandCases[1];
    rig_->Drag(rig_->ScreenOf(band.from), rig_->ScreenOf(band.to));
    ASSERT_EQ(1, Objects());
    EXPECT_EQ(Text(band.relative), Text(At(0)->LabelRect()));
    rig_->OnUi([&] { tool = rig_->TheCanvas()->InsertTool(); });
    EXPECT_EQ(0, tool);
}

TEST_F(CanvasWindow, TheBorderEndsTrackingAndDeleteRemovesTheTrackedObjectOnce) {
    ASSERT_EQ(0, rig_->AddFrame(kStart));
    ClickDots(Centre(kStart));
    ASSERT_EQ(0, Tracked());
    // The hatched border outside the printable area: nothing is tracked.
    int hit = 0;
    rig_->OnUi([&] { hit = rig_->TheCanvas()->HitTestObject(-20, -20); });
    EXPECT_EQ(HIT_MARGIN, hit);
    ClickDots(POINT{-20, -20});
    EXPECT_EQ(-1, Tracked());
    // Empty printable area likewise.
    ClickDots(Centre(kStart));
    ASSERT_EQ(0, Tracked());
    ClickDots(POINT{300, 700});
    EXPECT_EQ(-1, Tracked());

    ClickDots(Centre(kStart));
    ASSERT_EQ(0, Tracked());
    rig_->Shell().answer = IDYES;
    rig_->Key(VK_DELETE);
    EXPECT_EQ(std::vector<int>{IDS_ASK_DELETE_ITEM}, rig_->Shell().MessageIds());
    EXPECT_EQ(0, Objects());
    EXPECT_EQ(-1, Tracked());
    LabelObject* left = reinterpret_cast<LabelObject*>(1);
    rig_->OnUi([&] { left = rig_->TheCanvas()->Tracking().Object(); });
    EXPECT_EQ(nullptr, left);
    // Nothing selected or tracked: the key, seen to arrive, does nothing.
    EXPECT_TRUE(rig_->Key(VK_DELETE)) << "the second Delete did not reach the canvas";
    EXPECT_EQ(1u, rig_->Shell().messages.size());
}

// A resize and then a move of the same tracked frame, without clicking again.
TEST_F(CanvasWindow, AResizeThenAMoveOfTheSameFrame) {
    ASSERT_EQ(0, rig_->AddFrame(kStart));
    ClickDots(Centre(kStart));
    ASSERT_EQ(0, Tracked());
    rig_->Drag(rig_->ScreenOf(POINT{196, 296}), rig_->ScreenOf(POINT{260, 400}));
    Sleep(GetDoubleClickTime() + 100);
    rig_->Drag(rig_->ScreenOf(POINT{150, 250}), rig_->ScreenOf(POINT{110, 300}));
    RECT stored = {};
    rig_->OnUi([&] { stored = rig_->Doc()->At(0)->LabelRect(); });
    EXPECT_EQ(Text(RECT{15000, 31250, 55000, 56250}), Text(stored));
}

// Where objects overlap the smallest is hit, so that one inside another can
// be picked whatever its slot.
TEST_F(CanvasWindow, OverlappingObjectsTheSmallestIsHit) {
    ASSERT_EQ(0, rig_->AddFrame(RECT{100, 100, 300, 300}));
    ASSERT_EQ(1, rig_->AddFrame(RECT{200, 200, 380, 380}));
    ASSERT_EQ(2, rig_->AddFrame(RECT{230, 230, 270, 270}));
    ClickDots(POINT{250, 250});
    EXPECT_EQ(2, Tracked());
    ClickDots(POINT{210, 210});
    EXPECT_EQ(1, Tracked());
    ClickDots(POINT{350, 350});
    EXPECT_EQ(1, Tracked());
}

TEST_F(CanvasWindow, ContextCommandsActOnTheObjectOfTheMenu) {
    ASSERT_EQ(0, rig_->AddFrame(RECT{100, 100, 200, 200}));
    ASSERT_EQ(1, rig_->AddFrame(RECT{250, 100, 350, 200}));
    LabelObject* first = At(0);
    rig_->OnUi([&] {
        rig_->TheCanvas()->SetContextMenuSlot(0);
        rig_->TheCanvas()->OnContextMenuCommand(rig_->Main(), ID_CONTEXT_MOVE_SIZE);
    });
    EXPECT_EQ(0, Tracked());
    rig_->OnUi([&] { rig_->TheCanvas()->OnContextMenuCommand(rig_->Main(), ID_CONTEXT_TO_FRONT); });
    EXPECT_EQ(-1, Tracked());
    EXPECT_EQ(first, At(1));
    int menuSlot = 0;
    rig_->OnUi([&] { menuSlot = rig_->TheCanvas()->ContextMenuSlot(); });
    EXPECT_EQ(-1, menuSlot);
}

// A second canvas in the same process, beside the first on the screen: each
// keeps its own label, tracking, insertion tool, menu slot and painting, and
// input in the one leaves the other as it was.
TEST_F(CanvasWindow, TwoCanvasesKeepTheirOwnState) {
    CanvasRig other(POINT{720, 0});
    ASSERT_TRUE(other.Ready());
    RECT mine = {}, theirs = {}, overlap = {};
    GetWindowRect(rig_->Edit(), &mine);
    GetWindowRect(other.Edit(), &theirs);
    ASSERT_FALSE(IntersectRect(&overlap, &mine, &theirs)) << "the two canvases overlap on the screen";
    auto tracked = [](CanvasRig& r) {
        int slot = -2;
        r.OnUi([&] { slot = r.TheCanvas()->Tracking().Slot(); });
        return slot;
    };
    auto clickOther = [&](POINT dots) {
        other.Click(other.ScreenOf(dots));
        Sleep(GetDoubleClickTime() + 100);
    };
    const RECT otherStart = {50, 400, 250, 600};
    ASSERT_EQ(0, rig_->AddFrame(kStart));
    ASSERT_EQ(0, other.AddFrame(otherStart));
    ASSERT_EQ(1, other.AddFrame(RECT{300, 20, 380, 100}));
    ClickDots(Centre(kStart));
    EXPECT_EQ(0, tracked(*rig_));
    EXPECT_EQ(-1, tracked(other));

    // The other canvas tracks its own object; this one keeps its frame.
    clickOther(POINT{340, 60});
    EXPECT_EQ(1, tracked(other));
    EXPECT_EQ(0, tracked(*rig_));
    const RECT stored = At(0)->LabelRect();
    other.Drag(other.ScreenOf(POINT{340, 60}), other.ScreenOf(POINT{300, 100}));
    RECT tracking = {}, moved = {};
    rig_->OnUi([&] { tracking = rig_->TheCanvas()->Tracking().Rect(); });
    other.OnUi([&] { moved = other.TheCanvas()->Tracking().Rect(); });
    EXPECT_EQ(Text(kStart), Text(tracking));
    EXPECT_EQ(Text(stored), Text(At(0)->LabelRect()));
    EXPECT_EQ(Text(RECT{260, 60, 340, 140}), Text(moved));

    // A tool armed in the other canvas inserts there only.
    Sleep(GetDoubleClickTime() + 100);
    other.OnUi([&] { other.TheCanvas()->SetInsertTool(OBJ_FRAME); });
    int tool = -1;
    rig_->OnUi([&] { tool = rig_->TheCanvas()->InsertTool(); });
    EXPECT_EQ(0, tool);
    other.Drag(other.ScreenOf(POINT{40, 650}), other.ScreenOf(POINT{200, 760}));
    int mineCount = 0, theirCount = 0;
    rig_->OnUi([&] { mineCount = rig_->Doc()->ObjectCount(); });
    other.OnUi([&] { theirCount = other.Doc()->ObjectCount(); });
    EXPECT_EQ(1, mineCount);
    EXPECT_EQ(3, theirCount);

    // The menu slot and painting are each canvas's own.
    other.OnUi([&] {
        other.TheCanvas()->SetContextMenuSlot(1);
        other.TheCanvas()->SetPaintingAllowed(false);
    });
    int menuSlot = 0;
    rig_->OnUi([&] { menuSlot = rig_->TheCanvas()->ContextMenuSlot(); });
    EXPECT_EQ(-1, menuSlot);
    // A change of this canvas's label draws it, whatever the other holds.
    ASSERT_EQ(1, rig_->AddFrame(RECT{40, 650, 200, 760}));
    rig_->Settle();
    int w = 0, h = 0;
    size_t notWhite = 0;
    for (unsigned char c : rig_->Capture(&w, &h)) notWhite += c != 0xFF;
    EXPECT_GT(notWhite, 1000u);
}

// While a format is applied the canvas paints nothing of the label: no
// objects, no hatching, only the white background; let go, it shows the
// label at once.
TEST_F(CanvasWindow, WithPaintingHeldTheCanvasIsBlank) {
    rig_->OnUi([&] { rig_->TheCanvas()->SetPaintingAllowed(false); });
    ASSERT_EQ(0, rig_->AddFrame(kStart));
    auto shot = [&](bool allowed) {
        rig_->OnUi([&] { rig_->TheCanvas()->SetPaintingAllowed(allowed); });
        rig_->Settle();
        int w = 0, h = 0;
        std::vector<unsigned char> rows = rig_->Capture(&w, &h);
        size_t notWhite = 0;
        for (unsigned char c : rows) notWhite += c != 0xFF;
        return notWhite;
    };
    EXPECT_EQ(0u, shot(false));
    EXPECT_GT(shot(true), 1000u);  // the hatched border and the frame
}

// A fold-over label posts its notice on the first paint only, and not at all
// when the settings turned the notice off.
TEST_F(CanvasWindow, TheFoldOverNoticeComesOncePerLabel) {
    const int before = rig_->FoldOverNotices();
    // The label painted again as a change to it paints it: an object added.
    auto repaint = [&] {
        rig_->AddFrame(kStart);
        rig_->Settle();
    };
    rig_->OnUi([&] {
        rig_->Doc()->Header().fFoldOver = 1;
        rig_->Doc()->Header().dwFlags &= ~0x800u;
    });
    repaint();
    repaint();
    EXPECT_EQ(before + 1, rig_->FoldOverNotices());
    uint32_t flags = 0;
    rig_->OnUi([&] { flags = rig_->Doc()->Header().dwFlags; });
    EXPECT_EQ(0x800u, flags & 0x800u);

    rig_->OnUi([&] {
        rig_->Doc()->Header().dwFlags &= ~0x800u;
        rig_->Doc()->DesignerSettings().gen.dwFlags |= 0x800;
    });
    repaint();
    EXPECT_EQ(before + 1, rig_->FoldOverNotices());
    rig_->OnUi([&] {
        rig_->Doc()->DesignerSettings().gen.dwFlags &= ~0x800u;
        rig_->Doc()->Header().fFoldOver = 0;
    });
}

// The tracked frame with its handles, compared with the reference image by
// canvas_image_check.py; here the handles are found as the squares that
// tracking inverted.
TEST_F(CanvasWindow, ATrackedFrameShowsItsEightHandles) {
    ASSERT_EQ(0, rig_->AddFrame(kStart));
    rig_->Settle();
    int w = 0, h = 0;
    const std::vector<unsigned char> before = rig_->Capture(&w, &h);
    ClickDots(Centre(kStart));
    ASSERT_EQ(0, Tracked());
    rig_->MoveTo(rig_->ScreenOf(POINT{380, 780}));  // the pointer off the picture
    rig_->Settle();
    int w2 = 0, h2 = 0;
    const std::vector<unsigned char> after = rig_->Capture(&w2, &h2);
    ASSERT_EQ(w, w2);
    ASSERT_EQ(h, h2);
    ASSERT_TRUE(WriteBmp(orvtest::ProgramDir() + L"canvas_handles.bmp", after, w, h));

    RECT edit;
    GetWindowRect(rig_->Edit(), &edit);
    auto inverted = [&](POINT dots) {
        POINT p = rig_->ScreenOf(dots);
        size_t i = (static_cast<size_t>(p.y - edit.top) * w + (p.x - edit.left)) * 3;
        for (int k = 0; k < 3; ++k)
            if ((before[i + k] ^ after[i + k]) != 0xFF) return false;
        return true;
    };
    const TrackBands bands = ComputeTrackBands(kStart, kHandleSize);
    // The handles' pixel boxes for the image check, one "x0 y0 x1 y1" a line.
    std::string boxes;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1) continue;
            POINT a = rig_->ScreenOf(POINT{bands.cols[col].left + 1, bands.rows[row].top + 1});
            POINT b = rig_->ScreenOf(POINT{bands.cols[col].left + kHandleSize, bands.rows[row].top + kHandleSize});
            boxes += std::to_string(a.x - edit.left) + " " + std::to_string(a.y - edit.top) + " " +
                     std::to_string(b.x - edit.left) + " " + std::to_string(b.y - edit.top) + "\n";
        }
    ASSERT_TRUE(orvtest::WriteFileBytes(orvtest::ProgramDir() + L"canvas_handles.txt", boxes.data(), boxes.size()));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // The middle of the handle square, off the dotted frame line.
            POINT middle = {bands.cols[col].left + kHandleSize / 2 + 1, bands.rows[row].top + kHandleSize / 2 + 1};
            SCOPED_TRACE("handle " + std::to_string(row * 3 + col + 1));
            EXPECT_EQ(!(row == 1 && col == 1), inverted(middle));
        }
    // Inside the frame, off every handle, nothing changed.
    EXPECT_FALSE(inverted(POINT{130, 230}));
}

}  // namespace
