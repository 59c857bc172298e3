// The station list: an entry's new text moves nothing else only when the list, laid out anew,
// would look the same; either way it ends as a plain list shows the same entries.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QScrollBar>

#include "ui/SizeCachingDelegate.h"
#include "ui/StationList.h"

namespace {

constexpr int kEntries = 40;
constexpr int kWidestRow = 7;

class TCountingDelegate : public TSizeCachingDelegate {
public:
    using TSizeCachingDelegate::TSizeCachingDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++Calls;
        return TSizeCachingDelegate::sizeHint(option, index);
    }
    mutable int Calls = 0;
};

// Narrower than the longest name, so that the list scrolls sideways as wide as its widest.
void Fill(QListWidget& list) {
    for (int k = 1; k <= kEntries; ++k)
        list.addItem(k - 1 == kWidestRow ? QString("东门路灯控制柜第七号")
                                         : QString("站%1").arg(k));
    list.resize(90, 160);
    list.show();
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
}

struct TEntryChange {
    const char* What;
    int Row;
    QString Text;
    bool OnlyThatEntry;
};

class StationListTest : public testing::TestWithParam<TEntryChange> {};

TEST_P(StationListTest, EndsAsAPlainListAndLaysOutAgainOnlyWhenItMust) {
    const TEntryChange& change = GetParam();
    TStationList list;
    auto* sizes = new TCountingDelegate(&list);
    list.setItemDelegate(sizes);
    QListWidget plain;
    plain.setItemDelegate(new TSizeCachingDelegate(&plain));
    Fill(list);
    Fill(plain);

    sizes->Calls = 0;
    list.SetEntryText(list.item(change.Row), change.Text);
    plain.item(change.Row)->setText(change.Text);
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();

    // Laying the list out again asks for every entry's size.
    EXPECT_EQ(sizes->Calls < kEntries, change.OnlyThatEntry) << sizes->Calls << " sizes";
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
    EXPECT_EQ(list.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    for (int row = 0; row < kEntries; ++row) {
        EXPECT_EQ(list.item(row)->text(), plain.item(row)->text());
        EXPECT_EQ(list.visualItemRect(list.item(row)), plain.visualItemRect(plain.item(row)))
            << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StationListTest,
    testing::Values(TEntryChange{"MarkOfAShortEntry", 0, "站1*", true},
                    TEntryChange{"GrowsButStaysNarrowerThanTheWidest", 3, "站4路灯控制柜**", true},
                    TEntryChange{"MarkOfTheWidestWidensTheList", kWidestRow,
                                 "东门路灯控制柜第七号*", false},
                    TEntryChange{"OutgrowsTheWidest", 3, "站4路灯控制柜第四号东门外**", false},
                    TEntryChange{"TheWidestShrinks", kWidestRow, "东门", false},
                    TEntryChange{"TwoLinesAreTaller", 2, "站3\n路灯", false}),
    [](const testing::TestParamInfo<TEntryChange>& info) { return info.param.What; });

}  // namespace
