#pragma once

#include <QAbstractButton>
#include <functional>

#include "view/home/home/home_records.h"
#include "view/home/home/home_widgets.h"

namespace vexo {

// One choice of the filter dialog: the kind's icon on its tint, the label,
// and a filled check mark when chosen (else an empty circle).
class FilterOptionTile : public QAbstractButton {
  Q_OBJECT
 public:
  FilterOptionTile(const home_records::KindOption& option, bool selected,
                   QWidget* parent = nullptr);
  bool isSelectedOption() const { return selected_; }
  const home_records::KindOption& option() const { return option_; }
  QSize sizeHint() const override { return {352, 56}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  home_records::KindOption option_;
  bool selected_;
  bool hovered_ = false;
};

// "Filter by Type": five options; a tap sets the filter and closes the dialog.
class HomeFilterDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  HomeFilterDialog(home_records::KindFilter current,
                   std::function<void(home_records::KindFilter)> onPick, QWidget* parent = nullptr);
  QList<FilterOptionTile*> tiles() const { return tiles_; }

 private:
  QList<FilterOptionTile*> tiles_;
};

// One choice of the create dialog: a large tile with the kind's icon and label.
class CreateOptionTile : public QAbstractButton {
  Q_OBJECT
 public:
  CreateOptionTile(const home_records::CreateOption& option, QWidget* parent = nullptr);
  const home_records::CreateOption& option() const { return option_; }
  QSize sizeHint() const override { return {216, 120}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  home_records::CreateOption option_;
  bool hovered_ = false;
};

// "Create New": four kinds in two rows and "Cancel". A tap on a kind first
// closes the dialog, then runs `onPick`.
class CreateNewDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  CreateNewDialog(std::function<void(UseCaseType)> onPick, QWidget* parent = nullptr);
  QList<CreateOptionTile*> tiles() const { return tiles_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QList<CreateOptionTile*> tiles_;
  QPushButton* cancel_;
};

}  // namespace vexo
