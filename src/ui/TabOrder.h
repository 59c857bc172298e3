#pragma once
// Where Tab goes in the main window. Qt's own order is the order the controls were made in,
// and a control that joins the window later (the loop boxes' panel, the address field in its
// row with the unit) comes last of all: after the pages and the message panel.

#include <QStringList>

class QWidget;

// The top band's controls by object name, as they are seen: connection, region, then the
// station area from the filter and the list down the editor's rows to its buttons, or the
// controller's fields in direct mode; the loop boxes in whichever of the two they are shown.
QStringList TopBandTabOrder(bool lampsInEditor);

// Tab goes through `window`'s controls of these names in this order.
void SetTabOrder(QWidget& window, const QStringList& names);
