/*
 * Builds the run-parameters page: an on/off parameters group with a holiday table, the lamp-mode
 * lists, and a meter-command group, each wired to controller reads and writes. Options and meter
 * commands are written through OptionsOfPage and MeterCommandsOfPage, which check the form, ask
 * their questions and return nullopt on a "no". Both the single-controller write and the fleet
 * button use them. The place, time zone and corrections that are sent come from the program
 * settings, not from the form, and the clock sent is the PC's present time. Each reply item
 * redraws its own part of the page, and an RtuTime reply redraws all the status fields.
 */
#include "ui/SettingNewPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <iterator>

#include "base/Settings.h"
#include "base/UserDialogs.h"
#include "platform/Clock.h"
#include "protocol/Catalogue.h"
#include "schedules/ActionTables.h"
#include "app/SystemInit.h"
#include "session/MeterCommandTable.h"
#include "session/ParameterInput.h"
#include "session/Rtu6Class.h"
#include "session/Rtu6Parameters.h"
#include "ui/MeterCommandBuilder.h"
#include "ui/PageWidgets.h"
#include "ui/RtuApplication.h"
#include "ui/UiText.h"

namespace {

// Shown in every value label until a reply or a write fills it.
constexpr const char* kUnknown = "(未知)";
// Row stretch of the holiday list, so the list takes the group's spare height.
constexpr int kRoomForTheList = 2;
// The items of "临时调整标准开灯:" in list order, as adjustment kinds.
constexpr int kAdjustmentKinds[] = {TSomeDaysStdOn::kNoAdjustment, TSomeDaysStdOn::kNewTime,
                                    TSomeDaysStdOn::kEarlier};
// Used only in widget names, for example cbMondayNew. Index 0 is Monday, which is bit 1 in
// WeekendBits.
constexpr const char* kWeekdayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
constexpr const char* kWeekdayCaptions[] = {"一", "二", "三", "四", "五", "六", "日"};

QLabel* ValueLabel(QWidget* parent, const char* name) {
    return Named(new QLabel(kUnknown, parent), name);
}

// Up to 12 significant digits without trailing zeros, so 116.4 shows as 116.4.
QString PlainNumber(double value) {
    return QString::number(value, 'g', 12);
}

const TRtu6Parameters& Parameters() {
    return CurrentParameters();
}

// Hour and minute only, since the adjustment edit shows HH:mm.
QTime TimeOfDay(TDateTime t) {
    const TTimeParts parts = DecodeTime(t);
    return QTime(parts.Hour, parts.Minute);
}

}  // namespace

TSettingNewPage::TSettingNewPage(QWidget* parent) : TRtuPage("tsSettingNew", "运行参数", parent) {
    auto* right = new QVBoxLayout;
    right->addWidget(BuildLampModesGroup(), 1);
    right->addWidget(BuildMeterCommandGroup());
    auto* layout = new QHBoxLayout(Body());
    layout->addWidget(BuildParametersGroup(), 3);
    layout->addLayout(right, 2);

    // An RtuTime reply refreshes corrections, clock, perform mode and weekend together, all of
    // which read CurrentPlanStatus.
    SetReplyDisplay({
        {Item::RtuTime,
         [this] {
             ShowOnCorrection();
             ShowOffCorrection();
             ShowClock();
             ShowPerformMode();
             ShowWeekend();
         }},
        {Item::StdOnCorrection, [this] { ShowOnCorrection(); }},
        {Item::StdOffCorrection, [this] { ShowOffCorrection(); }},
        {Item::RtuClock, [this] { ShowClock(); }},
        {Item::PerformMode, [this] { ShowPerformMode(); }},
        {Item::WeekendsType, [this] { ShowWeekend(); }},
        {Item::HolidaysList, [this] { ShowHolidays(); }},
        {Item::SomeDaysStdOn, [this] { ShowAdjustment(); }},
        {Item::FixedLampsModes, [this] { Host()->RefreshLampModeLists(); }},
        {Item::CustomLampsModes, [this] { Host()->RefreshLampModeLists(); }},
        {Item::Longitude,
         [this] { lblRtuLongitudeValueNew->setText(PlainNumber(Parameters().Longitude)); }},
        {Item::Latitude,
         [this] { lblRtuLatitudeValueNew->setText(PlainNumber(Parameters().Latitude)); }},
        {Item::WattMeterCommand, [this] { ShowMeterCommands(); }},
        {Item::RtuTimeZone,
         [this] { lblRtuTimeZoneValueNew->setText(Q(TimeZoneText(Parameters().TimeZone))); }},
    });
}

