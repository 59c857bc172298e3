#pragma once
// Dialogs tested on their own: the program's shared objects in a fresh program folder, dialogs
// that answer as told, controls found by their object names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>

#include "base/Paths.h"
#include "app/SystemInit.h"
#include "schedules/SunTimes.h"
#include "support/RecordingDialogs.h"
#include "support/TempDir.h"

template <class T>
T* Child(const QWidget& form, const std::string& name) {
    T* widget = form.findChild<T*>(QString::fromStdString(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

inline void Click(const QWidget& form, const std::string& button) {
    if (auto* widget = Child<QAbstractButton>(form, button)) widget->click();
}

// A left mouse press on a widget that reacts to presses of its own (a disabled one ignores it).
inline void PressMouse(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

class FormFixture : public testing::Test {
protected:
    FormFixture() : Folder(Dir.Path()) { InitSystem(); }
    ~FormFixture() override { DoneSystem(); }

    TempDir Dir;
    TScopedProgramFolder Folder;
    RecordingDialogs Dialogs;
};

// Today's sunset 18:30 and sunrise 06:10 for the lifetime of the object.
class ScopedSunTimes {
public:
    ScopedSunTimes() : Saved_(TodaySunTimes()) {
        SetTodaySunTimes({EncodeTime(18, 30, 0), EncodeTime(6, 10, 0), Saved_.Date});
    }
    ~ScopedSunTimes() { SetTodaySunTimes(Saved_); }

private:
    TSunTimes Saved_;
};
