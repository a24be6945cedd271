#pragma once
// Guards the data keywords of the form module share while they read rows
// into a segment: the loading mark and the row counter, and the named query
// that must be closed however the reading ends. Main thread only.

#include "pages/QyrPageSegment.h"
#include "sql/QyrDbCon.h"

#include <QString>

namespace QyrFrm {

// Sets and clears the segment's loading mark however the keyword ends, and
// ends the row counter of the fill.
class TLoadingScope
{
public:
    TLoadingScope(TQyrPageSegment* ASeg, int& ARowCounter) : FSeg(ASeg), FRow(ARowCounter)
    {
        FSeg->IsDataLoading = true;
    }
    ~TLoadingScope()
    {
        FSeg->IsDataLoading = false;
        FRow = -1;
    }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
    TQyrPageSegment* FSeg;
    int& FRow;
};

// Closes the fill's statement, also when the fill fails half-way, so the
// named query can run again.
class TQueryCloser
{
public:
    TQueryCloser(TQyrDbCon* ACon, const QString& AName) : FCon(ACon), FName(AName) {}
    ~TQueryCloser()
    {
        if (FCon)
            FCon->GetQuery(FName, TQyrQueryType::qtMain)->Close();
    }
    TQueryCloser(const TQueryCloser&) = delete;
    TQueryCloser& operator=(const TQueryCloser&) = delete;

private:
    TQyrDbCon* FCon;
    QString FName;
};

}  // namespace QyrFrm
