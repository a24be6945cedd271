#pragma once
// The titled, collapsible groups of a primary division: a category holds
// segments, opens and closes them by their OpenClose, and computes its
// height; the collection shares the division's width among the categories
// that size themselves.
//
// Errors: a handler of the page's OnOpenClose may raise; its error passes
// through. Main thread only.

#include "pages/QyrPageParents.h"
#include "pages/QyrPageSegment.h"

#include <QChar>
#include <QString>

#include <memory>
#include <vector>

class TQyrPageCategory
{
public:
    // Height of the header row; the scroll box below leaves 8 at the bottom.
    static constexpr float HeaderHeight = 30;
    static constexpr float BottomMargin = 8;

    TQyrPageCategory(TQyrPageCategories* ACategories, bool AFirst);
    ~TQyrPageCategory();
    TQyrPageCategory(const TQyrPageCategory&) = delete;
    TQyrPageCategory& operator=(const TQyrPageCategory&) = delete;

    const TQyrPageParents& Parents() const { return FParents; }
    TQyrPageSegments* Segments() const { return FSegments.get(); }
    bool IsVertical() const { return FIsVertical; }
    // The first category has no splitter bar in front of it.
    bool HasSplitter() const { return FHasSplitter; }

    float Size() const { return FSize; }
    void SetSize(float AValue);
    bool AutoSize = false;
    bool HasPlus = false;
    QString LineP;
    QString OpenCloseIni;
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    bool Opened() const { return FOpened; }
    // Shows and hides the segments, raises OnOpenClose (with OpenCloseIni),
    // recomputes the division's height and queues "repaint" and "dia_zoom0".
    void SetOpened(bool AValue);
    // U+F146 (open) or U+F0FE (closed), once SetOpened ran; "+" before.
    QString ToggleGlyph() const { return FToggleGlyph; }
    // The header's height + 8 plus the heights of the visible segments.
    float CalcHeight();

    float PanelWidth() const;
    float PanelHeight() const;
    void SetPanelWidth(float AValue) { FPanelWidth = AValue; }
    void SetPanelHeight(float AValue) { FPanelHeight = AValue; }
    // The height of the scroll box that holds the segment panels.
    float ScrollHeight() const;

private:
    TQyrPageParents FParents;
    std::unique_ptr<TQyrPageSegments> FSegments;
    bool FIsVertical;
    bool FHasSplitter;
    float FSize = 300;
    float FPanelWidth = -1;    // -1: the division's width
    float FPanelHeight = 300;
    QString FCaption = QStringLiteral("Category");
    QString FToggleGlyph = QStringLiteral("+");
    bool FOpened = false;
};

class TQyrPageCategories
{
public:
    explicit TQyrPageCategories(TQyrPagePrimaryDiv* ADivision);
    ~TQyrPageCategories();
    const TQyrPageParents& Parents() const { return FParents; }
    int Count() const { return int(FItems.size()); }
    TQyrPageCategory* Item(int AIndex) const;
    TQyrPageCategory* Add();
    TQyrPageCategory* Insert(int AIndex);
    bool DoAutoSize = false;
    // While DoAutoSize: the categories with AutoSize share the division's
    // width left by the others in the proportion of their sizes.
    void SetAutoSize();

private:
    TQyrPageParents FParents;
    std::vector<std::unique_ptr<TQyrPageCategory>> FItems;
};
