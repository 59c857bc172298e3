#pragma once
// The small building blocks of the status and single-lamp pages: named controls, read-only
// boxes of fixed-width text, a caption with its controls in one row, and the display of
// texts and coloured byte pairs.

#include <QString>
#include <initializer_list>
#include <string>

#include "ui/WidgetNames.h"

class QGroupBox;
class QHBoxLayout;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QWidget;
struct TMarkedText;

QPushButton* PageButton(const char* caption, QWidget* parent, const char* name);
QLineEdit* PageEdit(QWidget* parent, const char* name, const char* text = "");
// A box of text; read-only ones show the controller's replies.
QPlainTextEdit* PageMemo(QWidget* parent, const char* name, bool readOnly);
// A read-only box that shows coloured text.
QTextEdit* PageRichMemo(QWidget* parent, const char* name);
// The caption at the left, the widgets at the right.
QHBoxLayout* CaptionRow(const char* caption, std::initializer_list<QWidget*> widgets);
// A group box holding the layout.
QGroupBox* PageGroup(const char* title, QLayout* layout);

// A core text (lines ending in CR LF) as the box shows it.
QString MemoText(const std::string& text);
void ShowMarkedText(QTextEdit* box, const TMarkedText& text);
