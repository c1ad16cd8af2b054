/*
 * Builds one fixed-height disease row: a letter tile with the title, created and updated dates,
 * and edit and delete buttons. The static helpers work out every shown text from the disease
 * alone, and the constructor computes them once and stores them for the accessors at the end.
 * Tapping the row, editing and deleting each run the callback passed in by the caller.
 */
#include "view/diseases/desktop_diseases_card.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/button_looks.h"
#include "controls/elided_label.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// The row's 30 x 30 buttons: red tones for a destructive action, grey
// tones otherwise.
KitButton* actionButton(Icon icon, const QString& tooltip, bool isDestructive,
                        std::function<void()> onTap, QWidget* parent) {
  // Destructive buttons get red fill, border and ink, and every other button gets slate. The
  // pressed or hovered look only darkens the fill.
  const bool red = isDestructive;
  const QColor border = red ? palette::red200 : palette::slate200;
  const QColor ink = red ? palette::red600 : palette::slate600;
  const ButtonLook look = button_looks::iconTile(
      30, 8, 14, {.fill = red ? palette::red50 : palette::slate100, .border = border, .ink = ink},
      {.fill = red ? palette::red100 : palette::slate200, .border = border, .ink = ink});
  auto* button = new KitButton(look, QString(), icon, std::move(onTap), parent);
  // The object name follows isDestructive alone, so any non-destructive button is named
  // editDisease.
  button->setObjectName(isDestructive ? QStringLiteral("deleteDisease")
                                      : QStringLiteral("editDisease"));
  button->setToolTip(tooltip);
  return button;
}

// A cell of the row: its share of the width is set by its stretch alone.
QWidget* cell(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Mouse events still reach the cell and its buttons.
  w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  return w;
}

QLabel* dateLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(text_styles::fieldText());
  label->setStyleSheet(palette::sheet(QStringLiteral("color: @slate600;")));
  return label;
}

}  // namespace

QString DesktopDiseasesCard::initialOf(const Disease& disease) {
  const QString title = disease.title.value_or(QString()).trimmed();
  // Surrounding spaces are trimmed first, so "  asthma" gives "A"; a blank or missing title gives
  // "D".
  return title.isEmpty() ? QStringLiteral("D") : title.left(1).toUpper();
}

QString DesktopDiseasesCard::titleOf(const Disease& disease) {
  const QString title = disease.title.value_or(QString()).trimmed();
  return title.isEmpty() ? QStringLiteral("Untitled disease") : title;
}

QString DesktopDiseasesCard::dateText(const QDateTime& when) {
  // The date as it was written (UTC stays UTC), with English month names.
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(when, QStringLiteral("MMM dd, yyyy"));
}

QString DesktopDiseasesCard::createdText(const Disease& disease, const QDateTime& now) {
  // A disease with no creation time shows the date passed in as now.
  return dateText(disease.createdAt ? disease.createdAt->toQDateTime() : now);
}

QString DesktopDiseasesCard::updatedText(const Disease& disease, const QDateTime& now) {
  if (disease.updatedAt) return dateText(disease.updatedAt->toQDateTime());
  // A disease that was never updated shows its created date, which can itself be the now fallback.
  return createdText(disease, now);
}

DesktopDiseasesCard::DesktopDiseasesCard(Disease disease, std::function<void()> onTap,
                                         std::function<void()> onEdit,
                                         std::function<void()> onDelete, QWidget* parent)
    : TapCard({.radius = 12,
               .fill = palette::white,
               .hoverFill = palette::slate50,
               .border = palette::slate200,
               .hoverBorder = palette::slate300},
              std::move(onTap), parent),
      disease_(std::move(disease)) {
  setObjectName(QStringLiteral("DesktopDiseasesCard"));
  setFixedHeight(64);
  // One time is taken for the whole row, so the created and updated fallbacks show the same date.
  const QDateTime now = QDateTime::currentDateTime();
  initial_ = initialOf(disease_);
  created_ = createdText(disease_, now);
  updated_ = updatedText(disease_, now);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);

  QWidget* name = cell(this);
  auto* nameRow = new QHBoxLayout(name);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(12);
  auto* tile = new QLabel(initial_, name);
  tile->setObjectName(QStringLiteral("diseaseInitial"));
  tile->setFixedSize(32, 32);
  tile->setAlignment(Qt::AlignCenter);
  tile->setFont(text_styles::emphasis());
  tile->setStyleSheet(palette::sheet(QStringLiteral(
      "#diseaseInitial { background: @tealWash; color: @richBlack; border: 1px solid "
      "@tealWashBorder; border-radius: 8px; }")));
  nameRow->addWidget(tile);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  // The stretches above and below keep the title and caption vertically centred in the 64-pixel
  // row.
  texts->addStretch(1);
  title_ =
      new ElidedLabel(titleOf(disease_), 1, text_styles::largeLabel(), palette::slate900, name);
  title_->setObjectName(QStringLiteral("diseaseTitle"));
  texts->addWidget(title_);
  auto* caption = new QLabel(QStringLiteral("Disease entry"), name);
  caption->setFont(text_styles::detailMedium());
  caption->setStyleSheet(palette::sheet(QStringLiteral("color: @slate400;")));
  texts->addWidget(caption);
  texts->addStretch(1);
  nameRow->addLayout(texts, 1);
  // The stretch factors 4, 2, 2 and 2 give the name cell four tenths of the row width and each
  // other cell two tenths.
  row->addWidget(name, 4);

  QWidget* created = cell(this);
  auto* createdRow = new QHBoxLayout(created);
  createdRow->setContentsMargins(0, 0, 0, 0);
  createdRow->addWidget(dateLabel(created_, created));
  row->addWidget(created, 2);

  QWidget* updated = cell(this);
  auto* updatedRow = new QHBoxLayout(updated);
  updatedRow->setContentsMargins(0, 0, 0, 0);
  updatedRow->addWidget(dateLabel(updated_, updated));
  row->addWidget(updated, 2);

  QWidget* actions = cell(this);
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  // The leading stretch pushes the edit and delete buttons to the right edge of their cell.
  actionRow->addStretch(1);
  edit_ =
      actionButton(Icon::edit, QStringLiteral("Edit disease"), false, std::move(onEdit), actions);
  actionRow->addWidget(edit_);
  delete_ = actionButton(Icon::deleteOutline, QStringLiteral("Delete disease"), true,
                         std::move(onDelete), actions);
  actionRow->addWidget(delete_);
  row->addWidget(actions, 2);
}

// These return the texts computed once in the constructor; titleText reads from the title label
// instead.
QString DesktopDiseasesCard::initialText() const { return initial_; }
QString DesktopDiseasesCard::titleText() const { return title_->text(); }
QString DesktopDiseasesCard::createdShown() const { return created_; }
QString DesktopDiseasesCard::updatedShown() const { return updated_; }

}  // namespace vexo
