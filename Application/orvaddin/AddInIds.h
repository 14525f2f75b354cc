// Identifiers of the add-in's own class and type library, and of the Office
// interfaces it asks its host's objects for (their automation interfaces,
// used only to tell what an object is, and their event interfaces).
#pragma once
#include <windows.h>

namespace addin {

// {4C97DABF-2CAB-4C97-836D-FCA42AD9C80B}
inline const CLSID kClsidConnect = {0x4C97DABF, 0x2CAB, 0x4C97, {0x83, 0x6D, 0xFC, 0xA4, 0x2A, 0xD9, 0xC8, 0x0B}};
// {521782C8-2A7C-4F4E-ACF9-F054DE73B10E}
inline const GUID kLibidOrvAddIn = {0x521782C8, 0x2A7C, 0x4F4E, {0xAC, 0xF9, 0xF0, 0x54, 0xDE, 0x73, 0xB1, 0x0E}};

// An Office GUID of the form {XXXXXXXX-0000-0000-C000-000000000046}.
constexpr GUID OfficeGuid(unsigned long first) {
    return {first, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

// Office command bars.
inline const IID kIidCommandBarButton = OfficeGuid(0x000C030E);
inline const IID kIidCommandBarButtonEvents = OfficeGuid(0x000C0351);
// Word.
inline const IID kIidWordApplication = OfficeGuid(0x00020970);
inline const IID kIidWordRange = OfficeGuid(0x0002095E);
// Excel.
inline const IID kIidExcelApplication = OfficeGuid(0x000208D5);
inline const IID kIidExcelRange = OfficeGuid(0x00020846);
// Access, and the DAO recordset of its datasheets.
inline const IID kIidAccessApplication = {0x68CCE6C0, 0x6129, 0x101B, {0xAF, 0x4E, 0x00, 0xAA, 0x00, 0x3F, 0x0F, 0x07}};
inline const IID kIidDaoRecordset = {0x00000031, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
// Outlook.
inline const IID kIidOutlookApplication = OfficeGuid(0x00063001);
inline const IID kIidOutlookExplorer = OfficeGuid(0x00063003);
inline const IID kIidOutlookInspector = OfficeGuid(0x00063005);
inline const IID kIidOutlookContactItem = OfficeGuid(0x00063021);
inline const IID kIidInspectorsEvents = OfficeGuid(0x00063079);
inline const IID kIidExplorersEvents = OfficeGuid(0x00063078);
inline const IID kIidExplorerEvents = OfficeGuid(0x0006304F);
inline const IID kIidInspectorEvents = OfficeGuid(0x0006307D);
inline const IID kIidItemEvents = OfficeGuid(0x0006303A);

}  // namespace addin
