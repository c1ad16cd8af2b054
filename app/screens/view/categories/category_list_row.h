#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "controls/tap_card.h"

class QAbstractButton;
class QDateTime;
class QLabel;

namespace vexo {

// A row of the category and field lists, in the column shares of their
// header (3:1:1:1): the title, the created and updated dates ("MMM dd,
// yyyy", as the backend wrote them, without conversion to local time) and
// the edit and delete icons, 10 apart. A click on an icon runs its action;
// anywhere else on the row, `onTap`.
class CategoryListRow : public TapCard {
  Q_OBJECT
 public:
  CategoryListRow(const QString& title, const QDateTime& createdAt, const QDateTime& updatedAt,
                  std::function<void()> onTap, std::function<void()> onEdit,
                  std::function<void()> onDelete, QWidget* parent = nullptr);

  static QString dateText(const QDateTime& when);
  // The header row of the lists: one TableHeader per title, the first with
  // three shares of the width, the others with one; clicking one does nothing.
  static QWidget* headerRow(const QStringList& titles, QWidget* parent);

  QString titleText() const;
  QString createdShown() const;
  QString updatedShown() const;
  QAbstractButton* editButton() const { return edit_; }
  QAbstractButton* deleteButton() const { return delete_; }

 private:
  QLabel* title_ = nullptr;
  QLabel* created_ = nullptr;
  QLabel* updated_ = nullptr;
  QAbstractButton* edit_ = nullptr;
  QAbstractButton* delete_ = nullptr;
};

}  // namespace vexo
