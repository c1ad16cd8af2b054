/*
 * Builds the image-URL dialog as a card: a title row with a link icon, a fixed-size line edit
 * prefilled with the current text, and a right-aligned Cancel/Save row. Save emits the trimmed
 * field text through saved(), and Cancel forwards cancelled(). Return in the field clicks Save, so
 * both routes share one emission. Focus is sent to the field by proxy and again on every show.
 */
#include "view/spreadsheet/image_url_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

ImageUrlDialog::ImageUrlDialog(const QString& current, QWidget* parent)
    : DialogPanel(kFieldWidth + 2 * kMargin, 16, parent) {
  setObjectName(QStringLiteral("ImageUrlDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMargin, 22, kMargin, 18);
  column->setSpacing(0);

  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  title->addWidget(new IconView(Icon::link, 22, palette::richBlack, this));
  title->addWidget(home_widgets::label(QStringLiteral("Enter Image URL"), text_styles::cardTitle(),
                                       palette::richBlack, this));
  title->addStretch(1);
  column->addLayout(title);
  column->addSpacing(18);

  field_ = new QLineEdit(current, this);
  field_->setObjectName(QStringLiteral("imageUrlField"));
  field_->setFixedWidth(kFieldWidth);
  field_->setFixedHeight(46);
  field_->setFont(text_styles::fieldText());
  field_->setPlaceholderText(QStringLiteral("https://example.com/image.jpg"));
  field_->addAction(icons::icon(Icon::link, palette::gray500, 18), QLineEdit::LeadingPosition);
  field_->setStyleSheet(palette::sheet(QStringLiteral(
      "QLineEdit { border: 1px solid @lineGray; border-radius: 10px; padding: 0 10px;"
      " color: @gray900; background: @white; }"
      "QLineEdit:focus { border: 1.5px solid @steelBlue; }")));
  column->addWidget(field_);
  // Focus given to the dialog itself is passed on to the field.
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(field_);
  column->addSpacing(20);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("imageUrlCancel"));
  save_ = home_widgets::filledButton(QStringLiteral("Save"), palette::primary, this);
  save_->setObjectName(QStringLiteral("imageUrlSave"));
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  column->addLayout(buttons);

  connect(cancel_, &QPushButton::clicked, this, &ImageUrlDialog::cancelled);
  connect(save_, &QPushButton::clicked, this, [this] { emit saved(field_->text().trimmed()); });
  // Return clicks the Save button rather than emitting directly, so the text is trimmed and
  // emitted by the same lambda as a mouse click.
  connect(field_, &QLineEdit::returnPressed, save_, &QPushButton::click);
}

void ImageUrlDialog::showEvent(QShowEvent* event) {
  DialogPanel::showEvent(event);
  // Runs after the base show handling and on every show, so the field has the keyboard each time
  // the dialog appears.
  field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace vexo
