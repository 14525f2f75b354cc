/*
 * Reads database tables through ODBC and hands them out cell by cell. OdbcConnection owns the
 * environment and the connection, while CReadODBCData only borrows the connection's handle, so the
 * connection has to stay open as long as a reader uses it. A reader goes through Open, ListTables
 * and OpenTable in that order, since OpenTable accepts only listed names. OpenTable loads the
 * whole table into memory, and Next then walks over it with the column names as row 0.
 */
#include "OdbcData.h"
#include <algorithm>
#include <cwchar>
#include <new>

namespace {

// A statement of the connection; none when it cannot be allocated.
UniqueOdbcStmt NewStatement(SQLHDBC dbc) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (dbc == SQL_NULL_HDBC || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h))) return UniqueOdbcStmt();
    return UniqueOdbcStmt(h);
}

// An ODBC 3 environment; none when the driver manager cannot give one.
UniqueOdbcEnv NewEnvironment() {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return UniqueOdbcEnv();
    // The version has to be set before a connection is allocated from the environment; the driver
    // manager refuses it otherwise.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    return UniqueOdbcEnv(h);
}

// A column of the current row as text; empty for NULL or on failure.
std::wstring GetText(SQLHSTMT stmt, SQLUSMALLINT col) {
    std::wstring value;
    SQLWCHAR chunk[1024];
    for (;;) {
        SQLLEN ind = 0;
        // Each further call for the same column returns the next part of a long value. 3000
        // characters arrive as 1023, 1023 and 954, and the last part comes with SQL_SUCCESS.
        SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, chunk, sizeof chunk, &ind);
        if (rc == SQL_NO_DATA) break;
        // A failure after the first part returns what was read up to then.
        if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) return value;
        // One character of the chunk is the null that the driver writes, and it is not part of the
        // value.
        size_t room = sizeof chunk / sizeof chunk[0] - 1;
        // The indicator is the number of bytes still left before this call, not what fits into the
        // chunk, and it may be unknown. In both cases the chunk is full.
        size_t got = (ind == SQL_NO_TOTAL || ind < 0 || (size_t)ind / sizeof(SQLWCHAR) > room)
                         ? room
                         : (size_t)ind / sizeof(SQLWCHAR);
        value.append(reinterpret_cast<wchar_t*>(chunk), got);
        if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to come
    }
    return value;
}

// A null argument tells the catalog call not to filter by that name, whereas an empty string would
// ask for entries without one.
const SQLWCHAR* Arg(const std::wstring& s) {
    return s.empty() ? nullptr : reinterpret_cast<const SQLWCHAR*>(s.c_str());
}

}  // namespace

// Joins up to 19 diagnostic records with line feeds. firstState gets the five-character SQLSTATE
// of the first record and is left as it was when there is none.
std::wstring OdbcDiagText(SQLSMALLINT type, SQLHANDLE handle, std::wstring* firstState) {
    std::wstring text;
    if (handle == SQL_NULL_HANDLE) return text;
    for (SQLSMALLINT i = 1; i < 20; ++i) {
        SQLWCHAR state[6] = {0}, msg[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, msg, 1024, &len);
        if (!SQL_SUCCEEDED(rc)) break;
        if (i == 1 && firstState) firstState->assign(reinterpret_cast<wchar_t*>(state));
        if (!text.empty()) text += L"\n";
        text += reinterpret_cast<wchar_t*>(msg);
    }
    return text;
}

