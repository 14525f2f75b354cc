// The tracking frame of the canvas: a dotted rectangle with eight handles
// around the tracked object, and the mouse state machine that moves and
// resizes it and stores the result in the object's rectangles.
#pragma once
#include <windows.h>

class LabelObject;

// Ends the tracking of the tracked object and starts it for the object in
// slot of the canvas label (-1: none); returns the slot tracked before.
int SetTrackedObject(int slot);
int TrackedSlot();
LabelObject* TrackedObject();
// Whether the message was consumed (lParam: the pixel point).
bool TrackerMouseMessage(UINT message, LPARAM lParam);
// The edit window lost the mouse mid-drag: the drag is dropped and the
// frame goes back to the object's rectangle.
void TrackerCaptureLost();
// Draws or hides the frame and handles of the tracked object; returns
// whether they were shown before.
bool SetHandlesVisible(HDC dc, bool show);
// The tracking rectangle in dots and the handle held (0 nothing tracked, -1
// none held, 1 to 9).
RECT TrackingRect();
int GrabbedHandle();
