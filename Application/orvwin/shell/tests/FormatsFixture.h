// What the format tests share: a new label library made current in a test
// shell, which the library and format commands are bound to, and formats of
// given object kinds stored in it.
#pragma once
#include "OrvTest.h"

#include <string>
#include <vector>

#include "FormatButtons.h"
#include "Label.h"
#include "Library.h"
#include "LibraryCommands.h"
#include "ObjectTestKit.h"
#include "OrvHandle.h"
#include "Text.h"

class FormatsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(PrepareDialogTests());
        language_.reset(LoadLibraryExW(L"ORV32ENU.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    }
    void SetUp() override {
        folder_ = orvtest::MakeTempDir(L"formats");
        path_ = NewLibrary(L"Labels.ovl");
        shell.SetLibraryPath(path_);
        LibraryCommandsHost host;
        host.shell = &shell;
        host.currentLabel = [] { return current; };
        host.languageModule = [] { return static_cast<HINSTANCE>(language_.get()); };
        host.formatButtons = &buttons;
        SetLibraryCommandsHost(host);
        buttons.Table() = FORMATBUTTONTABLE();
    }
    void TearDown() override {
        SetLibraryCommandsHost(LibraryCommandsHost());
        current = nullptr;
        buttons.Table() = FORMATBUTTONTABLE();
    }

    std::wstring NewLibrary(const wchar_t* name) {
        std::wstring path = folder_ + name;
        Library lib(path.c_str(), LIBRARY_LABELS);
        EXPECT_TRUE(lib.Create());
        return path;
    }
    // A format of these object kinds (a kind-2 object gets text) and icon.
    void AddFormat(const std::wstring& path, const wchar_t* name, const std::vector<int>& kinds, uint32_t icon,
                   const wchar_t* text = L"Format text") {
        Label label(&shell, nullptr, false);
        label.Clear(false);
        for (int kind : kinds) {
            LabelObject* o = label.AddObject(kind, nullptr);
            ASSERT_NE(o, nullptr) << kind;
            if (kind == OBJ_ADDRESS_TEXT) dynamic_cast<TextObject*>(o)->Editor()->SetText(text);
        }
        CopyTextField(label.Header().szName, LIBRARY_NAME_CHARS, name);
        label.Header().nFormatIcon = icon;
        Library lib(path.c_str(), LIBRARY_FORMATS);
        ASSERT_TRUE(lib.Open(false));
        ASSERT_TRUE(lib.WriteLabel(&label));
    }

    // The label the commands take as the current one.
    static inline Label* current = nullptr;
    // The format icons' language module.
    static inline orv::UniqueModule language_;
    TestCatalogue catalogue;
    DocumentShell shell;
    // The format buttons the commands are bound to.
    FormatButtons buttons;
    std::wstring folder_, path_;
};
