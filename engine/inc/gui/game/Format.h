#pragma once
// The formatted-string provider "format": each query makes a text from a
// format text with placeholders, each filled from another query of any
// provider, and rebuilds it when the format or a parameter changes (seen
// through the providers' time stamps).
//
// Description: [ format <format> <parameter 1> <parameter 2> ... ], where
// <format> is a string or an id (the text itself) or an array (a query whose
// text is the format), and each parameter is a query description.
//
// Format text:
//   "%%"        a literal "%"; takes no parameter
//   "%d"        the next parameter's real, truncated toward zero, as an integer
//   "%s"        the next parameter's text
//   "%" + other the next parameter's real with up to two decimals (1.5 gives
//               1.50, 2.0 gives 2, 0.999 gives 1, -1.25 gives -1.25)
//   "&"         a literal "%"
// Parameters are made for the placeholders of the format as it reads when
// the query is created; placeholders past them produce nothing.
#include <cstdint>

#include "dtl/string.h"
#include "dtl/vector.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/IGameDataProvider.h"

namespace qor::gui {

class CFormat : public IGameDataProvider {
public:
    struct TParameter {
        std::uint32_t mConversion = 0; // 1 "%d", 2 "%s", 0 a real
        CGameDataQuery mQuery;
        std::int32_t mTimeStamp = 0;
        dtl::string mText;
        // Read once at least: a provider whose stamp is still 0 (a fixed
        // format, a provider nothing has changed yet) has a value too.
        bool mRead = false;
    };

    struct TQuery {
        dtl::string mFormat;
        std::int32_t mFormatTimeStamp = 0;
        CGameDataQuery mFormatQuery;
        dtl::vector<TParameter*> mParameters; // owned
        dtl::string mResult;
        bool mFormatRead = false; // as TParameter::mRead
    };

    CFormat() = default;
    ~CFormat() override = default;
    CFormat(const CFormat&) = delete;
    CFormat& operator=(const CFormat&) = delete;

    HStrNS GetId() const override;
    // Keeps the manager: parameter queries are created through it.
    void SetGameDataManager(CGameDataManager* manager) override { mManager = manager; }
    CGameDataManager* GetGameDataManager() const { return mManager; }

    void CreateQuery(CGameDataQuery* query, const res::CResLock& description) override;
    void DestroyQuery(CGameDataQuery* query) override;
    // The finished text as last built (GetTimeStamp refreshes it); "" for a
    // query without record.
    const char* QueryString(const CGameDataQuery* query) override;
    // Refreshes the query, then the largest stamp of its format and its
    // parameters; 0 for a query without record.
    std::int32_t GetTimeStamp(const CGameDataQuery* query) const override;

    // Re-reads the format and the parameters whose providers' stamps grew
    // (and those never read yet), and rebuilds the result when one did.
    void UpdateQueryStrings(TQuery* query) const;
    // Builds the result from the format and the parameters' texts.
    void ExecuteQuery(TQuery* query) const;

    // The text of a real for a placeholder other than "%d" and "%s".
    static void FormatReal(float value, char* out, unsigned size);

private:
    CGameDataManager* mManager = nullptr;
};

} // namespace qor::gui