OdbcOpenResult OdbcConnection::Open(const std::wstring& connect, HWND owner, bool prompt, std::wstring* error) {
    // Makes a second Open on the same object start afresh.
    Close();
    error->clear();
    env_ = NewEnvironment();
    if (!env_) {
        *error = L"The ODBC environment could not be allocated.";
        return ODBC_OPEN_DB_ERROR;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_.get(), &dbc))) {
        std::wstring state;
        *error = OdbcDiagText(SQL_HANDLE_ENV, env_.get(), &state);
        if (error->empty()) *error = L"The ODBC connection could not be allocated.";
        // HY001 is ODBC's state for a failed memory allocation.
        return state == L"HY001" ? ODBC_OPEN_NO_MEMORY : ODBC_OPEN_DB_ERROR;
    }
    dbc_.reset(dbc);
    // Set before connecting. The result is not checked, so a driver that does not know the
    // attribute can still connect.
    SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_ONLY, 0);
    // SQLDriverConnectW takes a writable buffer, so it gets a copy with its own terminating null.
    std::vector<SQLWCHAR> in(connect.begin(), connect.end());
    in.push_back(0);
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    // Without a prompt the connection string must be complete, because the driver cannot ask for
    // what is missing.
    SQLRETURN rc = SQLDriverConnectW(dbc, prompt ? owner : nullptr, in.data(), SQL_NTS, out, 1024, &outLen,
                                     prompt ? SQL_DRIVER_PROMPT : SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // The messages belong to the connection handle, so they have to be read before Close frees
        // it.
        std::wstring state;
        *error = OdbcDiagText(SQL_HANDLE_DBC, dbc, &state);
        if (error->empty()) *error = L"The data source could not be opened.";
        Close();
        return state == L"HY001" ? ODBC_OPEN_NO_MEMORY : ODBC_OPEN_DB_ERROR;
    }
    connected_ = true;
    return ODBC_OPEN_OK;
}

void OdbcConnection::Close() {
    // ODBC wants this order: disconnect, free the connection, then free the environment.
    // SQLDisconnect is left out for a handle that was allocated but never connected.
    if (connected_) SQLDisconnect(dbc_.get());
    connected_ = false;
    dbc_.reset();
    env_.reset();
}

// Returns false only when there is no environment. An empty list with true means that no driver
// was returned.
bool EnumOdbcDrivers(std::vector<OdbcDriver>* drivers) {
    drivers->clear();
    UniqueOdbcEnv env = NewEnvironment();
    if (!env) return false;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR desc[129] = {0}, attrs[1025] = {0};
        SQLSMALLINT descLen = 0, attrLen = 0;
        SQLRETURN rc = SQLDriversW(env.get(), dir, desc, 129, &descLen, attrs, 1025, &attrLen);
        dir = SQL_FETCH_NEXT;
        if (!SQL_SUCCEEDED(rc)) break;
        OdbcDriver d;
        d.description = reinterpret_cast<wchar_t*>(desc);
        // NUL-separated "Key=Value" strings, ended by an empty one.
        int limit = std::min<int>(attrLen, 1024);
        // A=1 and B=2, each followed by a null, start at 0 and 4; the empty string at 8 ends the
        // loop. The limit keeps it inside the buffer when the driver reports more than was stored.
        for (int i = 0; i < limit && attrs[i];) {
            int j = i;
            while (j < limit && attrs[j]) ++j;
            d.attributes.emplace_back(reinterpret_cast<wchar_t*>(attrs + i), j - i);
            i = j + 1;
        }
        drivers->push_back(std::move(d));
    }
    return true;
}

namespace {
// value between open and close, with close doubled inside it so that the
// value cannot end early.
std::wstring Enclose(const std::wstring& value, wchar_t open, wchar_t close) {
    std::wstring out(1, open);
    for (wchar_t ch : value) {
        out += ch;
        if (ch == close) out += close;
    }
    return out + close;
}
}  // namespace

std::wstring QuoteConnectValue(const std::wstring& value) { return Enclose(value, L'{', L'}'); }

std::wstring FindDriverForFile(const std::wstring& path, const std::vector<OdbcDriver>& drivers) {
    size_t dot = path.rfind(L'.');
    // The dot stays part of the extension: sales.mdb looks for ".mdb", which a description with
    // "(*.mdb)" contains. The comparison minds case, the first driver that fits wins, and an empty
    // result means none did.
    std::wstring ext = dot == std::wstring::npos ? path : path.substr(dot);
    for (const OdbcDriver& d : drivers)
        if (d.description.find(ext) != std::wstring::npos) return d.description;
    return std::wstring();
}

