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
//
// The panel lives in the window's top layer: a transparent layer over the
// whole window (a click on it outside the panel closes the panel) holding the
// panel at the field's left edge, 4 px below it, as wide as it. The rows are
// painted, never one widget each, so that a keystroke filters and redraws a
// list of thousands at once.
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

  // The field's box (56 high) in this widget, at rest (scale 1).
  QRectF fieldRect() const;
  // Where the field is drawn now: 1.0 at rest, 1.02 while active.
  qreal scale() const;
  qreal borderWidth() const;
  // The text the field shows.
  QString fieldText() const;

  QSize sizeHint() const override;

  // Measures of the panel's content (logical pixels).
  static constexpr int kPanelHeight = 240;
  static constexpr int kPanelGap = 4;
  static constexpr int kRowHeight = 48;

 signals:
  // The panel opened or closed.
  void openChanged(bool open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Panel;
  class Overlay;
  void _createOverlay();
  void applyFilter();
  // Takes the panel and its layer away (without telling anyone), and gives
  // the search input back to the control.
  void removePanel();
  void setActive(bool active);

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
