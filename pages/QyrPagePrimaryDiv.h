#pragma once
// The primary divisions of a page: bands stacked from the top, or columns
// side by side on a vertical dashboard. A division holds categories and
// takes its height from them, or a share of the page height.
//
// Errors: an index outside the collection raises "List index out of bounds
// (n)". Main thread only.

#include "pages/QyrPageCategory.h"
#include "pages/QyrPageParents.h"

#include <QString>

#include <memory>
#include <vector>

class TQyrPagePrimaryDiv
{
public:
    // The least height of a division that sizes itself from its categories.
    static constexpr float MinHeight = 38;

    explicit TQyrPagePrimaryDiv(TQyrPagePrimaryDivs* ADivisions);
    ~TQyrPagePrimaryDiv();
    TQyrPagePrimaryDiv(const TQyrPagePrimaryDiv&) = delete;
    TQyrPagePrimaryDiv& operator=(const TQyrPagePrimaryDiv&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    TQyrPageCategories* Categories() const { return FCategories.get(); }
    bool IsVertical() const { return FIsVertical; }
    bool AutoSize = false;
    QString LineP;
    // Height of the panel, its width when vertical.
    float Size() const { return FSize; }
    void SetSize(float AValue);
    // On a plain page with AutoSize: the tallest category, at least 38.
    void CalcHeight();
    float PanelWidth() const;
    float PanelHeight() const;

private:
    TQyrPageParents FParents;
    std::unique_ptr<TQyrPageCategories> FCategories;
    bool FIsVertical;
    float FSize = 300;
};

class TQyrPagePrimaryDivs
{
public:
    explicit TQyrPagePrimaryDivs(TQyrPage* APage);
    ~TQyrPagePrimaryDivs();
    const TQyrPageParents& Parents() const { return FParents; }
    int Count() const { return int(FItems.size()); }
    TQyrPagePrimaryDiv* Item(int AIndex) const;
    TQyrPagePrimaryDiv* Add();
    TQyrPagePrimaryDiv* Insert(int AIndex);
    void Clear() { FItems.clear(); }
    // The first segment, in tree order, whose name equals AName ignoring case.
    TQyrPageSegment* FindSegmentByName(const QString& AName) const;
    // A horizontal dashboard: the page height shared among the divisions.
    void ResizeHorz();

private:
    TQyrPageParents FParents;
    std::vector<std::unique_ptr<TQyrPagePrimaryDiv>> FItems;
};