std::wstring BuildFileConnectString(const std::wstring& path, const std::wstring& driver) {
    return L"DBQ=" + QuoteConnectValue(path) + L";DRIVER=" + QuoteConnectValue(driver) + L";";
}

std::wstring BuildSelectStatement(const std::wstring& table, const std::wstring& quote) {
    // A driver without identifier quoting reports a blank as its quote character; the name then
    // goes into square brackets, as in [Sheet1$].
    if (quote.empty() || quote[0] == L' ') return L"SELECT * FROM " + Enclose(table, L'[', L']');
    return L"SELECT * FROM " + Enclose(table, quote[0], quote[0]);
}

// Only the first six characters count, in any case: "Driver={X};" is a connection string, a path
// such as C:\data.mdb is not.
bool IsConnectString(const std::wstring& source) {
    return source.size() >= 6 && _wcsnicmp(source.c_str(), L"DRIVER", 6) == 0;
}

// ---------------------------------------------------------------- reader

void CReadODBCData::Open(const OdbcConnection* connection) {
    // A null connection leaves the reader without a handle, and the later calls then find nothing
    // to read.
    dbc_ = connection ? connection->Hdbc() : SQL_NULL_HDBC;
    excel_ = false;
    quote_.clear();
    if (dbc_ == SQL_NULL_HDBC) return;
    SQLWCHAR name[256] = {0};
    SQLSMALLINT len = 0;
    // SQLGetInfoW takes the buffer size in bytes, hence sizeof and not a number of characters.
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_SERVER_NAME, name, sizeof name, &len)))
        excel_ = _wcsicmp(reinterpret_cast<wchar_t*>(name), L"EXCEL") == 0;
    SQLWCHAR quote[8] = {0};
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &len)))
        quote_ = reinterpret_cast<wchar_t*>(quote);
}

int CReadODBCData::GetRowCount() { return (int)records_.size() + (namesKnown_ ? 1 : 0); }

void CReadODBCData::Reset() {
    row_ = 0;
    // Next moves on before it reads, so the walk starts one column before the first.
    col_ = -1;
}

void CReadODBCData::ListTables(std::vector<std::wstring>* names) {
    UniqueOdbcStmt stmt = NewStatement(dbc_);
    if (!stmt) return;
    if (!SQL_SUCCEEDED(SQLTablesW(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))) return;
    while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
        // The columns of the catalog result are qualifier, owner, table name and type. They are
        // read in rising order because some drivers allow nothing else with SQLGetData.
        std::wstring qualifier = GetText(stmt.get(), 1).substr(0, 255);
        std::wstring owner = GetText(stmt.get(), 2).substr(0, 255);
        std::wstring table = GetText(stmt.get(), 3).substr(0, 255);
        std::wstring type = GetText(stmt.get(), 4).substr(0, 255);
        // The Excel driver reports worksheets, whose names end in $, as system tables, so these
        // are kept.
        bool sheet = !table.empty() && table.back() == L'$';
        if (_wcsicmp(type.c_str(), L"SYSTEM TABLE") == 0 && !sheet) continue;
        // The three lists run in parallel by index, and OpenTable relies on that. They are added
        // to, not cleared, so a second call would list the tables twice.
        tableNames_.push_back(table);
        tableOwners_.push_back(owner);
        tableQualifiers_.push_back(qualifier);
        if (names) names->push_back(table);
    }
}