// --- Layout ----------------------------------------------------------------------------

QGroupBox* TSettingNewPage::BuildParametersGroup() {
    auto* group = Named(new QGroupBox(" 开关灯参数 ", this), "gbParametersNew");
    // The index of the chosen item is the perform mode that is sent, so this order must match the
    // controller's numbering.
    cmbPerformModeNew =
        NamedCombo(group, "cmbPerformModeNew",
                   {"总是执行普通方案", "周末->普通", "节日->普通", "节日->周末->普通"});
    auto* weekend = new QWidget(group);
    auto* days = new QHBoxLayout(weekend);
    days->setContentsMargins(0, 0, 0, 0);
    // One box per weekday, Monday first. Box k stands for weekday k+1 in WeekendBits and
    // ShowWeekend.
    for (size_t k = 0; k < WeekdayBoxes_.size(); ++k) {
        WeekdayBoxes_[k] = new QCheckBox(kWeekdayCaptions[k], weekend);
        WeekdayBoxes_[k]->setObjectName(QString("cb%1New").arg(kWeekdayNames[k]));
        days->addWidget(WeekdayBoxes_[k]);
    }
    days->addStretch();
    lblStdOnCorrectionValueNew = ValueLabel(group, "lblStdOnCorrectionValueNew");
    lblStdOffCorrectionValueNew = ValueLabel(group, "lblStdOffCorrectionValueNew");
    cmbSomeDaysStdOnNew =
        NamedCombo(group, "cmbSomeDaysStdOnNew", {"不调整", "指定新时间", "提前"});
    dtpSomeDaysStdOnNew = Named(new QTimeEdit(group), "dtpSomeDaysStdOnNew");
    dtpSomeDaysStdOnNew->setDisplayFormat("HH:mm");
    // The time edit shows only for 指定新时间 and 提前.
    connect(cmbSomeDaysStdOnNew, &QComboBox::currentIndexChanged, this,
            [this] { UpdateAdjustmentTime(); });
    lblRtuClockNew = ValueLabel(group, "lblRtuClockNew");
    lblRtuLongitudeValueNew = ValueLabel(group, "lblRtuLongitudeValueNew");
    lblRtuLatitudeValueNew = ValueLabel(group, "lblRtuLatitudeValueNew");
    lblRtuTimeZoneValueNew = ValueLabel(group, "lblRtuTimeZoneValueNew");

    auto* fields = new QFormLayout;
    fields->addRow("方案的选择顺序:", cmbPerformModeNew);
    fields->addRow("周末设置:", weekend);
    fields->addRow("标准开灯校正(分):", lblStdOnCorrectionValueNew);
    fields->addRow("标准关灯校正(分):", lblStdOffCorrectionValueNew);
    fields->addRow("临时调整标准开灯:", Row({cmbSomeDaysStdOnNew, dtpSomeDaysStdOnNew}));
    fields->addRow("RTU时钟:", lblRtuClockNew);
    fields->addRow("经    度:", lblRtuLongitudeValueNew);
    fields->addRow("纬    度:", lblRtuLatitudeValueNew);
    fields->addRow("时    区:", lblRtuTimeZoneValueNew);

    auto* buttons =
        ReadWriteRow(group, ReadAndWrite("btnReceiveOptionsNew", Item::Options, "btnSendOptionsNew",
                                         &TSettingNewPage::SendOptions));
    // The fleet write builds the options exactly as a single write does and encodes them. A
    // declined question returns nullopt, and nothing is sent.
    buttons->addWidget(FleetButton(group, "btnSendOptionsToAllNew", "批量写入...", "写入开关灯参数",
                                   [this]() -> std::optional<TFleetCommand> {
                                       const auto options = OptionsOfPage();
                                       if (!options) return std::nullopt;
                                       return FleetWrite("options", options->Encode());
                                   }));

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addStretch();
    left->addLayout(buttons);
    auto* layout = new QHBoxLayout(group);
    layout->addLayout(left, 1);
    layout->addWidget(BuildHolidaysGroup());
    return group;
}

