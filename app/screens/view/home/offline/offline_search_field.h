#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

namespace vexo {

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

}  // namespace vexo
