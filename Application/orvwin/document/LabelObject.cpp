// The base of the object kinds and the rectangle units.
#include "LabelObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Label.h"
#include "OrvStorage.h"

namespace {

// Keeps each object's place as a relative rectangle in its header and converts it to printer dots
// on demand. Init stamps the header and allocates the property block; after that the header's
// rectangle is the master copy. ComputeDeviceRect derives the device rectangle from it, while
// SetDeviceRect writes dots back into the header and leaves the device rectangle as it was until
// the next ComputeDeviceRect. Both take the printable size from the owner label.
const wchar_t* const kKindNames[] = {L"Undefined", L"Format Text",    L"Brisk Text",   L"Picture", L"Bar Code",
                                     L"Post Code", L"Return Address", L"BriskAddress", L"Frame"};

int Scale(int value, int numerator, int denominator) {
    if (denominator == 0) return 0;
    // 64-bit intermediate, then the signed 32-bit result truncated toward zero.
    return static_cast<int>(static_cast<long long>(value) * numerator / denominator);
}

}  // namespace

// The kind is the array index, so the table's order must follow ObjectKind: OBJ_BARCODE, 4, gives
// "Bar Code".
const wchar_t* ObjectKindName(int kind) { return kind >= 0 && kind <= OBJ_FRAME ? kKindNames[kind] : kKindNames[0]; }

int ToRelativeUnits(int dots, int total) { return Scale(dots, RELATIVE_UNITS, total); }
// Both directions truncate, so a round trip can lose a dot: 100 dots of 300 become 33333 units,
// which come back as 99.
int FromRelativeUnits(int units, int total) { return Scale(units, total, RELATIVE_UNITS); }

void LabelRectToDevice(const RECT& label, RECT* device, int width, int height) {
    device->left = FromRelativeUnits(label.left, width);
    device->top = FromRelativeUnits(label.top, height);
    device->right = FromRelativeUnits(label.right, width);
    device->bottom = FromRelativeUnits(label.bottom, height);
}

void DeviceRectToLabel(RECT* label, const RECT& device, int width, int height) {
    label->left = ToRelativeUnits(device.left, width);
    label->top = ToRelativeUnits(device.top, height);
    label->right = ToRelativeUnits(device.right, width);
    label->bottom = ToRelativeUnits(device.bottom, height);
}

bool StreamHolds(IStream* stream, uint64_t n) {
    uint64_t left = 0;
    return stream && SUCCEEDED(orv::stg::Remaining(stream, &left)) && left >= n;
}

HRESULT ReadObjectBytes(IStream* stream, void* out, ULONG n) {
    // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK to know that the buffer was
    // filled.
    if (!StreamHolds(stream, n)) return S_FALSE;
    return orv::stg::ReadExact(stream, out, n);
}

LabelObject::LabelObject(Label* owner) : owner_(owner) { std::memset(&header, 0, sizeof header); }

LabelObject::~LabelObject() { FreeProps(); }

ShellServices* LabelObject::Shell() const { return owner_ ? owner_->Shell() : nullptr; }

bool LabelObject::Init(uint32_t kind, int slot, uint32_t propsSize) {
    std::memset(&header, 0, sizeof header);
    header.nSize = OBJECT_HEADER_SIZE;
    header.nKind = kind;
    // Held apart from the header so that StoredKindMatches still has the real kind to compare
    // after a stored header is read over this one.
    kind_ = kind;
    header.nSlot = static_cast<uint32_t>(slot);
    second = RECT{};
    pageProc_ = nullptr;
    header.fValid = ResizeProps(propsSize) ? 1 : 0;
    return header.fValid != 0;
}

bool LabelObject::ResizeProps(uint32_t size) {
    // The old block goes first: its contents are not carried over, and pointers obtained from
    // Props() are invalid from here on, even if the allocation below fails.
    props_.reset();
    header.cbProps = size;
    if (size == 0) return true;
    props_.reset(new (std::nothrow) uint8_t[size]());
    if (!props_) header.cbProps = 0;
    return props_ != nullptr;
}

void LabelObject::FreeProps() { props_.reset(); }

std::wstring LabelObject::GetText(size_t) { return std::wstring(); }

int LabelObject::GetLines(ADDRESS_LINE*, int) { return 0; }

bool LabelObject::StoredKindMatches() const {
    return header.nSize == OBJECT_HEADER_SIZE && header.nKind == static_cast<uint32_t>(Kind());
}

void LabelObject::SetLabelRect(const RECT& r) {
    header.left = r.left;
    header.top = r.top;
    header.right = r.right;
    header.bottom = r.bottom;
}

void LabelObject::ComputeDeviceRect() {
    int w = owner_ ? owner_->PrintWidth() : 0, h = owner_ ? owner_->PrintHeight() : 0;
    LabelRectToDevice(LabelRect(), &device, w, h);
}

void LabelObject::SetDeviceRect(const RECT& dots) {
    int w = owner_ ? owner_->PrintWidth() : 0, h = owner_ ? owner_->PrintHeight() : 0;
    RECT r;
    DeviceRectToLabel(&r, dots, w, h);
    SetLabelRect(r);
}

// Needs a current device rectangle. With no minimum set, an object 200 dots wide answers 32, and
// one 20 wide answers 20.
void LabelObject::TurnNeeds(SIZE* least, SIZE* keeps) {
    *least = SIZE{std::min<LONG>(minWidth > 0 ? minWidth : OBJECT_MIN_DOTS, device.right - device.left),
                  std::min<LONG>(minHeight > 0 ? minHeight : OBJECT_MIN_DOTS, device.bottom - device.top)};
    *keeps = *least;
}

const ContextMenuRow* LabelObject::ContextMenu(HWND parent) {
    // The table's address travels as the message's integer result, so a kind that answers 0 yields
    // a null table.
    return reinterpret_cast<const ContextMenuRow*>(
        HandleMessage(reinterpret_cast<INT_PTR>(parent), OBJMSG_CONTEXT_MENU));
}
