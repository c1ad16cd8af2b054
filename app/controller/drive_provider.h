#pragma once

#include <QObject>
#include <QString>

namespace vexo {

// The app-wide store of the drive and of the main view's page state.
class DriveProvider : public QObject {
  Q_OBJECT
 public:
  DriveProvider() = default;

  int page() const { return page_; }
  int previousPage() const { return previousPage_; }
  void updatePage(int page) {
    previousPage_ = page_;
    page_ = page;
    emit changed();
  }

 signals:
  void changed();

 private:
  int page_ = 1;
  int previousPage_ = 1;
};

}  // namespace vexo