QGroupBox* TSettingNewPage::BuildHolidaysGroup() {
    auto* group = Named(new QGroupBox(" 节日定义表: "), "gbHolidaysListNew");
    lbHolidaysListNew = Named(new QListWidget(group), "lbHolidaysListNew");
    // Entries stay sorted by their text, whatever order they are added in.
    lbHolidaysListNew->setSortingEnabled(true);
    lbHolidaysListNew->setSelectionMode(QAbstractItemView::SingleSelection);
    edtHolidaysListNew = Named(new QLineEdit("01-01", group), "edtHolidaysListNew");
    // Twice the width of "00-00" in the page font.
    edtHolidaysListNew->setFixedWidth(fontMetrics().horizontalAdvance("00-00") * 2);
    auto* add = NamedButton("添加", group, "btnHolidaysListAddNew");
    auto* remove = NamedButton("删除", group, "btnHolidaysListDeleteNew");
    auto* clear = NamedButton("清空", group, "btnHolidaysListClearNew");
    connect(add, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddHoliday(); }); });
    // With nothing selected, currentItem() is null and deleting null does nothing.
    connect(remove, &QPushButton::clicked, this,
            [this] { delete lbHolidaysListNew->currentItem(); });
    connect(clear, &QPushButton::clicked, lbHolidaysListNew, &QListWidget::clear);

    auto* layout = new QGridLayout(group);
    layout->addWidget(lbHolidaysListNew, 0, 0, 1, 2);
    layout->addWidget(new QLabel("新日期:", group), 1, 0);
    layout->addWidget(edtHolidaysListNew, 1, 1);
    layout->addWidget(add, 2, 0, 1, 2);
    layout->addWidget(remove, 3, 0, 1, 2);
    layout->addWidget(clear, 4, 0, 1, 2);
    layout->setRowStretch(0, kRoomForTheList);
    return group;
}

QGroupBox* TSettingNewPage::BuildMeterCommandGroup() {
    auto* group = Named(new QGroupBox(" 读电表命令 ", this), "gbWattHoursCommand");
    memWattMeterCommand = Named(new QPlainTextEdit(group), "memWattMeterCommand");
    // Three text lines tall plus 12 pixels for the frame.
    memWattMeterCommand->setFixedHeight(fontMetrics().lineSpacing() * 3 + 12);
    auto* buttons = new QVBoxLayout;
    AddButtons(buttons, group,
               ReadAndWrite("btnReceiveWattMeterCommand", Item::WattMeterCommand,
                            "btnSendWattMeterCommand", &TSettingNewPage::SendMeterCommands));
    buttons->addWidget(FleetButton(group, "btnSendWattMeterCommandToAllNew", "批量写入...",
                                   "写入读电表命令", [this]() -> std::optional<TFleetCommand> {
                                       const auto table = MeterCommandsOfPage();
                                       if (!table) return std::nullopt;
                                       return FleetWrite("meters", *table);
                                   }));
    buttons->addStretch();
    auto* commands = new QHBoxLayout;
    commands->addWidget(memWattMeterCommand, 1);
    commands->addLayout(buttons);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(commands);
    // The builder is given the same text edit that the write reads.
    layout->addWidget(new TMeterCommandBuilder(memWattMeterCommand, group));
    return group;
}

