#pragma once
// Guards the data keywords of the form module share while they read rows
// into a segment: the loading mark and the row counter, and the named query
// that must be closed however the reading ends; and the watch on a page that
// a row command may clear or rebuild. Main thread only.

#include "pages/QyrPage.h"
#include "pages/QyrPageSegment.h"
#include "sql/QyrDbCon.h"

#include <QString>

namespace QyrFrm {

// The page as it stood when a run of row commands began; Alive is false once
// the page was cleared or rebuilt, and nothing of its segments may be
// touched then.
struct TPageWatch
{
    TQyrPage* Page;
    quint64 Generation;
    explicit TPageWatch(TQyrPage* APage) : Page(APage), Generation(APage ? APage->Generation() : 0) {}
    bool Alive() const { return Page && Page->Generation() == Generation; }
};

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
