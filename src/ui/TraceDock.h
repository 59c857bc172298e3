#pragma once
// The frame-trace panel: a dock of the main window listing the last trace lines, filtered by
// station and item, with a copy to the clipboard. Lines arrive in batches from the window's
// trace timer; the list is a model/view list, so a batch costs rows inserted, not a re-layout
// of all text.

#include <QAbstractListModel>
#include <QDockWidget>
#include <QStringList>
#include <deque>
#include <vector>

#include "comm/FrameTrace.h"

class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;

// The lines the list shows.
class TTraceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Append(const QStringList& lines);
    void DropFront(int count);
    void Reset(const QStringList& lines);
    const QStringList& Lines() const { return Lines_; }

private:
    QStringList Lines_;
};

class TTraceDock : public QDockWidget {
    Q_OBJECT
public:
    static constexpr size_t kMaxLines = 5000;

    explicit TTraceDock(QWidget* parent);
    // Keeps the last kMaxLines lines and shows those that pass the filter.
    void AddLines(const std::vector<TTraceLine>& lines);
    QStringList ShownLines() const { return Model_->Lines(); }

private:
    void ApplyFilter();
    bool Passes(const TTraceLine& line) const;
    // The selected lines, or every shown line when none is selected.
    void CopyLines();

    std::deque<TTraceLine> Lines_;
    std::string Station_;
    int Item_ = -1;
    TTraceListModel* Model_;
    QListView* lstTrace;
    QLineEdit* edtTraceStation;
    QComboBox* cbTraceItem;
    QPushButton* btnTraceCopy;
};
