// The tracking frame of the canvas: a dotted rectangle with eight handles
// around the tracked object, and the mouse state machine that moves and
// resizes it and stores the result in the object's rectangles.
#pragma once
#include <windows.h>

#include "OrvHandle.h"
#include "TrackRect.h"

class Canvas;
class LabelObject;

// One per canvas; it draws on the canvas's window and tracks the objects of
// the canvas's label.
class Tracker {
public:
    explicit Tracker(Canvas& canvas) : canvas_(canvas) {}
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    // Ends the tracking of the tracked object and starts it for the object
    // in slot of the canvas label (-1: none); returns the slot tracked before.
    int Track(int slot);
    int Slot() const { return slot_; }
    LabelObject* Object() const { return object_; }
    // Whether the message was consumed (lParam: the pixel point).
    bool MouseMessage(UINT message, LPARAM lParam);
    // The window lost the mouse mid-drag: the drag is dropped and the frame
    // goes back to the object's rectangle.
    void CaptureLost();
    // Draws or hides the frame and handles of the tracked object; returns
    // whether they were shown before.
    bool SetHandlesVisible(HDC dc, bool show);
    // The tracking rectangle in dots and the handle held (0 nothing tracked,
    // -1 none held, 1 to 9).
    RECT Rect() const { return r_; }
    int Grabbed() const { return grabbed_; }

private:
    void DrawFrame(HDC dc, const RECT& r, bool handles);
    POINT PointDots(LPARAM lParam) const;
    void Repaint() const;
    bool OnCameraButton(POINT p);
    void Finish();

    Canvas& canvas_;
    LabelObject* object_ = nullptr;
    int slot_ = -1;
    int grabbed_ = 0;
    bool dragging_ = false;
    RECT r_ = {};
    RECT start_ = {};  // r_ when the button went down
    POINT last_ = {};
    bool shown_ = false;
    int handleSize_ = 10;
    TrackLimits limits_ = {};
    orv::UniquePen pen_;
    TrackBands bands_ = {};
};
