/*
 * Turns the rows of a menu statement into categories with items, paints them from the top down and
 * finds the element under the mouse from the rectangles the last paint left behind. LoadRows
 * builds the tree, Paint gives each visible row its rectangle, MouseMove turns a point into a
 * hover pointer, and MouseUp acts on that pointer without any coordinates. Hit testing therefore
 * needs a Paint after a load or a toggle, and MouseUp needs a MouseMove before it. The hover
 * pointers point into the owned tree, so Clear resets them before it frees the categories.
 */
#include "pages/QyrMenu.h"

#include "base/StringIniFile.h"
#include "sql/QyrSqlDialect.h"

namespace {

const QString MenuSection = QStringLiteral("Menu");

} // namespace

TQyrMenuItem& TQyrMenuCategory::AddItem(const QString& AText, const QString& ACommand)
{
    auto item = std::make_unique<TQyrMenuItem>();
    item->Text = AText;
    item->Command = ACommand;
    item->Category = this;
    Items.push_back(std::move(item));
    return *Items.back();
}

QString TQyrMenu::BuiltInStatement(TQyrGeneration AGeneration, const TQyrSqlDialect& ADialect)
{
    if (AGeneration == TQyrGeneration::bg303ZORV)
        return QString();
    // bg301 stores status as text and sorts by "sort".
    const bool textStatus = AGeneration == TQyrGeneration::bg301;
    const QString st = textStatus ? QStringLiteral("'1'") : QStringLiteral("1");
    // The statement's %1 takes the status literal, %2 the path comparison and %3 both sort
    // columns, so bg301 ends in "order by c.sort, i.sort". The three texts go into a single arg
    // call, which keeps a percent sign in the dialect's text from being taken for another marker.
    const QString sort = textStatus ? QStringLiteral("sort") : QStringLiteral("csort");
    // The user's group g2 lies at or below the assigned group g1 when g2's
    // path begins with g1's path, compared as an exact prefix.
    return QStringLiteral(
               "select c.name as catname, i.name, i.command from menu_category c "
               "inner join menu_item i on c.menu_category_id = i.menu_category_id and i.status = %1 "
               "inner join menu_item2group g on g.menu_item_id = i.menu_item_id and g.status = %1 "
               "inner join user_group g1 on g1.user_group_id = g.user_group_id and g1.status = %1 "
               "inner join user_group g2 on %2 and g2.status = %1 "
               "inner join user_user2group t on t.user_group_id = g2.user_group_id and t.status = %1 "
               "and t.user_user_id = :kid where c.status = %1 order by c.%3, i.%3")
        .arg(st, ADialect.StartsWith(QStringLiteral("g2.path"), QStringLiteral("g1.path")), sort);
}

void TQyrMenu::Clear()
{
    FHoverCategory = nullptr;
    FHoverItem = nullptr;
    FCategories.clear();
}

TQyrMenuCategory& TQyrMenu::AddCategory(const QString& AText)
{
    auto category = std::make_unique<TQyrMenuCategory>();
    category->Text = AText;
    FCategories.push_back(std::move(category));
    return *FCategories.back();
}

void TQyrMenu::LoadRows(const std::vector<TRow>& ARows, const TTranslate& ATranslate)
{
    Clear();
    QString previous;
    for (const TRow& row : ARows) {
        // Only neighbouring rows are compared: names A, A, B, A give three categories A, B, A, so
        // the rows of a category must arrive together. A leading row with an empty name opens no
        // category and its item is dropped, while an empty name after A does open one.
        const QString t = ATranslate ? ATranslate(row.CatName) : row.CatName;
        if (t != previous)
            AddCategory(t);
        previous = t;
        if (!FCategories.empty())
            FCategories.back()->AddItem(ATranslate ? ATranslate(row.Name) : row.Name, row.Command);
    }
}

void TQyrMenu::SaveState(TStringIniFile& AUserIni) const
{
    // The text is the key, so two categories with the same text share one entry.
    for (const auto& c : FCategories)
        AUserIni.WriteBool(MenuSection, c->Text, c->Expanded);
}

