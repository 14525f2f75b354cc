// Part of orvutil.h; include that header, not this one.
// Label-type codes and the label catalogue ("OrvLabels.xml").
#pragma once

// Label-type codes.
int ORVAPI DecodeLabelType(LABEL_DATA* ld);
// The same with the measurement setting given: 0 millimetres, nonzero inches,
// -1 what DecodeLabelType uses: the user's "iMeasure" setting while the
// catalogue's language is the user's own, else the unit of the catalogue's
// language (millimetres for German).
int ORVAPI DecodeLabelTypeEx(LABEL_DATA* ld, int measure);
int ORVAPI DecodeLabelID(wchar_t* idGroup);
int ORVAPI IsWidePrinter(int model);

// Label catalogue. The user value of the callbacks is pointer-sized.
typedef int(CALLBACK* LABELTYPE_ENUM_PROC)(LABEL_DATA* ld, LPARAM user);

#define ORV_LABEL_CATALOGUE L"OrvLabels.xml"
#define ORV_FIRST_USER_TYPE_ID 101
#define ORV_LAST_TYPE_ID 127

wchar_t* ORVAPI SetLabelTypesLanguage(wchar_t* lang);
int ORVAPI ParseLabelTypeString(wchar_t* entry, LABEL_DATA* ld);
int ORVAPI GetLabelType(LABEL_DATA* ld);
int ORVAPI FindLabelType(LABEL_DATA* ld);
int ORVAPI EnumLabelTypes(LABELTYPE_ENUM_PROC callback, LPARAM user, int model);
int ORVAPI AddLabelType(int id, LABEL_DATA* ld, int userDefined);
// The id AddLabelType(0, ...) would store a type under (the highest free one
// of 101 to 127); 0 when every one is taken.
int ORVAPI FreeLabelTypeId(void);
int ORVAPI FlagLabelType(int id, WORD clearBits, WORD setBits);
