/*
 * Builds the delete confirmation. Two factories set the title and HTML message for each look and
 * call the private constructor, which stacks badge, title, message and two DialogButtons in a
 * column. Each button pops the dialog off its navigator with true or false as the route's result.
 * The widget is translucent, and paintEvent draws its own white rounded panel.
 */
#include "view/browser/modern_delete_dialog.h"

#include <ui_engine/ui_app.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/browser/dialog_button.h"

namespace vexo {
namespace {

// A round pale-red badge with `icon` in red.
class Badge : public QWidget {
 public:
  // The icon is 28 pixels at offset 18, which centres it in 64 because (64 − 28) / 2 = 18.
  Badge(Icon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::red50);
    p.drawEllipse(QRectF(rect()));
    icons::paint(p, QRectF(18, 18, 28, 28), icon_, palette::red500);
  }

 private:
  Icon icon_;
};

}  // namespace

ModernDeleteDialog* ModernDeleteDialog::forFolder(const QString& itemName) {
  // The quotes are added before escaping, and toHtmlEscaped makes any markup in the name show as
  // text: a name "<x>" is shown literally, in quotes.
  const QString quoted = QLatin1Char('"') + itemName + QLatin1Char('"');
  const QString html = QStringLiteral(
                           "Are you sure you want to delete <b>%1</b>? This action "
                           "cannot be undone.")
                           .arg(quoted.toHtmlEscaped());
  return new ModernDeleteDialog(BrowserLook::folders, QStringLiteral("Delete Folder?"), html,
                                Icon::deleteOutline);
}

ModernDeleteDialog* ModernDeleteDialog::forFiles(const QString& title, const QString& subject,
                                                 Icon icon) {
  // The subject is escaped as well, so the rich-text label shows it exactly as given.
  const QString html = QStringLiteral(
                           "This will permanently delete %1. This action cannot be "
                           "undone.")
                           .arg(subject.toHtmlEscaped());
  return new ModernDeleteDialog(BrowserLook::files, title, html, icon);
}

ModernDeleteDialog::ModernDeleteDialog(BrowserLook look, const QString& title,
                                       const QString& messageHtml, Icon icon)
    : look_(look), width_(look == BrowserLook::folders ? 420 : 400) {
  setObjectName(QStringLiteral("ModernDeleteDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(0);
  column->addWidget(new Badge(icon, this), 0, Qt::AlignHCenter);
  column->addSpacing(18);

  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("deleteTitle"));
  // The title is plain text, so tags in it are never read as markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  title_->setFont(text_styles::dialogTitle());
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray900;")));
  column->addWidget(title_);
  column->addSpacing(10);

  message_ = new QLabel(messageHtml, this);
  message_->setObjectName(QStringLiteral("deleteMessage"));
  message_->setTextFormat(Qt::RichText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setFont(text_styles::body().font());
  message_->setStyleSheet(palette::sheet(QStringLiteral("color: @gray600;")));
  column->addWidget(message_);
  column->addSpacing(24);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  cancel_ = new DialogButton(
      look, QStringLiteral("Cancel"), [this] { close(false); }, false, false, this);
  cancel_->setObjectName(QStringLiteral("deleteCancel"));
  delete_ = new DialogButton(
      look, QStringLiteral("Delete"), [this] { close(true); }, true, true, this);
  delete_->setObjectName(QStringLiteral("deleteConfirm"));
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(delete_, 1);
  column->addLayout(buttons);
  setFixedWidth(width_);
}

void ModernDeleteDialog::close(bool confirmed) {
  // With no navigator above the dialog, a button tap does nothing.
  if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popRoute(this, confirmed);
}

QString ModernDeleteDialog::titleText() const { return title_->text(); }

QString ModernDeleteDialog::messageText() const {
  // Converts the rich text back to plain text, so the message reads with its quotes and without
  // the bold tags.
  QTextDocument document;
  document.setHtml(message_->text());
  return document.toPlainText();
}

QSize ModernDeleteDialog::sizeHint() const {
  // The height comes from heightForWidth at the fixed width, so wrapped message lines are counted.
  // When the layout reports 0 or less it falls back to the layout's size hint.
  return {width_, layout()->heightForWidth(width_) > 0 ? layout()->heightForWidth(width_)
                                                       : layout()->sizeHint().height()};
}

void ModernDeleteDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The corners outside the radius-20 shape stay transparent because of WA_TranslucentBackground.
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(shape, palette::white);
}

}  // namespace vexo
