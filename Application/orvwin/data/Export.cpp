#include "Export.h"

#include <cwchar>
#include <cwctype>
#include <memory>

#include "Addrcvt.h"
#include "ContactRecord.h"
#include "OrvStrings.h"
#include "orvutil.h"

namespace {

#define EXPORT_ADDRESS_CHARS 512
#define EXPORT_TEXT_LINES 22

void PutOutField(DataOutRecord* out, const std::wstring& text) {
    if (out->nFields >= DATA_FIELDS) return;
    wchar_t* field = out->szField[out->nFields++];
    wcsncpy(field, text.c_str(), DATA_OUT_FIELD_CHARS - 1);
    field[DATA_OUT_FIELD_CHARS - 1] = 0;
}

std::wstring FieldText(const ContactRecord& c, const wchar_t* labelName, int bit) {
    if (bit == 0) return labelName;
    if (bit <= 12) return c.address[bit - 1];
    if (bit <= 16) {
        const int e = bit - 13;
        std::wstring extra = c.phone[e][PHONE_AREA_CODE];
        return extra.empty() ? std::wstring(c.phone[e][PHONE_NUMBER]) : extra + L"-" + c.phone[e][PHONE_NUMBER];
    }
    return c.other[bit - 17];
}

// Adds to chars the characters of text that the ANSI code page cannot
// write as they are (each once, a pair of surrogates as one); whether there
// were any.
bool NoteUnwritable(const wchar_t* text, std::wstring* chars) {
    const int len = static_cast<int>(wcsnlen(text, DATA_OUT_FIELD_CHARS));
    BOOL lost = FALSE;
    if (!len || !WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, len, nullptr, 0, nullptr, &lost) || !lost)
        return false;
    const size_t kShown = 40;
    for (int i = 0; i < len && chars->size() < kShown; ++i) {
        const int n = IS_HIGH_SURROGATE(text[i]) && i + 1 < len ? 2 : 1;
        BOOL one = FALSE;
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text + i, n, nullptr, 0, nullptr, &one);
        const std::wstring c(text + i, n);
        if (one && chars->find(c) == std::wstring::npos) *chars += c;
        i += n - 1;
    }
    return true;
}

// An ANSI export is read through first: labels holding characters the code
// page cannot write are named, and the user writes UTF-8 instead or
// cancels. False when the export is not to go on.
template <class WriteOne>
bool ChooseWritableType(DataDesigner& designer, ImportFile* file, const std::vector<std::wstring>& labels,
                        WriteOne& writeOne, const DataOutRecord* header) {
    if (file->type != DATAFILE_CSV_ANSI && file->type != DATAFILE_TEXT_ANSI) return true;
    std::wstring chars;
    UnstoredRows named;
    if (header)
        for (uint32_t f = 0; f < header->nFields; ++f) NoteUnwritable(header->szField[f], &chars);
    Library library(designer.Settings().szLibrary, LIBRARY_LABELS, nullptr, &designer.Shell());
    if (!library.Open(true)) return true;  // the export itself says so
    auto out = std::make_unique<DataOutRecord>();
    for (size_t i = 0; i < labels.size(); ++i) {
        out->nFields = 0;
        if (!writeOne(library, labels[i], out.get())) continue;
        bool lost = false;
        for (uint32_t f = 0; f < out->nFields; ++f) lost = NoteUnwritable(out->szField[f], &chars) || lost;
        if (lost) named.Add(labels[i]);
        if (i > 0 && i % EXPORT_REOPEN_EVERY == 0) {
            library.Close();
            if (!library.Open(true)) break;
        }
    }
    library.Close();
    if (chars.empty()) return true;
    const std::wstring names = named.Text();
    if (designer.Shell().ShowMessageWith(ShellBox::Question, IDS_ASK_EXPORT_NOT_ANSI,
                                         {names.c_str(), chars.c_str()}) != IDYES)
        return false;
    file->type = file->type == DATAFILE_CSV_ANSI ? DATAFILE_CSV_UTF8 : DATAFILE_TEXT_UTF8;
    return true;
}

