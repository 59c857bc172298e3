/*
 * Edits a region in a modal dialog: longitude, latitude, time zone, and the sunset and sunrise
 * corrections. The constructor lays out the fields, fills the zone list and shows the given
 * region, and Browse can fill the place from a place chooser instead. OK runs CheckedRegion, which
 * checks the fields in turn and stops at the first bad one. Only a full pass stores the result and
 * accepts, so Execute returns a region only after OK got one through every check.
 */
#include "ui/ufrmInputLongitude.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/UserDialogs.h"
#include "ui/DialogButtons.h"
#include "ui/UiText.h"
#include "ui/ufrmChooseLongLat.h"

namespace {

constexpr int kLowestLongitude = -180, kHighestLongitude = 180;
constexpr int kLowestLatitude = 0, kHighestLatitude = 60;
constexpr int kLowestCorrection = -127, kHighestCorrection = 127;
// The zone list in tenths of an hour.
constexpr int kFirstZone = -120, kLastZone = 140, kZoneStep = 5;
// A zone more than this many hours from the one the longitude suggests needs the user's
// confirmation.
constexpr double kFarZoneHours = 4;
// The zone, in hours, that Browse selects for a chosen place.
constexpr double kDefaultPlaceZone = 8;

QString TwoDecimals(double value) {
    return QString::asprintf("%.2f", value);
}

// Accepts a whole number within the correction bounds; text that does not parse, or a value
// outside them, gives nullopt.
std::optional<int> CorrectionIn(const QLineEdit* edit) {
    const auto value = TextToInt(edit->text());
    if (!value || *value < kLowestCorrection || *value > kHighestCorrection) return std::nullopt;
    return value;
}

QString CorrectionMessage(const QString& what) {
    return BoundsText(what + "的校正值应当在", kLowestCorrection, "至", kHighestCorrection,
                      "之间.");
}

}  // namespace

// Rounds the absolute offset to whole minutes and splits it: -3.5 gives 210 minutes and
// "GMT-03:30", and 0 gives "GMT+00:00". The same text labels the combo items, so findText on it
// finds the item of a zone.
QString TimeZoneText(double hours) {
    const long minutes = std::lround(std::fabs(hours) * 60);
    return QString::asprintf("GMT%c%02ld:%02ld", hours >= 0 ? '+' : '-', minutes / 60,
                             minutes % 60);
}

TfrmInputLongitude::TfrmInputLongitude(const TRegion& region, QWidget* parent)
    : QDialog(parent), Result_(region) {
    setObjectName("frmInputLongitude");
    setWindowTitle("区域设置");
    // OnBrowse reaches the place chooser only through this callable.
    ChoosePlace_ = [this] { return TfrmChooseLongLat::Execute(this); };

    lblLongitude = new QLabel(this);
    lblLongitude->setObjectName("lblLongitude");
    edtLongitude = new QLineEdit(this);
    edtLongitude->setObjectName("edtLongitude");
    lblLatitude = new QLabel(this);
    lblLatitude->setObjectName("lblLatitude");
    edtLatitude = new QLineEdit(this);
    edtLatitude->setObjectName("edtLatitude");
    cmbTimeZone = new QComboBox(this);
    cmbTimeZone->setObjectName("cmbTimeZone");
    edtAdjustSunSet = new QLineEdit(this);
    edtAdjustSunSet->setObjectName("edtAdjustSunSet");
    edtAdjustSunrise = new QLineEdit(this);
    edtAdjustSunrise->setObjectName("edtAdjustSunrise");
    FillTimeZones();

    auto* fields = new QFormLayout;
    fields->addRow(lblLongitude, edtLongitude);
    fields->addRow(lblLatitude, edtLatitude);
    fields->addRow("请选择你所在的时区:", cmbTimeZone);
    fields->addRow("日落时间校正(-127至127):", edtAdjustSunSet);
    fields->addRow("日出时间校正(-127至127):", edtAdjustSunrise);
    btnBrowse = new QPushButton("浏览...", this);
    btnBrowse->setObjectName("btnBrowse");
    const TDialogButtons buttons = MakeDialogButtons(this, btnBrowse);
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.Row);

    // Runs after the fields exist; ShowRegion also writes the bounds into the two labels.
    ShowRegion(region);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmInputLongitude::OnBrowse);
    connect(btnOk, &QPushButton::clicked, this, &TfrmInputLongitude::OnOk);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<TRegion> TfrmInputLongitude::Execute(const TRegion& region, QWidget* parent) {
    TfrmInputLongitude form(region, parent);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Region();
}

