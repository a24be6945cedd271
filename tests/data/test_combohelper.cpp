// The lookup list without a database: keys, captions, records and combo boxes.

#include "base/QyrError.h"
#include "base/StringIniFile.h"
#include "data/QyrComboHelper.h"

#include <gtest/gtest.h>

namespace {

// Runs the callable and gives back the message of the EQyrError it threw. A run without an error
// gives the marker text, so it can't be mistaken for an empty message. Other exception types pass
// through and fail the test.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Two keys share the caption Alpha, so a lookup by caption has to choose between them while a
// lookup by key does not.
const QStringList kAbc{QStringLiteral("a=Alpha"), QStringLiteral("b=Beta"), QStringLiteral("c=Alpha")};

} // namespace

TEST(ComboHelper, SelectionByKeyWithAndWithoutEmptyFirstItem)
{
    TQyrComboHelper leer(true);
    leer.FillFromValueList(kAbc);
    ASSERT_EQ(leer.Count(), 4);
    TQyrComboBoxModel combo;
    // An empty key counts as found here, because it selects the blank item at index 0.
    EXPECT_TRUE(leer.FillAndSet(&combo, QString()));
    EXPECT_EQ(combo.Items(), (QStringList{QString(), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                          QStringLiteral("Alpha")}));
    EXPECT_EQ(combo.ItemIndex(), 0);
    // Keys match without regard to case. The blank first item moves each entry up by one, so b,
    // second in the list, is at index 2.
    EXPECT_TRUE(leer.SetGuid(&combo, QStringLiteral("B")));
    EXPECT_EQ(combo.ItemIndex(), 2);
    EXPECT_EQ(leer.GetGuid(&combo), QStringLiteral("b"));
    EXPECT_EQ(leer.GetName(&combo), QStringLiteral("Beta"));
    // An unknown key does not keep the old selection at 2 but falls back to the blank item.
    EXPECT_FALSE(leer.SetGuid(&combo, QStringLiteral("zz")));
    EXPECT_EQ(combo.ItemIndex(), 0);

    TQyrComboHelper plain(false);
    plain.FillFromValueList(kAbc);
    ASSERT_EQ(plain.Count(), 3);
    // The combo still holds the four items of the other helper, so it is refilled before indexes
    // of the three-item list are compared.
    plain.FillComboBox(&combo);
    EXPECT_TRUE(plain.SetGuid(&combo, QStringLiteral("a")));
    EXPECT_FALSE(plain.SetGuid(&combo, QStringLiteral("zz")));
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(plain.GetGuid(&combo), QString());
    // With nothing selected GetGuid gives an empty key, but GetName raises for index -1.
    EXPECT_EQ(ErrorOf([&] { plain.GetName(&combo); }), QStringLiteral("List index out of bounds (-1)"));
    // Without a blank item an empty key clears the selection and still counts as success, unlike
    // the unknown key above.
    EXPECT_TRUE(plain.SetGuid(&combo, QString()));
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_TRUE(plain.FillAndSetName(&combo, QStringLiteral("BETA")));
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_FALSE(plain.SetName(&combo, QStringLiteral("Gamma")));
    EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(ComboHelper, LookupsByKeyCaptionAndIndex)
{
    TQyrComboHelper helper;
    helper.FillFromValueList(kAbc);
    EXPECT_EQ(helper.GetCaptionGuid(QStringLiteral("B")), QStringLiteral("Beta"));
    EXPECT_EQ(helper.GetCaptionGuid(QString()), QString());
    EXPECT_EQ(helper.GetCaptionGuid(QStringLiteral("x")), QString());
    EXPECT_EQ(helper.GetGuidFromCaption(QStringLiteral("alpha")), QStringLiteral("a"));   // the first of two
    EXPECT_EQ(helper.GetGuidFromIndex(2), QStringLiteral("c"));
    EXPECT_EQ(helper.GetGuidFromIndex(3), QString());
    TStringIniFile* record = nullptr;
    ASSERT_TRUE(helper.GetIniGUID(QStringLiteral("C"), record));
    EXPECT_EQ(record->ReadString(QStringLiteral("Data"), QStringLiteral("GUID"), QString()), QStringLiteral("c"));
    ASSERT_TRUE(helper.GetIniCaption(QStringLiteral("BETA"), record));
    EXPECT_EQ(record->ReadString(QStringLiteral("Data"), QStringLiteral("GUID"), QString()), QStringLiteral("b"));
    EXPECT_FALSE(helper.GetIniIndex(-1, record));
    EXPECT_FALSE(helper.GetIniGUID(QStringLiteral("zz"), record));
    EXPECT_EQ(ErrorOf([&] { helper.Strings(3); }), QStringLiteral("List index out of bounds (3)"));

    // A key present in other letters is refused after its caption was added.
    EXPECT_EQ(ErrorOf([&] { helper.AddGuidItem(QStringLiteral("Again"), QStringLiteral("A")); }),
              QStringLiteral("String list does not allow duplicates"));
    // The count follows the captions: three from the fill plus the one added before its key was
    // refused.
    EXPECT_EQ(helper.Count(), 4);
    EXPECT_EQ(helper.GetCaptionGuid(QStringLiteral("a")), QStringLiteral("Alpha"));

    helper.Clear();
    EXPECT_EQ(helper.Count(), 0);
    EXPECT_EQ(helper.AddGuidItem(QStringLiteral("Alpha"), QStringLiteral("a")), 0);
    // Only a fill by query sets a time; entries added by hand leave it invalid.
    EXPECT_FALSE(helper.LastQuery().isValid());
}