void TQyrMenu::RestoreState(const TStringIniFile& AUserIni)
{
    // Needs the categories of LoadRows to be there already. It sets Expanded directly and raises
    // no OnRepaint, unlike SetExpanded.
    for (const auto& c : FCategories)
        c->Expanded = AUserIni.ReadBool(MenuSection, c->Text, true);
}

void TQyrMenu::PaintRow(IQyrCanvas& ACanvas, const QString& AText, bool AHover, double ALeft, double AWidth,
                        QRectF& ARect)
{
    // FPaintTop is the running top edge. With AWidth 200 and ALeft 12, the third row spans x 12 to
    // 198 and y 50 to 75.
    ARect = QRectF(QPointF(ALeft, FPaintTop), QPointF(AWidth - 2, FPaintTop + RowHeight));
    ACanvas.DrawText(ARect, AText, AHover ? HoverColor : TextColor, TQyrTextFormat{});
    FPaintTop += RowHeight;
}

void TQyrMenu::Paint(IQyrCanvas& ACanvas, double AWidth)
{
    FPaintTop = 0;
    TQyrCanvasFont normal = ACanvas.Font();
    normal.Bold = false;
    TQyrCanvasFont bold = normal;
    bold.Bold = true;
    ACanvas.SetOpacity(1);
    for (const auto& c : FCategories) {
        ACanvas.SetFont(bold);
        PaintRow(ACanvas, c->Text, FHoverCategory == c.get(), 2, AWidth, c->Rect);
        // A closed category keeps the header alone as RectAll; an open one is stretched below to
        // its last item. Items of a closed category keep rectangles from an earlier paint, so
        // MouseMove must not test them.
        c->RectAll = c->Rect;
        ACanvas.SetFont(normal);
        if (!c->Expanded)
            continue;
        for (const auto& item : c->Items)
            PaintRow(ACanvas, item->Text, FHoverItem == item.get(), 12, AWidth, item->Rect);
        c->RectAll.setBottom(FPaintTop);
    }
}

bool TQyrMenu::MouseMove(double AX, double AY, double AWidth)
{
    TQyrMenuCategory* oldCategory = FHoverCategory;
    TQyrMenuItem* oldItem = FHoverItem;
    FHoverCategory = nullptr;
    FHoverItem = nullptr;
    const QPointF p(AX, AY);
    // At a width of 200, x from 170 on marks nothing, although rows are painted up to 198.
    if (AX < AWidth - DeadZone) {
        for (const auto& c : FCategories) {
            if (!c->RectAll.contains(p))
                continue;
            // QRectF counts its edges as inside, so a point on the edge shared by two rows goes to
            // the upper one, which is tested first.
            if (!c->Expanded || c->Rect.contains(p)) {
                FHoverCategory = c.get();
                break;
            }
            for (const auto& item : c->Items) {
                if (item->Rect.contains(p)) {
                    FHoverItem = item.get();
                    break;
                }
            }
            if (FHoverItem)
                break;
        }
    }
    // Comparing with the old pointers spares a repaint while the mouse stays within one row.
    const bool changed = oldCategory != FHoverCategory || oldItem != FHoverItem;
    if (changed && OnRepaint)
        OnRepaint();
    return changed;
}

bool TQyrMenu::MouseLeave()
{
    if (!FHoverCategory && !FHoverItem)
        return false;
    FHoverCategory = nullptr;
    FHoverItem = nullptr;
    if (OnRepaint)
        OnRepaint();
    return true;
}

void TQyrMenu::SetExpanded(TQyrMenuCategory& ACategory, bool AValue)
{
    if (ACategory.Expanded == AValue)
        return;
    ACategory.Expanded = AValue;
    if (OnRepaint)
        OnRepaint();
}

void TQyrMenu::MouseUp(bool ACtrl)
{
    if (FHoverCategory) {
        SetExpanded(*FHoverCategory, !FHoverCategory->Expanded);
    } else if (FHoverItem) {
        if (OnMenuClick)
            OnMenuClick(*FHoverItem, FHoverItem->Command, ACtrl);
    }
}

QStringList TQyrMenu::DumpLines() const
{
    QStringList lines;
    for (const auto& c : FCategories) {
        lines << c->Text;
        if (c->Expanded) {
            for (const auto& item : c->Items)
                lines << QStringLiteral("  ") + item->Text;
        }
    }
    return lines;
}
