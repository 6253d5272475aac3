#pragma once
// The last successful answer of every request whose result may be shown
// offline (leaderboards, achievement progress), kept per community and per
// player with its parameters and the time it arrived, and persisted in the
// community's cache file ("QueryOffLine_<type>_<index>.cfg" in the folder
// the cache is given). The cache answers only for the last player who
// logged in (after a restart: the file's "DefaultPlayerId"), and an answer
// carries its date.
//
// An entry is found by its request type and its parameters, byte for byte
// (the parameter writers write the same values as the same bytes).
//
// The file is one binary document {"DefaultPlayerId": id, "Players": [
// {"PlayerId", "DataOffLine": [ {"Type", "Param", "Result", "DateTime"} ]} ]};
// it is rewritten whole, replaced only by a complete new file, and a write
// that fails is reported. Answers arriving close together are written
// together: a new answer is written at once when the file was last written
// kWriteDelayMs ago or more, and otherwise by the first WriteIfDue (the
// module's frame) once that time has passed, by Flush, or when the cache
// ends. A cache write is not waited for on the disk either: a crash or power
// cut costs at most the last answers, and a file that does not read back as
// a document is ignored (the cache starts empty).
//
// Main thread only.

#include "com/ComSystem.h"
#include "com/OffLineFile.h"

namespace qor::com {

class CQueryOffLine {
public:
    // The longest an answer kept in memory waits for its write.
    static constexpr std::int32_t kWriteDelayMs = 10000;

    struct TDataOffLine {
        HStr mType;
        res::CUnmanagedRes mParams;
        res::CUnmanagedRes mResult;
        vyn::TDateTime mDate = vyn::TDateTime::MIN_DATE;

        // The entry's parameters equal `params` byte for byte (null: none).
        bool ParamsAreEquals(const res::CRes* params) const;
    };
    struct TDataOffLinePlayer {
        HStr mPlayerId;
        dtl::vector<TDataOffLine*> mEntries; // owned

        ~TDataOffLinePlayer();
    };

    CQueryOffLine() = default;
    virtual ~CQueryOffLine();
    CQueryOffLine(const CQueryOffLine&) = delete;
    CQueryOffLine& operator=(const CQueryOffLine&) = delete;

    // Ends, keeps the type name and position, places the file in `folder`
    // and loads it. False only when the file name cannot be made (a type
    // name holding a folder separator or "..", a folder too long).
    bool Init(const HStr& name, int index, const char* folder);
    // When initialised: writes answers still waiting, frees every record and
    // clears the flag; the current player stays.
    virtual void End();
    void Logout() {}
    void Clear() {}

    // A bound user becomes the current player and the file is rewritten;
    // false when the write failed (or the handle is unbound).
    bool SetMyUser(const comUser& user);
    // Keeps the finished request's result and date for the current player;
    // false when there is no current player (nothing kept) or a write made
    // at once failed (the cache in memory is updated all the same, and the
    // write is tried again later).
    bool Save(const comQuery& query);
    // The same from the parts of a request: its type and parameters, the
    // answer (none stores an empty one) and the answer's date.
    bool Save(const HStr& type, const res::CRes* params, const res::CRes* result, vyn::TDateTime date);
    // Writes the answers waiting for their write once kWriteDelayMs passed
    // since the last write.
    void WriteIfDue();
    // Writes the answers waiting for their write now; false when that
    // write failed. True when nothing waits.
    [[nodiscard]] bool Flush();
    bool HasUnwrittenAnswers() const { return mUnwritten; }
    // The current player's cached result of that type and parameters with
    // its date in *date, or null. The document is the cache's: valid until
    // that entry is saved again or the cache ends.
    const res::CRes* GetResultOffLine(const HStr& type, const res::CRes* params, vyn::TDateTime* date);
    TDataOffLinePlayer* FindDataOffLinePlayer(const HStr& playerId);

    // Reads the file (appending its records); false when there is none or it
    // holds no document.
    bool LoadReportsFromDisk();
    [[nodiscard]] bool WriteReportToDisk();

    const HStr& GetCurrentPlayer() const { return mCurrentPlayer; }
    unsigned GetPlayerCount() const { return mPlayers.size(); }
    const char* GetFilePath() const { return mFile.GetPath(); }
    bool IsInitialised() const { return mInit; }

private:
    TDataOffLine* FindEntry(TDataOffLinePlayer& player, const HStr& type, const res::CRes* params);
    bool WriteDue() const;

    HStr mName;
    int mIndex = 0;
    HStr mCurrentPlayer;
    bool mInit = false;
    dtl::vector<TDataOffLinePlayer*> mPlayers; // owned
    TOffLineFile mFile;
    // Answers kept since the last write that reached the file.
    bool mUnwritten = false;
    bool mWriteTried = false;  // a write was tried since Init
    std::int32_t mWriteMs = 0; // vynNetClockMili at the last write tried
};

} // namespace qor::com
