#pragma once
// The statements and transactions of the game service's file
// (com/gcenter/sqlite/GameSvcStore.h), shared by the store's sources.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "com/gcenter/sqlite/GameSvcStore.h"

namespace qor::com::gcsvc {

// One use of a statement the store prepared once; every value is bound,
// never spliced into the text. Leaving the use resets the statement and
// clears its values.
class CStmt {
public:
    explicit CStmt(sqlite3_stmt* stmt) : mStmt(stmt) {}
    ~CStmt()
    {
        if (!mStmt) return;
        sqlite3_reset(mStmt);
        sqlite3_clear_bindings(mStmt);
    }
    CStmt(const CStmt&) = delete;
    CStmt& operator=(const CStmt&) = delete;

    bool Ok() const { return mStmt != nullptr; }
    CStmt& Text(int index, const std::string& text)
    {
        if (mStmt) sqlite3_bind_text(mStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStmt& Int(int index, std::int64_t value)
    {
        if (mStmt) sqlite3_bind_int64(mStmt, index, value);
        return *this;
    }
    CStmt& Real(int index, double value)
    {
        if (mStmt) sqlite3_bind_double(mStmt, index, value);
        return *this;
    }
    CStmt& Blob(int index, const std::vector<std::uint8_t>& bytes)
    {
        if (mStmt) sqlite3_bind_blob(mStmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return mStmt ? sqlite3_step(mStmt) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    // The first column of the only row, or `otherwise` when there is none.
    bool One(std::int64_t* value, std::int64_t otherwise = 0)
    {
        const int rc = Step();
        *value = rc == SQLITE_ROW ? ColInt(0) : otherwise;
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // Column readers bound the text they copy, whatever the file holds.
    std::string ColText(int column) const
    {
        const unsigned char* text = sqlite3_column_text(mStmt, column);
        const int length = sqlite3_column_bytes(mStmt, column);
        if (!text || length <= 0) return {};
        return std::string(reinterpret_cast<const char*>(text),
                           std::min<std::size_t>(static_cast<std::size_t>(length), CGameSvcStore::kMaxText));
    }
    std::int64_t ColInt(int column) const { return sqlite3_column_int64(mStmt, column); }
    double ColReal(int column) const { return sqlite3_column_double(mStmt, column); }
    std::vector<std::uint8_t> ColBlob(int column) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(mStmt, column));
        const int length = sqlite3_column_bytes(mStmt, column);
        if (!bytes || length <= 0) return {};
        return std::vector<std::uint8_t>(bytes, bytes + length);
    }

private:
    sqlite3_stmt* mStmt = nullptr;
};

// A run of writes that is one transaction, or a part of the one open: all or
// nothing. Its three statements (open, release, roll back to) are the
// store's, prepared once.
class CSavepoint {
public:
    CSavepoint(sqlite3_stmt* open, sqlite3_stmt* release, sqlite3_stmt* undo) : mRelease(release), mUndo(undo)
    {
        mOpen = release && undo && CStmt(open).Run();
    }
    ~CSavepoint()
    {
        if (mOpen) Undo();
    }
    CSavepoint(const CSavepoint&) = delete;
    CSavepoint& operator=(const CSavepoint&) = delete;
    bool Release()
    {
        if (!mOpen) return false;
        mOpen = false;
        if (CStmt(mRelease).Run()) return true;
        Undo();
        return false;
    }

private:
    void Undo()
    {
        (void)CStmt(mUndo).Run();
        (void)CStmt(mRelease).Run();
    }
    sqlite3_stmt* mRelease;
    sqlite3_stmt* mUndo;
    bool mOpen = false;
};

inline bool Fits(const std::string& text) { return text.size() <= CGameSvcStore::kMaxText; }
inline bool FitsId(const std::string& id) { return !id.empty() && Fits(id); }

} // namespace qor::com::gcsvc
