#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "controls/app_confirm_dialog.h"
#include "controls/look/icons.h"

class QLabel;
class QVariantAnimation;

namespace vexo {

class LinearBar;
class KitButton;
class Spinner;

// Pieces the two browser pages share.

// The black rounded bar shown while files or folders are selected: a chip
// "<n> selected" at the left, the page's buttons at the right.
class BrowserSelectionBar : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserSelectionBar(QWidget* parent = nullptr);
  void addButton(KitButton* button);
  void setCount(int count);
  QString countText() const;
  // The button labelled `label`, when there is one.
  KitButton* button(const QString& label) const;
  QList<KitButton*> buttons() const { return buttons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* count_;
  QList<KitButton*> buttons_;
};

// The card of a download that runs: a small spinner, a line of text and a
// bar 6 high filled to the progress.
class DownloadProgressCard : public QWidget {
  Q_OBJECT
 public:
  explicit DownloadProgressCard(QWidget* parent = nullptr);
  void setProgress(const QString& text, double value);
  QString text() const;
  double value() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Spinner* spinner_;
  QLabel* text_;
  LinearBar* bar_;
};

// A placeholder of `count` rows `rowHeight` high with a light that sweeps
// across them while they are shown.
class ShimmerRows : public QWidget {
  Q_OBJECT
 public:
  ShimmerRows(int count, int rowHeight, QWidget* parent = nullptr);
  int rowCount() const { return count_; }
  int rowHeight() const { return rowHeight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int count_;
  int rowHeight_;
  qreal phase_ = 0.0;
  QTimer sweep_;
  QElapsedTimer clock_;
};

// An icon, a title and a line under it, centred: what a page shows when it
// has nothing to list.
class BrowserEmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserEmptyState(QWidget* parent = nullptr);
  void setContent(Icon icon, const QString& title, const QString& line);
  QString title() const;
  QString line() const;
  Icon icon() const { return icon_; }

 private:
  IconView* iconView_;
  QLabel* title_;
  QLabel* line_;
  Icon icon_ = Icon::folderOff;
};

namespace browser_parts {

// The header row of a page: `back`, a caption above `title` in large bold
// type, then `actions` at the right. `titleLabel` receives the title's
// label.
QWidget* header(QWidget* parent, QWidget* back, const QString& caption, const QString& title,
                const QList<QWidget*>& actions, QLabel** titleLabel = nullptr);

// Fades `widget` in over `ms` (easing in and out) from the white of the
// page area behind it.
void fadeIn(QWidget* widget, int ms);

// The text of a failure for a list of names: its message without the
// "Exception: " prefix.
QString failureReason(const std::exception& failure);

}  // namespace browser_parts

// How a run over the selected items ended: how many there were, how many
// were done, and "name (reason)" of each that failed.
struct BatchOutcome {
  int total = 0;
  int done = 0;
  QStringList failures;
  bool failed() const { return !failures.isEmpty(); }
  // "<verb> <done> of <total> <noun>. Failed: a (why), b (why)".
  QString failureText(const QString& verb, const QString& noun) const;
};

}  // namespace vexo
