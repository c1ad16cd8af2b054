#include "controls/home_widgets.h"

#include <ui_engine/ui_app.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/home_style.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo::home_widgets {

DialogPanel::DialogPanel(int width, qreal radius, QWidget* parent)
    : QWidget(parent), width_(width), radius_(radius) {
  // The background is translucent so that the corners outside the rounded path show what lies
  // behind.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

QSize DialogPanel::sizeHint() const {
  int height = 200;
  // The height is the layout's height for width_ when that is positive, else its sizeHint height;
  // without a layout it is 200.
  if (layout())
    height = layout()->heightForWidth(width_) > 0 ? layout()->heightForWidth(width_)
                                                  : layout()->sizeHint().height();
  return QSize(width_, height);
}

void DialogPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), radius_, radius_);
  // Only the fill is painted; there is no border and no shadow.
  p.fillPath(path, palette::white);
}

QPushButton* textButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::satoshi(15, 600));
  button->setMinimumHeight(44);
  button->setStyleSheet(palette::sheet(QStringLiteral(
      "QPushButton { border: none; background: transparent; color: @gray600; padding: 0 18px;"
      " border-radius: 10px; }"
      "QPushButton:hover { background: @gray100; }"
      "QPushButton:disabled { color: @gray350; }")));
  return button;
}

QPushButton* filledButton(const QString& text, const QColor& fill, QWidget* parent, int height) {
  auto* button = new QPushButton(text, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(text_styles::satoshi(15, 600));
  button->setFixedHeight(height);
  // darker(112) divides the colour's value by 1.12.
  const QColor hover = fill.darker(112);
  button->setStyleSheet(palette::sheet(
      QStringLiteral("QPushButton { border: none; background: @1; color: @white; padding: 0 22px;"
                     " border-radius: 10px; }"
                     "QPushButton:hover { background: @2; }"
                     "QPushButton:disabled { background: @3; color: @white/0.8; }"),
      {fill, hover, palette::withAlpha(fill, 0.45)}));
  return button;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps markup in the text from being interpreted.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, color);
  l->setPalette(palette);
  return l;
}

QWidget* pendingScreen(const QString& name, bool withBack) {
  auto* screen = new QWidget;
  screen->setObjectName(name);
  // The screen fills itself with white, so whatever lies beneath it does not show through.
  screen->setAutoFillBackground(true);
  QPalette palette = screen->palette();
  palette.setColor(QPalette::Window, palette::white);
  screen->setPalette(palette);
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(24, 24, 24, 24);
  if (withBack) {
    auto* back = new QToolButton(screen);
    back->setObjectName(QStringLiteral("pendingBack"));
    back->setIcon(icons::icon(Icon::arrowBackCached, palette::richBlack));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    QObject::connect(back, &QToolButton::clicked, screen, [screen] {
      // Pops this screen from the navigator that holds it; if no navigator holds it, the click
      // does nothing.
      if (ui::Navigator* navigator = ui::Navigator::of(screen)) navigator->popRoute(screen);
    });
    column->addWidget(back, 0, Qt::AlignLeft);
  }
  // Equal stretches above and below centre the name vertically.
  column->addStretch(1);
  // The name serves as both the object name and the visible text.
  auto* text = label(name, text_styles::sectionTitle().font(), palette::textSecondary, screen);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addStretch(1);
  return screen;
}

}  // namespace vexo::home_widgets
