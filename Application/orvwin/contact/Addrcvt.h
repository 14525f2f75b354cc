// Address text conversion: turns the lines of a label's address text into
// the fields of a contact record and chooses its layout country; reads the
// delivery point of a street line.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "ContactRecord.h"

#ifndef ORV_ADDRESS_LINE_DEFINED
#define ORV_ADDRESS_LINE_DEFINED
#define ADDRESS_LINE_CHARS 128
// One line of an address text and its role after conversion.
struct ADDRESS_LINE {
    uint32_t tag;
    wchar_t text[ADDRESS_LINE_CHARS];
};
static_assert(sizeof(ADDRESS_LINE) == 260, "ADDRESS_LINE is 260 bytes");
#endif

#define ADDRESS_LINE_COUNT 10

// Line tags.
enum AddressLineTag {
    ALT_NONE = 0,
    ALT_NAME = 1,
    ALT_OCCUPATION = 2,
    ALT_COMPANY = 3,
    ALT_ADDRESS1 = 4,
    ALT_ADDRESS2 = 5,
    ALT_CITY = 6,
    ALT_COUNTRY = 7,
};

// Layout countries the conversion chooses.
#define LAYOUT_COUNTRY_US 1
#define LAYOUT_COUNTRY_FOUR_DIGIT 64

// Parses the 10 lines into record (tags are written into lines). With
// record NULL a new record is created (owned by the caller, with the shell's
// phone labels) when a US ZIP line or a four-digit postcode line is found;
// otherwise NULL is returned. Without either line only fields 13 and 14 can
// change, from the address finder.
ContactRecord* ConvertAddressText(ContactRecord* record, ADDRESS_LINE* lines, ShellServices* shell);

// Swaps the name and company lines of a US address (layout country 1) in the
// line array of the record's last conversion, and re-reads both.
void SwapNameAndCompany(ContactRecord* record, ADDRESS_LINE* lines);

// Whether the swap applies (layout country 1) and, if so, whether a name and
// a company line are both tagged.
bool SwapButtonState(const ContactRecord* record, const ADDRESS_LINE* lines, bool* enable);
// Shows and enables the dialog's swap control by SwapButtonState, or hides it.
int EnableSwapButton(const ContactRecord* record, const ADDRESS_LINE* lines, HWND dialog, int id);

// The delivery point (0 to 99) of a street line, or -1.
int DeliveryPointFromLine(const wchar_t* line);