void TfrmInputLongitude::FillTimeZones() {
    // Runs from -120 to 140 in steps of 5, giving 53 items from GMT-12:00 to GMT+14:00 by half
    // hours. Each item carries its tenths as item data, which CheckedRegion divides by 10.
    for (int tenths = kFirstZone; tenths <= kLastZone; tenths += kZoneStep) {
        cmbTimeZone->addItem(TimeZoneText(tenths / 10.0), tenths);
    }
}

void TfrmInputLongitude::ShowRegion(const TRegion& region) {
    lblLongitude->setText(BoundsText("经度(", kLowestLongitude, " -- ", kHighestLongitude, "):"));
    lblLatitude->setText(BoundsText("纬度(", kLowestLatitude, " -- ", kHighestLatitude, "):"));
    edtLongitude->setText(TwoDecimals(region.Longitude));
    edtLatitude->setText(TwoDecimals(region.Latitude));
    // A zone with no item on the list gives index -1, which leaves nothing selected; OK then
    // refuses until a zone is chosen.
    cmbTimeZone->setCurrentIndex(cmbTimeZone->findText(TimeZoneText(region.TimeZone)));
    edtAdjustSunSet->setText(QString::number(region.AdjustSunSet));
    edtAdjustSunrise->setText(QString::number(region.AdjustSunRise));
}

void TfrmInputLongitude::OnBrowse() {
    const auto place = ChoosePlace_();
    // A cancelled chooser leaves every field as it was.
    if (!place) return;
    edtLongitude->setText(TwoDecimals(place->first));
    edtLatitude->setText(TwoDecimals(place->second));
    cmbTimeZone->setCurrentIndex(cmbTimeZone->findText(TimeZoneText(kDefaultPlaceZone)));
    edtAdjustSunSet->setText("0");
}

void TfrmInputLongitude::OnOk() {
    if (const auto region = CheckedRegion()) {
        // Result_ changes only on a region that passed every check, so a cancelled dialog leaves
        // the starting region in it.
        Result_ = *region;
        accept();
    }
}

bool TfrmInputLongitude::ZoneFarFromPlace(double longitude, double zone) const {
    // The zone a place of that longitude would normally keep, counted the operators' way.
    const int expected = static_cast<int>(std::nearbyint(longitude)) / 15 + 1;
    // Longitude 116.4 rounds to 116, 116/15 truncates to 7, and adding 1 gives 8: zone 8 is near,
    // while zone 2 is 6 hours off and so far. Integer division truncates toward zero, so -100
    // gives -6 + 1 = -5.
    return std::fabs(zone - expected) > kFarZoneHours;
}

std::optional<TRegion> TfrmInputLongitude::CheckedRegion() {
    // Moves focus to the bad field first, shows the message, and yields nullopt, which converts to
    // an empty optional region; the dialog stays open.
    auto fail = [](const QString& message, QWidget* field) {
        if (field) field->setFocus();
        Dialogs().ShowMessage(S(message));
        return std::nullopt;
    };
    const auto longitude = TextToFloat(edtLongitude->text());
    if (!longitude || *longitude < kLowestLongitude || *longitude > kHighestLongitude)
        return fail(BoundsText("经度数值应在", kLowestLongitude, "至", kHighestLongitude, "之间."),
                    edtLongitude);
    const auto latitude = TextToFloat(edtLatitude->text());
    if (!latitude || *latitude < kLowestLatitude || *latitude > kHighestLatitude)
        return fail(BoundsText("纬度数值应当在", kLowestLatitude, "至", kHighestLatitude, "之间."),
                    edtLatitude);
    if (cmbTimeZone->currentIndex() < 0) return fail("请选择你所在的时区.", cmbTimeZone);
    const double zone = cmbTimeZone->currentData().toInt() / 10.0;
    // Declining the question returns without a message and leaves the dialog open, before the
    // corrections are checked at all.
    if (ZoneFarFromPlace(*longitude, zone) &&
        !Confirm("您选择的时区与您所在的位置距离较远, 您确认吗?"))
        return std::nullopt;
    const auto sunset = CorrectionIn(edtAdjustSunSet);
    if (!sunset) return fail(CorrectionMessage("日落时刻"), edtAdjustSunSet);
    const auto sunrise = CorrectionIn(edtAdjustSunrise);
    if (!sunrise) return fail(CorrectionMessage("日出时刻"), edtAdjustSunrise);
    return TRegion{*longitude, *latitude, zone, *sunset, *sunrise};
}
