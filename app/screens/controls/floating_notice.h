#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace ui {
class Navigator;
}

namespace vexo {

// A message floating over the routes of a navigator, centred near its
// bottom edge and at most `maxWidth` wide, that closes itself after a
// while. It follows the navigator's size and stays above newly pushed
// routes. Toasts and snack bars derive from it and lay out their content.
class FloatingNotice : public QWidget {
 public:
  struct Placement {
    int maxWidth = 560;
    int margin = 24;  // from the sides and the bottom of the navigator
    int minHeight = 48;
  };

  // `closedName` becomes the object name once dismissed.
  FloatingNotice(ui::Navigator* host, Placement placement, QString closedName);

  // The navigator that holds `context` (the application's navigator when
  // `context` is null); null when there is none.
  static ui::Navigator* hostFor(QWidget* context);
  // Dismisses the notice `shown` holds, then shows `notice` there for
  // `durationMs`.
  static void showReplacing(QPointer<FloatingNotice>& shown, FloatingNotice* notice,
                            int durationMs);

  // Shows the notice for `durationMs`; 0 or less: until it is dismissed.
  void present(int durationMs);
  void dismiss();
  // Whether it closes by itself, and after how long; false: it stays until
  // it is dismissed.
  bool closesByItself() const { return timer_.isActive(); }
  int durationMs() const { return timer_.interval(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> host_;  // the navigator (a plain widget while it is destroyed)
  Placement placement_;
  QString closedName_;
  QTimer timer_;
};

}  // namespace vexo