void TSettingNewPage::ResetForFirstShow() {
    // Index -1 leaves both combos unchosen, so OptionsOfPage refuses a write until the user or a
    // reply picks one.
    cmbPerformModeNew->setCurrentIndex(-1);
    cmbSomeDaysStdOnNew->setCurrentIndex(-1);
    // Also hides the adjustment time, since no kind is chosen.
    UpdateAdjustmentTime();
    for (QLabel* label : {lblStdOnCorrectionValueNew, lblStdOffCorrectionValueNew, lblRtuClockNew,
                          lblRtuLongitudeValueNew, lblRtuLatitudeValueNew, lblRtuTimeZoneValueNew})
        label->setText(kUnknown);
    memWattMeterCommand->clear();
}

// --- On/off parameters -------------------------------------------------------------------

void TSettingNewPage::SendOptions(TRtu6& rtu) {
    const std::optional<TRtu6Options> options = OptionsOfPage();
    if (!options) return;
    rtu.SendOptions(*options);
    // The place labels then show the values just written from the settings, without waiting for a
    // read.
    ShowWrittenPlace(*options);
}

std::optional<TRtu6Options> TSettingNewPage::OptionsOfPage() {
    // Both checks run before any question is asked; each raises with its message and ends the
    // write.
    RaiseIf(cmbPerformModeNew->currentIndex() < 0, "请指定方案的选择顺序.");
    RaiseIf(cmbSomeDaysStdOnNew->currentIndex() < 0, "请指定是否临时调整开灯时间.");
    const int weekend = WeekendBits();
    // An empty weekend is written only after a "yes".
    if (weekend == 0 && !Confirm("\"周末设置\"为空值, 确认吗?")) return std::nullopt;

    TRtu6Options options;
    options.PerformMode = static_cast<std::uint8_t>(cmbPerformModeNew->currentIndex());
    // Bit d becomes day d. For example, Saturday and Sunday ticked give 64 + 128 = 192, so
    // WeekendDays is {6, 7}.
    for (int day = 1; day <= 7; ++day)
        if (weekend & (1 << day)) options.WeekendDays.insert(day);
    // The controller clock is set to the PC's present time at the moment of the write.
    options.RtuClock = Now();
    const TSettings& settings = Settings();
    options.SetLongitude(settings.Longitude);
    options.SetLatitude(settings.Latitude);
    options.SetTimeZone(settings.TimeZone);
    // The sunset adjustment is sent as the on correction and the sunrise adjustment as the off
    // correction.
    options.StdOnCorrection = settings.AdjustSunSet;
    options.StdOffCorrection = settings.AdjustSunRise;
    // The time edit is read even while hidden, so for 不调整 ForChoice still receives whatever time
    // it holds.
    const QTime time = dtpSomeDaysStdOnNew->time();
    options.SomeDaysStdOn =
        TSomeDaysStdOn::ForChoice(kAdjustmentKinds[cmbSomeDaysStdOnNew->currentIndex()],
                                  EncodeTime(time.hour(), time.minute(), 0));
    std::vector<std::string> lines;
    for (int row = 0; row < lbHolidaysListNew->count(); ++row)
        lines.push_back(S(lbHolidaysListNew->item(row)->text()));
    // If LoadFromStrings rejects the lines, the write ends with 日期格式错误.
    RaiseIfNot(options.Holidays.LoadFromStrings(lines), "日期格式错误.");
    return options;
}

// Bit d for weekday d (1 Monday .. 7 Sunday), as the controller keeps them.
int TSettingNewPage::WeekendBits() const {
    int bits = 0;
    for (size_t k = 0; k < WeekdayBoxes_.size(); ++k)
        if (WeekdayBoxes_[k]->isChecked()) bits |= 1 << (k + 1);
    return bits;
}

void TSettingNewPage::ShowWrittenPlace(const TRtu6Options& options) {
    lblRtuLongitudeValueNew->setText(PlainNumber(options.Longitude()));
    lblRtuLatitudeValueNew->setText(PlainNumber(options.Latitude()));
    lblRtuTimeZoneValueNew->setText(Q(TimeZoneText(options.TimeZone())));
}

void TSettingNewPage::AddHoliday() {
    // The typed text is read together with the current year. The entry is added only if it is not
    // already listed, and either way it is then selected.
    const QString entry = Q(HolidayEntryOfText(S(edtHolidaysListNew->text()), YearOf(Today())));
    if (lbHolidaysListNew->findItems(entry, Qt::MatchExactly).isEmpty())
        lbHolidaysListNew->addItem(entry);
    SelectHoliday(entry);
}

