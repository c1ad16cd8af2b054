#pragma once

#include <QPixmap>
#include <QWidget>

class QToolButton;

namespace vexo {

class Spinner;

// The patient form's avatar: a circle of radius 50 with the picture at the
// avatar URL, the initials of the name for an address of the avatar service
// (nothing is fetched for those), or the "user" asset while the URL is empty;
// a round edit badge at its lower right, and a spinner over it while an
// upload runs.
class EntryAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit EntryAvatar(QWidget* parent = nullptr);
  void setUrl(const QString& url, const QString& name);
  const QString& url() const { return url_; }
  void setBusy(bool busy);
  bool isBusy() const;
  QToolButton* editBadge() const { return badge_; }
  // What the circle shows now: "asset", "initials", "picture" or "loading".
  QString shownKind() const;
  QSize sizeHint() const override { return {100, 100}; }

 signals:
  void editRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString url_;
  QString name_;
  QToolButton* badge_;
  Spinner* spinner_;
};

}  // namespace vexo
