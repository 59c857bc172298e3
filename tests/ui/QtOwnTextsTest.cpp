// What Qt itself draws in the window speaks Chinese like the program, whatever the desktop's
// language (the tests run under the C locale): the text boxes' menu, the file dialog of the
// CSV export, the calendar of the date pickers.

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <memory>

namespace {

bool HasChinese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

TEST(QtOwnTextsTest, TextBoxMenuIsChinese) {
    QLineEdit edit("abc");
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    ASSERT_GE(texts.size(), 5) << texts.join(", ").toStdString();  // undo .. select all
    for (const QString& text : texts) EXPECT_TRUE(HasChinese(text)) << text.toStdString();
}

TEST(QtOwnTextsTest, SaveDialogIsChinese) {
    QFileDialog dialog(nullptr, "导出CSV...");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* label = dialog.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(HasChinese(label->text())) << name << ": " << label->text().toStdString();
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons())
        EXPECT_TRUE(HasChinese(button->text())) << button->text().toStdString();
}

TEST(QtOwnTextsTest, CalendarNamesChineseDays) {
    QCalendarWidget calendar;
    EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
    EXPECT_TRUE(HasChinese(calendar.locale().dayName(1, QLocale::ShortFormat)));
    EXPECT_TRUE(HasChinese(calendar.locale().monthName(1)));
}

}  // namespace
