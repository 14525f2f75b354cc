// A library file opened whole into memory for many writes (bulk writes of
// the record import). The root is an IStorage like the system's transacted
// root, so the library's code runs on it unchanged:
// - opening holds the file as one writer does (others may read it only
//   after it is closed again) and reads it into memory;
// - changes stay in memory until Commit, which writes a new file beside the
//   old one, checks that the system and the library's own reader read it
//   back, and replaces the old file in one step; a failed commit leaves the
//   file as it was;
// - Revert and a release without Commit drop the changes.
// Elements are created, found and removed by name in a sorted map, so each
// costs the same whatever the file holds.
#pragma once
#include <windows.h>
#include <objidl.h>

#include <memory>

#include "OrvCom.h"

class WholeFile;

// keep holds what a released root leaves for the next open: when the file
// is still as that root read or committed it, the next open takes the tree
// from there instead of reading the file again. STG_E_FILEALREADYEXISTS or
// STG_E_DOCFILECORRUPT when the file is not one that this reader takes (the
// caller opens it with the system's storage); the system's codes for a
// missing, locked or refused file.
HRESULT OpenWholeFileRoot(const wchar_t* path, std::shared_ptr<WholeFile>* keep, orv::ComPtr<IStorage>* out);
