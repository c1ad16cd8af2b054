#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vexo {

class OfflineIconView;

namespace offline_ui {

// Shows `content` as a modal dialog over the navigator of `context` and
// gives the result it closed with (an invalid value when dismissed).
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, bool barrierDismissible);
// Closes the dialog that holds `content` with `result`.
void closeDialog(QWidget* content, const QVariant& result = {});

}  // namespace offline_ui

// A text of at most `maxLines` lines, the last cut with an ellipsis.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  ElidedLabel(const QString& text, int maxLines, const QFont& font, const QColor& color,
              QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setColor(const QColor& color);
  // The lines as drawn at the current width.
  QStringList shownLines() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList layoutLines(int width) const;
  QString text_;
  int maxLines_;
  QColor color_;
};

// A thin bar with round ends filled from the left to a value from 0 to 1.
class LinearBar : public QWidget {
  Q_OBJECT
 public:
  LinearBar(int height, const QColor& color, const QColor& track, QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  QColor track_;
  double value_ = 0.0;
};

// A ring filled clockwise to a value from 0 to 1.
class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  ProgressRing(int size, qreal stroke, const QColor& color, const QColor& track,
               QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  void setColors(const QColor& color, const QColor& track);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  qreal stroke_;
  QColor color_;
  QColor track_;
  double value_ = 0.0;
};

// The task indicator: a small ring filled to the overall progress and
// "<n> active" while tasks are active; with none active but failed tasks
// kept, a full red ring and "<n> failed", so that the panel stays
// reachable. Hidden otherwise.
class TaskIndicator : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TaskIndicator(QWidget* parent = nullptr);
  void setState(int activeCount, double progress, int failedCount = 0);
  QString text() const;
  double progress() const;
  bool showsFailure() const { return failure_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProgressRing* ring_;
  QLabel* label_;
  bool failure_ = false;
};

// A search field: a search glyph at the start, the input, and a clear cross
// at the end while the text is not empty.
class OfflineSearchField : public QWidget {
  Q_OBJECT
 public:
  OfflineSearchField(const QString& hint, int height, QWidget* parent = nullptr);
  QLineEdit* input() const { return input_; }
  QAbstractButton* clearButton() const { return clear_; }
  QString text() const { return input_->text(); }

 signals:
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* input_;
  QAbstractButton* clear_;
};

// The selection bar: "<n> selected" and the actions "Select All",
// "Download", "Delete" and "Clear". It slides open and shut (300 ms, easing
// out).
class SelectionBar : public QWidget {
  Q_OBJECT
 public:
  explicit SelectionBar(QWidget* parent = nullptr);
  void setCount(int count);
  QString countText() const;
  void open();
  void close();
  bool isOpen() const { return open_; }
  QAbstractButton* action(const QString& label) const;
  QSize sizeHint() const override;

 signals:
  void selectAll();
  void download();
  void deleteSelected();
  void clear();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void animateTo(qreal value);
  void place();
  QLabel* count_;
  QWidget* content_;
  QList<QAbstractButton*> actions_;
  QVariantAnimation* slide_;
  qreal shown_ = 0.0;
  bool open_ = false;
};

// The deletion question of the offline pages: a title, "This action cannot
// be undone.", "Cancel" (false) and a red "Delete" (true).
class CountConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  explicit CountConfirmDialog(const QString& title, QWidget* parent = nullptr);
  // True only when "Delete" was pressed.
  static QCoro::Task<bool> ask(QWidget* context, QString title);
  QSize sizeHint() const override { return {400, 190}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A scrolling grid of equal cards in a fixed number of columns that makes
// card widgets only for the rows in view and reuses them as it scrolls.
// Scrolling further up at the top (or F5) asks for a refresh.
class LazyGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using Create = std::function<QWidget*(QWidget* parent)>;
  using Bind = std::function<void(QWidget* card, int index)>;

  LazyGrid(int columns, int rowHeight, int spacing, Create create, Bind bind,
           QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return count_; }
  // Binds every card in view again (the data behind them changed).
  void refresh();
  // The card widget that shows `index`, when it is in view.
  QWidget* cardAt(int index) const { return cards_.value(index); }
  QList<int> visibleIndexes() const;
  QRect cardRect(int index) const;
  int columns() const { return columns_; }

 signals:
  void pulledDown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateScrollRange();
  void layoutCards(bool rebindAll);

  int columns_;
  int rowHeight_;
  int spacing_;
  Create create_;
  Bind bind_;
  int count_ = 0;
  QHash<int, QWidget*> cards_;
  QList<QWidget*> spare_;
  int overscroll_ = 0;
};

}  // namespace vexo
