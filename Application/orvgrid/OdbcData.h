// ODBC side of the grid dialog: the connection, the table reader and the
// helpers that find a driver for a data file and build connect strings.
#pragma once
#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <vector>
#include "OrvHandle.h"
#include "ParseCSV.h"

// ODBC handles that free themselves (SQLFreeHandle of their type; a
// statement's cursor is closed first).
template <SQLSMALLINT HandleType>
struct OdbcFree {
    using Type = SQLHANDLE;
    static Type Invalid() { return SQL_NULL_HANDLE; }
    static void Close(Type h) {
        if constexpr (HandleType == SQL_HANDLE_STMT) SQLFreeStmt(h, SQL_CLOSE);
        SQLFreeHandle(HandleType, h);
    }
};
using UniqueOdbcEnv = orv::UniqueHandle<OdbcFree<SQL_HANDLE_ENV>>;
using UniqueOdbcDbc = orv::UniqueHandle<OdbcFree<SQL_HANDLE_DBC>>;
using UniqueOdbcStmt = orv::UniqueHandle<OdbcFree<SQL_HANDLE_STMT>>;

enum OdbcOpenResult { ODBC_OPEN_OK = 0, ODBC_OPEN_NO_MEMORY = 1, ODBC_OPEN_DB_ERROR = 2 };

class OdbcConnection {
public:
    OdbcConnection() = default;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;
    ~OdbcConnection() { Close(); }
    // Opens read-only. `prompt` lets the driver manager ask the user for a
    // source (owner is the dialog's parent). On failure *error holds the
    // driver manager's messages.
    OdbcOpenResult Open(const std::wstring& connect, HWND owner, bool prompt, std::wstring* error);
    void Close();
    SQLHDBC Hdbc() const { return dbc_.get(); }

private:
    UniqueOdbcEnv env_;
    UniqueOdbcDbc dbc_;  // freed before its environment
    bool connected_ = false;
};

// Messages of the diagnostic records of a handle, one per line.
std::wstring OdbcDiagText(SQLSMALLINT type, SQLHANDLE handle, std::wstring* firstState = nullptr);

struct OdbcDriver {
    std::wstring description;
    std::vector<std::wstring> attributes;  // "Key=Value"
};
// Installed drivers in the driver manager's order; false when no ODBC
// environment can be allocated.
bool EnumOdbcDrivers(std::vector<OdbcDriver>* drivers);

// A braced connect-string value: "{" + value with '}' doubled + "}", so that
// ';' or '}' in a path cannot end the value and add attributes.
std::wstring QuoteConnectValue(const std::wstring& value);
// The driver whose description contains the file's extension (from its last
// '.', or the whole path without one); empty when none matches.
std::wstring FindDriverForFile(const std::wstring& path, const std::vector<OdbcDriver>& drivers);
// "DBQ={path};DRIVER={driver};"
std::wstring BuildFileConnectString(const std::wstring& path, const std::wstring& driver);
// "SELECT * FROM " and the name between the driver's identifier quotes
// (SQL_IDENTIFIER_QUOTE_CHAR), the quote doubled inside it, so that a name
// cannot end its quoting; without a quote from the driver (empty or a
// blank) between brackets, ']' doubled.
std::wstring BuildSelectStatement(const std::wstring& table, const std::wstring& quote = std::wstring());
// True when the source is a connect string: its first six characters spell DRIVER.
bool IsConnectString(const std::wstring& source);

// One table of an open connection, row 0 holding the column names.
class CReadODBCData : public CSimpleEnum {
public:
    CReadODBCData() = default;
    ~CReadODBCData() override = default;
    void Open(const OdbcConnection* connection);
    int GetRowCount() override;
    int GetColumnCount() override { return columns_; }
    void Reset() override;
    int Next(int* row, int* col, wchar_t* buf, int sizeBytes) override;

    // Lists the tables (no system tables but Excel sheets, whose names end
    // in '$') into the reader and appends their names to *names.
    void ListTables(std::vector<std::wstring>* names);
    // Reads the listed table `name` (compared without case); true when its
    // column names were read.
    bool OpenTable(const std::wstring& name);
    bool IsExcel() const { return excel_; }

private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    std::vector<std::wstring> tableNames_, tableOwners_, tableQualifiers_;
    std::vector<std::wstring> columnNames_;
    std::vector<std::vector<std::wstring>> records_;
    bool namesKnown_ = false;
    bool excel_ = false;
    std::wstring quote_;  // the driver's identifier quote
    int row_ = 0;
    int col_ = -1;
    int columns_ = 0;
};
