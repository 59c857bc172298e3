/*
 * Keeps a bounded history of trace lines and shows in a list model only those that pass the
 * station and item filter. AddLines appends a batch to the deque and trims the oldest lines beyond
 * kMaxLines. It then tells the model to drop as many front rows as trimmed lines had been shown,
 * and to append the batch's passing texts, so the model's rows stay the passing deque lines in
 * order. A change to either filter control rebuilds the model from the whole deque. The copy
 * button puts the selected rows, or all rows, on the clipboard.
 */
#include "ui/TraceDock.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "protocol/Catalogue.h"
#include "ui/PageWidgets.h"
#include "ui/UiText.h"
#include "ui/WidgetNames.h"

namespace {

// The data of the combo's first entry; Item_ also starts at -1, so the combo and the filter agree
// before any change.
constexpr int kAnyItem = -1;
constexpr int kListHeight = 180;

}  // namespace

int TTraceListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(Lines_.size());
}

QVariant TTraceListModel::data(const QModelIndex& index, int role) const {
    // Only the display role is served; any other role, or a row past the end, gives an empty
    // QVariant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Lines_.size()) return {};
    return Lines_.at(index.row());
}

void TTraceListModel::Append(const QStringList& lines) {
    if (lines.isEmpty()) return;
    const int first = static_cast<int>(Lines_.size());
    // The new rows follow the old ones: with 10 rows and 3 lines, rows 10 to 12 are announced. The
    // empty check above keeps this from announcing the invalid range first..first-1.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    Lines_ += lines;
    endInsertRows();
}

void TTraceListModel::DropFront(int count) {
    // The count is clamped to the rows held, and zero or less returns before beginRemoveRows,
    // which would otherwise get the invalid range 0..-1.
    count = std::min(count, static_cast<int>(Lines_.size()));
    if (count <= 0) return;
    beginRemoveRows(QModelIndex(), 0, count - 1);
    Lines_.remove(0, count);
    endRemoveRows();
}

void TTraceListModel::Reset(const QStringList& lines) {
    // A reset drops the views' selection and scroll position, so ApplyFilter scrolls afterwards.
    beginResetModel();
    Lines_ = lines;
    endResetModel();
}

TTraceDock::TTraceDock(QWidget* parent) : QDockWidget("帧跟踪", parent) {
    setObjectName("dockTrace");
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    auto* body = new QWidget(this);
    edtTraceStation = Named(new QLineEdit(body), "edtTraceStation");
    edtTraceStation->setPlaceholderText("设备ID、地址或端口");
    cbTraceItem = Named(new QComboBox(body), "cbTraceItem");
    cbTraceItem->addItem("全部数据项", kAnyItem);
    // Each catalogue entry is shown as "Id Name" and carries its Id as the item data that the
    // filter reads.
    for (const TCatalogueEntry& entry : CatalogueEntries())
        cbTraceItem->addItem(QString::number(entry.Id) + " " + Q(entry.Name), entry.Id);
    btnTraceCopy = NamedButton("复制", body, "btnTraceCopy");
    Model_ = new TTraceListModel(this);
    lstTrace = Named(new QListView(body), "lstTrace");
    lstTrace->setModel(Model_);
    // All rows share one height, so with up to kMaxLines rows the view need not measure each one.
    lstTrace->setUniformItemSizes(true);
    lstTrace->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTrace->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lstTrace->setMinimumHeight(kListHeight);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel("站点:", body));
    filters->addWidget(edtTraceStation);
    filters->addWidget(new QLabel("数据项:", body));
    filters->addWidget(cbTraceItem);
    filters->addStretch();
    filters->addWidget(btnTraceCopy);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(filters);
    layout->addWidget(lstTrace, 1);
    setWidget(body);

    // Every edit refilters the whole deque; the text is trimmed, so surrounding spaces never
    // change the result.
    connect(edtTraceStation, &QLineEdit::textChanged, this, [this](const QString& text) {
        Station_ = text.trimmed().toStdString();
        ApplyFilter();
    });
    // The filter takes the entry's data (kAnyItem or a catalogue Id), not its index.
    connect(cbTraceItem, &QComboBox::currentIndexChanged, this, [this] {
        Item_ = cbTraceItem->currentData().toInt();
        ApplyFilter();
    });
    connect(btnTraceCopy, &QPushButton::clicked, this, &TTraceDock::CopyLines);
}

bool TTraceDock::Passes(const TTraceLine& line) const {
    // AddLines and ApplyFilter both decide through this one test, so the rows they build agree for
    // the same Station_ and Item_.
    return TraceLineMatches(line, Station_, Item_);
}

void TTraceDock::AddLines(const std::vector<TTraceLine>& lines) {
    if (lines.empty()) return;
    // A batch larger than the cap keeps only its own newest lines.
    const size_t skip = lines.size() > kMaxLines ? lines.size() - kMaxLines : 0;
    QStringList shown;
    for (size_t k = skip; k < lines.size(); ++k) {
        Lines_.push_back(lines[k]);
        if (Passes(lines[k])) shown << Q(lines[k].Text);
    }
    // The batch is at most the cap, so only older lines go; those that were shown are the
    // list's first rows.
    int dropped = 0;
    // E.g. 4990 held plus a batch of 20 gives 5010, so the 10 oldest are popped; if 4 of them
    // passed, the model drops its first 4 rows.
    while (Lines_.size() > kMaxLines) {
        if (Passes(Lines_.front())) ++dropped;
        Lines_.pop_front();
    }
    // The list follows new lines while it is scrolled to its end.
    const QScrollBar* bar = lstTrace->verticalScrollBar();
    // Read before the model changes, since removing and inserting rows moves the scroll bar's
    // maximum.
    const bool atEnd = bar->value() >= bar->maximum();
    // Removal comes before appending so that the front rows removed are still the trimmed lines.
    Model_->DropFront(dropped);
    Model_->Append(shown);
    if (atEnd) lstTrace->scrollToBottom();
}

void TTraceDock::ApplyFilter() {
    QStringList shown;
    for (const TTraceLine& line : Lines_)
        if (Passes(line)) shown << Q(line.Text);
    Model_->Reset(shown);
    // After a refilter the list always shows its newest line, whatever the scroll position was.
    lstTrace->scrollToBottom();
}

void TTraceDock::CopyLines() {
    QModelIndexList selected = lstTrace->selectionModel()->selectedRows();
    // Selection order follows the clicks; sorting by index puts the rows back in list order.
    std::sort(selected.begin(), selected.end());
    QStringList lines;
    for (const QModelIndex& index : selected) lines << Model_->Lines().at(index.row());
    if (lines.isEmpty()) lines = Model_->Lines();
    // Each line ends with a newline, the last one included; with no rows the clipboard gets empty
    // text.
    QApplication::clipboard()->setText(lines.join('\n') + (lines.isEmpty() ? "" : "\n"));
}
