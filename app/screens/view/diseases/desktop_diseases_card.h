#pragma once

#include <QDateTime>
#include <functional>

#include "controls/tap_card.h"
#include "model/disease.h"

class QAbstractButton;

namespace vexo {

class ElidedLabel;

// One row of the diseases library, in the shares of the table's columns
// (4:2:2:2): a 32 x 32 tile with the title's initial ("D" without a title),
// the title ("Untitled disease" without one) over "Disease entry", the
// created and updated dates ("MMM dd, yyyy", as the backend wrote them, no
// conversion to local time) and the edit and delete buttons. A click
// elsewhere on the row runs `onTap`.
class DesktopDiseasesCard : public TapCard {
  Q_OBJECT
 public:
  DesktopDiseasesCard(Disease disease, std::function<void()> onTap, std::function<void()> onEdit,
                      std::function<void()> onDelete, QWidget* parent = nullptr);

  const Disease& disease() const { return disease_; }

  // What the row shows, as the rules give it.
  static QString initialOf(const Disease& disease);
  static QString titleOf(const Disease& disease);
  // createdAt, or `now` without one; updatedAt, or the created value.
  static QString createdText(const Disease& disease, const QDateTime& now);
  static QString updatedText(const Disease& disease, const QDateTime& now);
  static QString dateText(const QDateTime& when);

  QString initialText() const;
  QString titleText() const;
  QString createdShown() const;
  QString updatedShown() const;
  QAbstractButton* editButton() const { return edit_; }
  QAbstractButton* deleteButton() const { return delete_; }

 private:
  Disease disease_;
  QString initial_;
  QString created_;
  QString updated_;
  ElidedLabel* title_ = nullptr;
  QAbstractButton* edit_ = nullptr;
  QAbstractButton* delete_ = nullptr;
};

}  // namespace vexo
