#pragma once
// The filter of a grid segment as a grid of its own: one row per shown
// column of the target grid with an operator (from the operator list) and up
// to two values, built as a page (one division, one category "Filter", one
// grid segment). Apply turns the rows into the target's filter statement;
// Clear all empties the rows and leaves the target alone. The dialog around
// it (buttons, scaling, modality) lives in client/.
//
// Errors: none of its own; the target's filter handlers may raise and their
// errors pass through Apply. Main thread only.

#include "data/QyrComboHelper.h"
#include "pages/QyrPage.h"

#include <memory>

class TQyrGridFilterDialog
{
public:
    // The columns of the filter grid.
    enum TCol { colNo, colField, colOperator, colWert1, colWert2 };

    // Nothing is built for a segment that is not a grid segment (Built() false).
    explicit TQyrGridFilterDialog(TQyrPageSegment* ASegment);
    ~TQyrGridFilterDialog();

    static bool CanFilter(const TQyrPageSegment* ASegment);
    bool Built() const { return FFilterGrid != nullptr; }
    TQyrPage& Page() { return *FPage; }
    TQyrPageSegment* FilterSegment() const { return FFgSegment; }
    TQyrSimpleGrid* FilterGrid() const { return FFilterGrid; }
    const TQyrComboHelper& Operators() const { return FFilterHelper; }

    // Empties Operator, Wert 1 and Wert 2 of every row.
    void ClearAll();
    // The rows as the target's filter statement (the inline editor saved first).
    void Apply();
    // The statement the rows make now.
    QString Statement();

private:
    TQyrPageSegment* FSegment;
    std::unique_ptr<TQyrPage> FPage;
    TQyrPageSegment* FFgSegment = nullptr;
    TQyrSimpleGrid* FFilterGrid = nullptr;
    TQyrComboHelper FFilterHelper{false};
};
