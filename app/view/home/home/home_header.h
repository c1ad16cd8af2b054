#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "view/home/home/home_records.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vexo {

// The 44 x 44 filter button; a dot marks its upper right corner while a kind
// filter is set.
class FilterButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FilterButton(QWidget* parent = nullptr);
  void setMarked(bool marked);
  bool isMarked() const { return marked_; }
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool marked_ = false;
  bool hovered_ = false;
};

// The search field: 44 high, a search icon at its start and, while it holds
// text, a clear icon at its end.
class HomeSearchField : public QWidget {
  Q_OBJECT
 public:
  explicit HomeSearchField(QWidget* parent = nullptr);
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* clearButton() const { return clear_; }
  void setHint(const QString& hint);

 signals:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* edit_;
  QToolButton* clear_;
};

// The online home's header (`_buildSingleRowHeader`): the welcome title, the
// filter button, the search field and "Add New". One row from a width of 950,
// else two rows 12 apart.
class HomeHeader : public QWidget {
  Q_OBJECT
 public:
  explicit HomeHeader(QWidget* parent = nullptr);

  void setUserName(const QString& name);
  void setKindFilter(home_records::KindFilter filter);
  // The height the header needs at `width`.
  int heightFor(int width) const;
  bool isSingleRow() const { return singleRow_; }

  FilterButton* filterButton() const { return filter_; }
  HomeSearchField* searchField() const { return search_; }
  QPushButton* addButton() const { return add_; }
  QLabel* nameLabel() const { return name_; }

 signals:
  void filterRequested();
  void addRequested();
  void searchChanged(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QLabel* welcome_;
  QLabel* name_;
  QString userName_;
  FilterButton* filter_;
  HomeSearchField* search_;
  QPushButton* add_;
  bool singleRow_ = true;
};

}  // namespace vexo