void TSettingNewPage::SelectHoliday(const QString& entry) {
    const auto found = lbHolidaysListNew->findItems(entry, Qt::MatchExactly);
    if (!found.isEmpty()) lbHolidaysListNew->setCurrentItem(found.first());
}

void TSettingNewPage::SendMeterCommands(TRtu6& rtu) {
    // Nothing is sent when MeterCommandsOfPage returns nullopt.
    if (const std::optional<TBytes> table = MeterCommandsOfPage()) rtu.SendWattMeterCommand(*table);
}

std::optional<TBytes> TSettingNewPage::MeterCommandsOfPage() {
    TFieldFocus focus(memWattMeterCommand);
    const TBytes table = MeterCommandsOfText(S(memWattMeterCommand->toPlainText()), &focus);
    // Each command that does not read energy gets its own question, and one "no" cancels the whole
    // write.
    for (int n : MeterCommandTable::CommandsNotReadingEnergy(table))
        if (!Confirm(MeterCommandTable::NotReadingEnergyQuestion(n))) return std::nullopt;
    return table;
}

// --- Reply display -----------------------------------------------------------------------

void TSettingNewPage::ShowOnCorrection() {
    lblStdOnCorrectionValueNew->setText(QString::number(CurrentPlanStatus().StdOnCorrection));
}

void TSettingNewPage::ShowOffCorrection() {
    lblStdOffCorrectionValueNew->setText(QString::number(CurrentPlanStatus().StdOffCorrection));
}

void TSettingNewPage::ShowClock() {
    const TRtu6ThemesCRC& status = CurrentPlanStatus();
    lblRtuClockNew->setText(Q(ControllerClockText(status.RtuClock, status.RtuWeek)));
}

void TSettingNewPage::ShowPerformMode() {
    const int mode = CurrentPlanStatus().PerformMode;
    // A mode outside the combo clears the choice instead of showing a wrong one; for example, 4
    // with four items gives -1.
    cmbPerformModeNew->setCurrentIndex(mode >= 0 && mode < cmbPerformModeNew->count() ? mode : -1);
}

void TSettingNewPage::ShowWeekend() {
    for (size_t k = 0; k < WeekdayBoxes_.size(); ++k)
        WeekdayBoxes_[k]->setChecked(CurrentPlanStatus().IsWeekendDay(static_cast<int>(k) + 1));
}

void TSettingNewPage::ShowAdjustment() {
    const TSomeDaysStdOn& adjustment = CurrentParameters().SomeDaysStdOn;
    // If no kind matches, the combo keeps its previous choice, while the time below is still
    // updated.
    for (int index = 0; index < static_cast<int>(std::size(kAdjustmentKinds)); ++index)
        if (kAdjustmentKinds[index] == adjustment.AdjustKind())
            cmbSomeDaysStdOnNew->setCurrentIndex(index);
    dtpSomeDaysStdOnNew->setTime(TimeOfDay(adjustment.AdjustTime()));
    UpdateAdjustmentTime();
}

void TSettingNewPage::ShowHolidays() {
    std::vector<std::string> lines;
    CurrentParameters().Holidays.ToStrings(lines);
    // The list is replaced, not merged, and sorting reorders the lines as they are added.
    lbHolidaysListNew->clear();
    for (const std::string& line : lines) lbHolidaysListNew->addItem(Q(line));
}

void TSettingNewPage::ShowMeterCommands() {
    QStringList lines;
    for (const std::string& line : MeterCommandLines(CurrentParameters().WattMeterCommand))
        lines << Q(line);
    memWattMeterCommand->setPlainText(lines.join('\n'));
}

void TSettingNewPage::UpdateAdjustmentTime() {
    // Index 0 (不调整) and -1 (none) hide the time; 1 and 2 show it.
    dtpSomeDaysStdOnNew->setVisible(cmbSomeDaysStdOnNew->currentIndex() > 0);
}
