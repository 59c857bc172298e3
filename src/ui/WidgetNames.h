#pragma once
// Controls are found by their object names (persistence, tests): a control and its name are
// made in one expression.

#include <QString>

template <class T>
T* Named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}