// Opens the target (a failure is said), the library and the progress dialog;
// runs write for each label (false stops the export) and reports a stop with
// Exclamation 307.
template <class WriteOne>
bool RunExport(DataDesigner& designer, const ImportFile& chosen, const std::vector<std::wstring>& labels, bool reopen,
               WriteOne writeOne, const DataOutRecord* header = nullptr) {
    ImportFile file = chosen;
    if (!ChooseWritableType(designer, &file, labels, writeOne, header)) return true;
    DataFileSlot target(&designer.Shell());
    // Only a file this export made is removed after a failure: never one
    // that was there (a device the system shows as a file among them).
    const bool existed = GetFileAttributesW(file.path.c_str()) != INVALID_FILE_ATTRIBUTES;
    // A file another program holds, or one the user may not write: said
    // with the system's reason; nothing is counted.
    if (!target.OpenExportTarget(file.path.c_str(), file.type)) {
        TellCannotOpen(designer.Shell(), file.path.c_str(), target.OpenError());
        return false;
    }
    Library library(designer.Settings().szLibrary, LIBRARY_LABELS, nullptr, &designer.Shell());
    if (!library.Open(true)) {
        target.Close();
        return false;
    }
    if (!labels.empty()) {
        LibraryHost& progress = designer.Progress();
        progress.OpenProgress(IDS_PROGRESS_EXPORTING, 2 * static_cast<int>(labels.size()), file.path.c_str());
        bool writeFailed = header && !target.WriteDataRecord(header);
        bool cancelled = writeFailed;
        int written = 0;
        auto out = std::make_unique<DataOutRecord>();
        for (size_t i = 0; i < labels.size() && !cancelled; ++i) {
            progress.SetProgressText(FormatText(designer.Shell(), IDS_PROGRESS_EXPORTING_ITEM, labels[i]).c_str());
            progress.StepProgress();
            out->nFields = 0;
            if (!writeOne(library, labels[i], out.get()))
                cancelled = true;
            else if (!target.WriteDataRecord(out.get()))
                cancelled = writeFailed = true;
            else
                ++written;
            if (reopen && i > 0 && i % EXPORT_REOPEN_EVERY == 0) {
                library.Close();
                if (!library.Open(true)) cancelled = true;
            }
            progress.StepProgress();
            if (progress.ProgressCancelled()) cancelled = true;
        }
        // A failed write was told with its reason as it failed.
        if (cancelled && !writeFailed)
            designer.Shell().ShowMessage(ShellBox::Exclamation, IDS_EXPORT_CANCELLED, nullptr);
        progress.CloseProgress();
        // The file is whole once closed: only then is it reported.
        library.Close();
        const bool closed = target.Close();
        if (closed && !cancelled)
            designer.Shell().ShowMessageWith(ShellBox::Info, IDS_EXPORT_DONE, {file.path.c_str(), written});
        // A file the disk took no label of is not left behind empty.
        if ((writeFailed || !closed) && written == 0 && !existed) DeleteFileW(file.path.c_str());
        return true;
    }
    library.Close();
    target.Close();
    return true;
}

}  // namespace

namespace {

// Whether Windows opens the name as a device (NUL.csv is NUL): its part
// before the first dot, blanks at its end aside, names one.
bool IsDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (_wcsicmp(base.c_str(), device) == 0) return true;
    return base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

bool IsFileNameToWrite(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.find_first_not_of(L" .") == std::wstring::npos) return false;  // empty, blanks, "." or ".."
    if (IsDeviceName(name)) return false;
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i];
        if (c < 32 || std::wcschr(L"<>\"|?*", c)) return false;
        if (c == L':' && !(i == 1 && std::iswalpha(path[0]))) return false;
    }
    return true;
}

