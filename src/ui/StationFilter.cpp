#include "ui/StationFilter.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include "stations/udiTest.h"
#include "ui/UiText.h"

namespace {

// Beside the station number (Qt::UserRole) each entry keeps the texts it is found by.
constexpr int kKeysRole = Qt::UserRole + 1;
// The counts' place is sized for this many stations.
constexpr int kLargestCity = 99999;

QString CountsText(int marked, int all, int shown) {
    QString text = QString("已注册 %1 / 共 %2").arg(marked).arg(all);
    if (shown != all) text += QString(", 筛选出 %1").arg(shown);
    return text;
}

}  // namespace

bool TStationFilter::IsMarked(const QListWidgetItem* item) {
    return item->text().endsWith(QLatin1Char('*'));
}

TStationFilter::TStationFilter(QLineEdit* edit, QLabel* counts, QListWidget* list)
    : QObject(list), Edit_(edit), Counts_(counts), List_(list), CountTimer_(new QTimer(this)) {
    // A place of its own, as wide as the counts of the largest city: the text grows while
    // terminals register and the filter is typed, and the buttons beside it stay put.
    Counts_->setFixedWidth(Counts_->fontMetrics().horizontalAdvance(
        CountsText(kLargestCity, kLargestCity, kLargestCity - 1)));
    connect(Edit_, &QLineEdit::textChanged, this, [this] { Apply(); });
    CountTimer_->setSingleShot(true);
    CountTimer_->setInterval(250);
    connect(CountTimer_, &QTimer::timeout, this, [this] { ShowCounts(); });
}

void TStationFilter::CountNewMark() {
    ++Marked_;
    if (!CountTimer_->isActive()) CountTimer_->start();
}

void TStationFilter::SetKeys(QListWidgetItem* item, const TStoredStation& station) {
    const QStringList keys{Q(station.Name), Q(station.PhoneNumber),
                           QString::number(station.RtuAddress), Q(station.Group)};
    item->setData(kKeysRole, keys);
}

QString TStationFilter::NameOf(const QListWidgetItem* item) {
    return item->data(kKeysRole).toStringList().value(0);
}

bool TStationFilter::Matches(const QListWidgetItem* item) const {
    if (Text_.isEmpty()) return true;
    const QStringList keys = item->data(kKeysRole).toStringList();
    // An address is matched whole: "1" finds controller 1, not 10 to 19.
    if (keys.size() > 2 && keys[2] == Text_) return true;
    for (int i = 0; i < keys.size(); ++i) {
        if (i != 2 && keys[i].contains(Text_, Qt::CaseInsensitive)) return true;
    }
    return false;
}

void TStationFilter::ApplyTo(QListWidgetItem* item) const {
    item->setHidden(!Matches(item));
}

void TStationFilter::Apply() {
    Text_ = Edit_->text().trimmed();
    List_->setUpdatesEnabled(false);
    for (int row = 0; row < List_->count(); ++row) ApplyTo(List_->item(row));
    List_->setUpdatesEnabled(true);
    // The chosen station stays in sight when it is among the entries found.
    if (QListWidgetItem* current = List_->currentItem(); current && !current->isHidden())
        List_->scrollToItem(current);
    UpdateCounts();
}

void TStationFilter::UpdateCounts() {
    Marked_ = Shown_ = 0;
    for (int row = 0; row < List_->count(); ++row) {
        const QListWidgetItem* item = List_->item(row);
        if (IsMarked(item)) ++Marked_;
        if (!item->isHidden()) ++Shown_;
    }
    ShowCounts();
}

void TStationFilter::ShowCounts() {
    CountTimer_->stop();
    Counts_->setText(CountsText(Marked_, List_->count(), Shown_));
}
