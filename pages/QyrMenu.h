#pragma once
// The category menu at the side of the client's main window: categories in
// display order, each a bold header that opens and closes, with its items
// under it; an item carries a command. The model lays itself out and paints
// through IQyrCanvas (rows of 25 pixels, categories inset 2, items 12), keeps
// the element under the mouse (the rightmost 30 pixels never mark one), and
// turns clicks into toggles and OnMenuClick. Its rows come from the menu
// statement (BuiltInStatement, or a developer text) by LoadRows; which
// categories are open is kept per translated text in the per-user file
// (section Menu, "1"/"0").
//
// Errors: none of its own. Threads: the user-interface thread.

#include "pages/QyrCanvas.h"
#include "pages/QyrStyleColors.h"
#include "base/QyrTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TStringIniFile;
class TQyrSqlDialect;
class TQyrMenu;
class TQyrMenuCategory;

class TQyrMenuItem
{
public:
    QString Text;
    QString Command;
    QRectF Rect;  // from the last paint
    TQyrMenuCategory* Category = nullptr;
};

class TQyrMenuCategory
{
public:
    QString Text;
    bool Expanded = true;
    std::vector<std::unique_ptr<TQyrMenuItem>> Items;
    QRectF Rect;     // the header, from the last paint
    QRectF RectAll;  // header and items, from the last paint

    TQyrMenuItem& AddItem(const QString& AText, const QString& ACommand);
};

class TQyrMenu
{
public:
    using TMenuClick = std::function<void(TQyrMenuItem& ASender, const QString& ACommand, bool AInNewTab)>;
    using TTranslate = std::function<QString(const QString& AText)>;
    static constexpr double RowHeight = 25;
    static constexpr double MinHeight = 100;
    static constexpr double DeadZone = 30;
    static constexpr TQyrColor HoverColor = 0xFFDDDDFF;
    static constexpr TQyrColor TextColor = 0xFF777777;

    // The built-in menu statement of a schema generation, with the user's
    // groups compared to the assigned groups as an exact path prefix through
    // ADialect; empty for bg303ZORV, which has none. Binds :kid.
    static QString BuiltInStatement(TQyrGeneration AGeneration, const TQyrSqlDialect& ADialect);

    // One row of the menu statement: category name, item name, command.
    struct TRow
    {
        QString CatName;
        QString Name;
        QString Command;
    };
    // Replaces the categories by those of ARows (in order): a category
    // starts whenever the translated category name differs from the previous
    // row's (the empty text before the first row); an item joins the current
    // category, none before the first. New categories are open.
    void LoadRows(const std::vector<TRow>& ARows, const TTranslate& ATranslate);
    void Clear();

    const std::vector<std::unique_ptr<TQyrMenuCategory>>& Categories() const { return FCategories; }
    TQyrMenuCategory& AddCategory(const QString& AText);

    // Section Menu, key = a category's text: "1"/"0" (missing: open).
    void SaveState(TStringIniFile& AUserIni) const;
    void RestoreState(const TStringIniFile& AUserIni);

    // Paints every category and its open items from the top, and sets the
    // painted height (at least MinHeight).
    void Paint(IQyrCanvas& ACanvas, double AWidth);
    double PaintedHeight() const { return FPaintTop < MinHeight ? MinHeight : FPaintTop; }

    // The element under the mouse at AX, AY of a panel AWidth wide; true
    // when it changed (the view repaints).
    bool MouseMove(double AX, double AY, double AWidth);
    // Leaving the panel clears the mark; true when it changed.
    bool MouseLeave();
    // Toggles the category or clicks the item under the mouse.
    void MouseUp(bool ACtrl);
    TQyrMenuCategory* HoverCategory() const { return FHoverCategory; }
    TQyrMenuItem* HoverItem() const { return FHoverItem; }

    // The rows as the automation dump lists them: categories flush, items
    // of open categories indented two blanks.
    QStringList DumpLines() const;

    TMenuClick OnMenuClick;
    std::function<void()> OnRepaint;
    TQyrStyleColors Colors;

private:
    void SetExpanded(TQyrMenuCategory& ACategory, bool AValue);
    void PaintRow(IQyrCanvas& ACanvas, const QString& AText, bool AHover, double ALeft, double AWidth, QRectF& ARect);

    std::vector<std::unique_ptr<TQyrMenuCategory>> FCategories;
    TQyrMenuCategory* FHoverCategory = nullptr;
    TQyrMenuItem* FHoverItem = nullptr;
    double FPaintTop = 0;
};
