#pragma once

#include <QFont>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace vexo::dialog_parts {

// The pieces the drive dialogs (renaming a file, creating or editing a
// folder) are built from: a dark title strip, a name input, a grey footer
// with Cancel and a dark primary button, and the white rounded card.

QFont uiFont(int pixelSize, int weight = 400);
// The red line under an input that says what is wrong with it.
QFont errorFont();

// The dark strip across the top of the card with `title` in white.
QLabel* titleStrip(const QString& title, int pixelSize, int height, int sideMargin,
                   QWidget* parent);

// A one-line text input with the dialogs' border and focus ring.
QLineEdit* nameInput(const QString& objectName, const QString& placeholder, QWidget* parent);

// The grey footer across the bottom of the card; returns its button row
// (already holding a stretch, so buttons added to it sit on the right).
QHBoxLayout* footerRow(QWidget* parent, int sideMargin, int verticalMargin);

// The white outlined Cancel button of a footer.
QPushButton* cancelButton(QWidget* parent, int height, int horizontalPadding);
// The dark filled main button of a footer.
QPushButton* primaryButton(const QString& text, const QString& objectName, QWidget* parent,
                           int height, int horizontalPadding);

// The "×" that closes a dialog without an answer (tooltip "Close"), for a
// dialog that has no Cancel: 32 x 32, grey, no frame until hovered. The
// caller places it (usually the top right corner) and connects it.
QToolButton* closeButton(QWidget* parent);

// Fills `widget` with a white rounded rectangle (the dialog's card).
void paintCard(QWidget* widget, qreal radius);

}  // namespace vexo::dialog_parts
