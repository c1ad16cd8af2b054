#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/disease.h"

class QLineEdit;
class QVariantAnimation;

namespace vexo {

// The disease picker of the patient form: a 56 high field showing the chosen
// disease ("Select Disease" in grey without one) that opens, under itself, a
// floating list panel 240 high: a search input ("Search here..."), one row
// per disease whose title contains the search text (case ignored) and the
// last row "Create new Disease". The rows are read from `items` each time the
// panel is built, so diseases added to the caller's list show at the next
// opening. The search text is kept across openings.
class CustomDropDownWithSearch : public QWidget {
  Q_OBJECT
 public:
  using Items = std::function<QList<Disease>()>;
  CustomDropDownWithSearch(Items items, std::optional<Disease> selected,
                           std::function<void(const Disease&)> onChanged,
                           std::function<void()> onCreate, QWidget* parent = nullptr);
  ~CustomDropDownWithSearch() override;

  // The caller passes a new choice (the form rebuilds with it).
  void setSelected(const std::optional<Disease>& selected);
  const std::optional<Disease>& selected() const { return selected_; }

  // ---- State (tests) ---------------------------------------------------------
  bool isOpen() const;
  bool isActive() const { return active_; }
  // The panel while open, else null.
  QWidget* panel() const;
  QLineEdit* searchInput() const;
  // Titles of the disease rows the panel shows now, in order.
  QStringList visibleRowTitles() const;
  // Clicks: the field, a disease row (by its index among the shown rows),
  // the create row, outside the panel.
  void toggle();
  void chooseShownRow(int index);
  void chooseCreate();
  void closePanel();

  QSize sizeHint() const override;

 signals:
  // The panel opened or closed.
  void openChanged(bool open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class Panel;
  void _createOverlay();
  void applyFilter();

  Items items_;
  std::optional<Disease> selected_;
  std::function<void(const Disease&)> onChanged_;
  std::function<void()> onCreate_;
  bool active_ = false;
  QLineEdit* search_ = nullptr;  // kept across openings
  QWidget* overlay_ = nullptr;   // the layer over the window while open
  Panel* panel_ = nullptr;
  QVariantAnimation* _animationController = nullptr;
};

}  // namespace vexo
