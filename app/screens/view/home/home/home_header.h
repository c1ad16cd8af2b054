#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "view/home/home/filter_button.h"
#include "view/home/home/home_records.h"
#include "view/home/home/home_search_field.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vexo {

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
