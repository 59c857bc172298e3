/*
 * Shows the place list file as a two-level tree: a region node for each run of consecutive lines
 * with the same region, and beneath it one node per place showing its name, longitude and
 * latitude, with its number kept in a data role. The tree is filled when the dialog is first
 * shown; if that fails, the dialog rejects itself. OK, or a double click on a place, looks the
 * place up again in the file by its number, stores the coordinates and accepts, and Execute hands
 * them back. The window layout is restored on construction and saved on destruction under the form
 * class name.
 */
#include "ui/ufrmChooseLongLat.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "base/Paths.h"
#include "base/UserDialogs.h"
#include "protocol/ByteUtils.h"
#include "platform/ProfileFile.h"
#include "stations/StationStore.h"
#include "ui/DialogButtons.h"
#include "ui/FormProperties.h"
#include "ui/UiText.h"

namespace {

constexpr int kNumberRole = Qt::UserRole;
constexpr const char* kFormClass = "TfrmChooseLongLat";
constexpr const char* kNoPlacesMessage = "找不到地区列表 LongLat.Ini, 请把它放到数据目录中.";

// The throw lands in LoadPlaces, which empties the tree and reports a data error.
double FieldValue(const std::string& text) {
    const auto value = TextToFloat(Q(text));
    if (!value) throw std::runtime_error("not a number: " + text);
    return *value;
}

}  // namespace

TfrmChooseLongLat::TfrmChooseLongLat(QWidget* parent) : QDialog(parent) {
    setObjectName("frmChooseLongLat");
    setWindowTitle("请选择您所在的地区");
    tvLongLat = new QTreeWidget(this);
    tvLongLat->setObjectName("tvLongLat");
    tvLongLat->setHeaderHidden(true);
    tvLongLat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const TDialogButtons buttons = MakeDialogButtons(this);
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvLongLat);
    layout->addLayout(buttons.Row);

    connect(btnOk, &QPushButton::clicked, this, &TfrmChooseLongLat::OnOk);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only places accept on double click; a region node keeps the tree's own behaviour.
    connect(tvLongLat, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->parent() != nullptr) OnOk();
    });
    TFormProperties(kFormClass).RestoreLayout(*this);
}

TfrmChooseLongLat::~TfrmChooseLongLat() {
    TFormProperties(kFormClass).SaveLayout(*this);
}

std::optional<std::pair<double, double>> TfrmChooseLongLat::Execute(QWidget* parent) {
    TfrmChooseLongLat form(parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Place();
}

void TfrmChooseLongLat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loading runs only while the tree is empty, so showing a filled dialog again does not reload
    // it. A failed load's reject is queued to run after the show has finished.
    if (tvLongLat->topLevelItemCount() == 0 && !LoadPlaces()) {
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

bool TfrmChooseLongLat::LoadPlaces() {
    tvLongLat->clear();
    try {
        const std::vector<std::string> lines = PlaceLines(TProfileFile(PlaceListFile()));
        if (lines.empty()) {
            Dialogs().ShowMessage(kNoPlacesMessage);
            return false;
        }
        for (const std::string& line : lines) AddPlace(line);
        return true;
    } catch (const std::exception&) {
        // Emptied again so that places added before the failing line are not left behind.
        tvLongLat->clear();
        Dialogs().ShowMessage("数据错误.");
        return false;
    }
}

void TfrmChooseLongLat::AddPlace(const std::string& line) {
    const size_t equals = line.find('=');
    // Only the text after the first '=' is parsed; a line without '=' is parsed whole.
    const std::string entry = equals == std::string::npos ? line : line.substr(equals + 1);
    const std::string number = GetField(entry, 1, ',');
    const std::string region = GetField(entry, 2, ',');
    const std::string name = GetField(entry, 3, ',');
    double longitude = 0, latitude = 0;
    // When the region or the name is empty, the coordinates are not read and show as 0.00 0.00.
    if (!region.empty() && !name.empty()) {
        longitude = FieldValue(GetField(entry, 4, ','));
        latitude = FieldValue(GetField(entry, 5, ','));
    }
    const int count = tvLongLat->topLevelItemCount();
    QTreeWidgetItem* top = count > 0 ? tvLongLat->topLevelItem(count - 1) : nullptr;
    // Only the last region node is compared, so regions A, A, B, A in that order give three region
    // nodes: A, B and A again.
    if (!top || top->text(0) != Q(region)) {
        top = new QTreeWidgetItem(tvLongLat, QStringList{Q(region)});
    }
    auto* place = new QTreeWidgetItem(
        top, QStringList{Q(name) + QString::asprintf(" %.2f %.2f", longitude, latitude)});
    place->setData(0, kNumberRole, Q(number));
}

void TfrmChooseLongLat::OnOk() {
    const QTreeWidgetItem* item = tvLongLat->currentItem();
    if (!item) return;
    // A region node holds no coordinates, so the dialog stays open with a message.
    if (!item->parent()) {
        Dialogs().ShowMessage("请选择一个子节点.");
        return;
    }
    double longitude = 0, latitude = 0;
    // The places are the place list's, whatever keeps the stations (and when nothing can).
    if (!ReadPlaceOf(TProfileFile(PlaceListFile()), S(item->data(0, kNumberRole).toString()),
                     longitude, latitude)) {
        Dialogs().ShowMessage("未找到该地区的经纬度信息.");
        return;
    }
    Place_ = {longitude, latitude};
    accept();
}
