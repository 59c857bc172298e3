/*
 * Builds the main window's Tab sequence from object names and links the named controls in that
 * order. The loop boxes cbControlLamps1 to 16 go either after the station editor's fields or after
 * the address and format controls, whichever place they are shown in.
 */
#include "ui/TabOrder.h"

#include <QWidget>

namespace {

QStringList LoopBoxes() {
    QStringList names;
    for (int loop = 1; loop <= 16; ++loop) names << QString("cbControlLamps%1").arg(loop);
    return names;
}

// The window's own control of that name: a dialog open over it may have one of the same name.
QWidget* ControlOf(QWidget& window, const QString& name) {
    // findChildren also finds widgets inside windows parented to this one; comparing window()
    // keeps only controls that are shown in this window itself.
    for (QWidget* control : window.findChildren<QWidget*>(name))
        if (control->window() == &window) return control;
    return nullptr;
}

}  // namespace

QStringList TopBandTabOrder(bool lampsInEditor) {
    QStringList names{
        "cmbControlMode", "btnOpenClose",    "btnModifyLongitude",   "edtStationFilter",
        "lbStations",     "edtName",         "edtStationRtuAddress", "edtStationPhoneNumber",
        "cmbCommDevice",  "edtStationGroup", "edtIpAddress",         "edtIpPort"};
    if (lampsInEditor) names << LoopBoxes();
    names << QStringList{"btnAddStation",     "btnModifyStation",     "btnDeleteStation",
                         "btnImportStations", "btnExportStations",    "btnFleetJob",
                         "edtRtuAddress",     "btnReceiveRtuAddress", "btnSendRtuAddress",
                         "cmbCommFormat"};
    if (!lampsInEditor) names << LoopBoxes();
    return names;
}

void SetTabOrder(QWidget& window, const QStringList& names) {
    QWidget* before = nullptr;
    for (const QString& name : names) {
        QWidget* control = ControlOf(window, name);
        // Missing names do not break the chain: the next control found follows the last one found.
        if (!control) continue;
        if (before) QWidget::setTabOrder(before, control);
        before = control;
    }
}