bool CReadODBCData::OpenTable(const std::wstring& name) {
    size_t index = tableNames_.size();
    for (size_t i = 0; i < tableNames_.size(); ++i)
        if (_wcsicmp(tableNames_[i].c_str(), name.c_str()) == 0) {
            index = i;
            break;
        }
    // An unknown name returns before anything is cleared, so a table opened earlier can still be
    // read.
    if (index == tableNames_.size()) return false;
    const std::wstring& table = tableNames_[index];

    records_.clear();
    columnNames_.clear();
    columns_ = 0;
    namesKnown_ = false;
    std::vector<std::wstring> resultNames;
    {
        // The block ends this statement before the next one is created, since some drivers allow
        // only one active statement on a connection.
        UniqueOdbcStmt stmt = NewStatement(dbc_);
        if (!stmt) return false;
        std::wstring sql = BuildSelectStatement(table, quote_);
        std::vector<SQLWCHAR> text(sql.begin(), sql.end());
        text.push_back(0);
        if (SQL_SUCCEEDED(SQLExecDirectW(stmt.get(), text.data(), SQL_NTS))) {
            SQLSMALLINT n = 0;
            if (SQL_SUCCEEDED(SQLNumResultCols(stmt.get(), &n))) columns_ = n;
            for (SQLSMALLINT c = 1; c <= n; ++c) {
                SQLWCHAR colName[256] = {0};
                SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
                SQLULEN size = 0;
                SQLDescribeColW(stmt.get(), c, colName, 256, &len, &type, &size, &digits, &nullable);
                resultNames.emplace_back(reinterpret_cast<wchar_t*>(colName));
            }
            // A failure part way keeps the records read so far.
            try {
                while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
                    std::vector<std::wstring> record;
                    record.reserve(columns_);
                    // GetText gives an empty text for NULL, so each record has exactly columns_
                    // entries, as Next expects.
                    for (int c = 1; c <= columns_; ++c) record.push_back(GetText(stmt.get(), (SQLUSMALLINT)c));
                    records_.push_back(std::move(record));
                }
            } catch (const std::bad_alloc&) {}
        }
    }
    Reset();

    UniqueOdbcStmt cols = NewStatement(dbc_);
    if (!cols) return false;
    const std::wstring& qualifier = tableQualifiers_[index];
    const std::wstring& owner = tableOwners_[index];
    if (!SQL_SUCCEEDED(SQLColumnsW(cols.get(), (SQLWCHAR*)Arg(qualifier), SQL_NTS, (SQLWCHAR*)Arg(owner), SQL_NTS,
                                   (SQLWCHAR*)Arg(table), SQL_NTS, nullptr, 0)))
        return false;
    while (SQL_SUCCEEDED(SQLFetch(cols.get()))) {
        // The table argument is a search pattern ('_' and '%'): keep exact names only.
        if (GetText(cols.get(), 3) != table) continue;
        columnNames_.push_back(GetText(cols.get(), 4));
    }
    // Names that do not match the result's columns come from the result itself.
    if ((int)columnNames_.size() != columns_ && (int)resultNames.size() == columns_) columnNames_ = resultNames;
    // Set only after all steps succeeded. From here on GetRowCount includes the row of names, and
    // Next shifts the records down by one.
    namesKnown_ = true;
    return true;
}

// Returns the number of characters stored, or -1 at the end. An empty cell gives 0, so callers
// have to test for less than zero. The size is in bytes, and a longer value is cut: 8 bytes hold 3
// characters and the null.
int CReadODBCData::Next(int* row, int* col, wchar_t* buf, int sizeBytes) {
    int capacity = sizeBytes > 0 ? sizeBytes / (int)sizeof(wchar_t) : 0;
    if (buf && capacity > 0) buf[0] = 0;
    if (GetRowCount() == 0 || columns_ <= 0) return -1;
    // Walks along the row, then to the next one. Two columns with names and one record give (0,0),
    // (0,1), (1,0) and (1,1); the next step finds no record and returns -1.
    if (++col_ >= columns_) {
        col_ = 0;
        if (records_.empty()) return -1;
        ++row_;
    }
    int record = namesKnown_ ? row_ - 1 : row_;
    const std::wstring* value = nullptr;
    std::wstring empty;
    if (namesKnown_ && row_ == 0) {
        // A column without a known name gets an empty one, so the row of names is as wide as the
        // records.
        value = col_ < (int)columnNames_.size() ? &columnNames_[col_] : &empty;
    } else {
        if (record >= (int)records_.size()) return -1;
        value = &records_[record][col_];
    }
    *row = row_;
    *col = col_;
    int stored = 0;
    if (buf && capacity > 0) {
        stored = std::min((int)value->size(), capacity - 1);
        wmemcpy(buf, value->data(), stored);
        buf[stored] = 0;
    }
    return stored;
}
