// Part of orvutil.h; include that header, not this one.
// Address-block finder: picks a postal address block out of free text.
#pragma once

// Country mask bits; the recognisers are tried in this order.
#define ORV_ADDR_US 1         // ZIP code at the end of the line
#define ORV_ADDR_CANADA 2     // A9A 9A9 at the end of the line
#define ORV_ADDR_AUSTRALIA 4  // state abbreviation and four digits
#define ORV_ADDR_UK 8         // postcode at the end of the line
#define ORV_ADDR_OTHER 16     // postal code followed by a place name
#define ORV_ADDR_ALL 31

// The output area: up to seven address lines plus the slot after the last
// line ("%d %s": the recogniser's bit and the extracted postcode), each slot
// 80 characters. Callers must provide all ORV_FINDADDR_SLOTS slots.
#define ORV_FINDADDR_SLOT_CHARS 80
#define ORV_FINDADDR_MAX_LINES 7
#define ORV_FINDADDR_SLOTS (ORV_FINDADDR_MAX_LINES + 1)

// Finds the nth (1 = first) postal line, from the third line of text on, that
// a recogniser of countryMask accepts, and writes the block of lines ending
// with it into out. Returns the number of lines written (1 to 7); 0 when
// nothing was found, countryMask or nth is 0, or text or out is NULL (out is
// untouched then).
int ORVAPI FindAddress(const wchar_t* text, int countryMask, int nth, wchar_t* out);