std::wstring FullPathIn(const std::wstring& path, const std::wstring& folder) {
    auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    auto driveOf = [](const std::wstring& p) { return p.size() >= 2 && p[1] == L':' && std::iswalpha(p[0]); };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) return path;  // \\server\share\name
    if (driveOf(path) && path.size() >= 3 && slash(path[2])) return path;   // C:\name
    std::wstring base = folder;
    if (!base.empty() && !slash(base.back())) base += L'\\';
    if (driveOf(path)) {  // C:name
        if (driveOf(base) && std::towupper(base[0]) == std::towupper(path[0])) return base + path.substr(2);
        return path.substr(0, 2) + L'\\' + path.substr(2);
    }
    if (!path.empty() && slash(path[0]))  // \name: the folder's drive
        return driveOf(base) ? base.substr(0, 2) + path : base + path.substr(1);
    return base + path;
}

int ExportFieldHeaderId(int bit) {
    if (bit <= 12) return IDS_COLUMN_LABEL_NAME + bit;
    if (bit <= 16) return IDS_PHONE_BUSINESS + (bit - 13);
    return IDS_OTHER_NAME_1 + (bit - 17);
}

bool ExportLabelsToFile(DataDesigner& designer, HWND owner, const ImportFile& file, uint32_t fieldMask,
                        const std::vector<std::wstring>& labels) {
    (void)owner;
    const bool csv = file.type == DATAFILE_CSV_ANSI || file.type == DATAFILE_CSV_UTF8;
    ContactRecord scratch(&designer.Shell());
    auto header = std::make_unique<DataOutRecord>();
    header->nFields = 0;
    for (int bit = 0; bit < EXPORT_FIELDS; ++bit)
        if (fieldMask & (1u << bit)) PutOutField(header.get(), designer.Shell().String(ExportFieldHeaderId(bit)));
    return RunExport(
        designer, file, labels, true,
        [&](Library& library, const std::wstring& name, DataOutRecord* out) {
            scratch.ClearAddress();
            scratch.ClearPhones();
            scratch.ClearOtherData();
            if (!library.ReadLabelData(name.c_str(), &scratch)) return false;
            if (csv) {
                for (int bit = 0; bit < EXPORT_FIELDS; ++bit)
                    if (fieldMask & (1u << bit)) PutOutField(out, FieldText(scratch, name.c_str(), bit));
                return true;
            }
            wchar_t address[EXPORT_ADDRESS_CHARS] = {};
            scratch.FormatAddress(address, _countof(address));
            std::wstring line;
            for (const wchar_t* p = address;; ++p) {
                if (*p == L'\n' || !*p) {
                    if (*p || !line.empty()) PutOutField(out, line);
                    line.clear();
                    if (!*p) break;
                } else if (*p != L'\r') {
                    line += *p;
                }
            }
            return true;
        },
        csv ? header.get() : nullptr);
}

bool ExportLabelTexts(DataDesigner& designer, HWND owner, const ImportFile& file,
                      const std::vector<std::wstring>& labels) {
    (void)owner;
    std::unique_ptr<LibraryLabel> scratch = designer.Progress().NewScratchLabel();
    LibraryObject* text = nullptr;
    for (int s = 0; scratch && s < LIBRARY_OBJECT_SLOTS && !text; ++s)
        if (LibraryObject* o = scratch->Object(s))
            if (o->Header().nKind == OBJECT_KIND_ADDRESS_TEXT) text = o;
    if (!text) return false;
    return RunExport(designer, file, labels, false,
                     [&](Library& library, const std::wstring& name, DataOutRecord* out) {
                         if (!library.ReadLabelText(name.c_str(), text)) return false;
                         ADDRESS_LINE lines[EXPORT_TEXT_LINES] = {};
                         int n = text->GetLines(lines, EXPORT_TEXT_LINES);
                         // The lines past the text's end come back empty: they
                         // are no lines of the label's.
                         while (n > 0 && !lines[n - 1].text[0]) --n;
                         for (int i = 0; i < n; ++i) PutOutField(out, lines[i].text);
                         return true;
                     });
}
