#pragma once

#include <QColor>
#include <QFont>

// The text faces of the screens and their named styles. The faces are the
// fonts shipped in asstes/fonts (loaded at start-up, never fetched).
namespace vexo::text_styles {

// Satoshi, the application's face, at `pixelSize` logical pixels and a
// weight from 100 to 900, antialiased.
QFont satoshi(qreal pixelSize, int weight = 400);
// Montserrat, the account screens' and shared controls' face, the same way.
QFont montserrat(qreal pixelSize, int weight = 400);
// The application's default face (QApplication::font()) at `pixelSize` and
// `weight`, as the offline pages and the tasks panels set their text.
QFont appFace(qreal pixelSize, int weight = 400);

// A named text style: face, size, weight and colour.
struct TextStyle {
  enum class Face { satoshi, montserrat, app };
  Face face = Face::satoshi;
  qreal size = 14;
  int weight = 400;
  QColor color;
  QFont font() const;
};

// The styles the screens share.
TextStyle pageTitle();     // page headings
TextStyle sectionTitle();  // card and dialog headings
TextStyle body();          // running text
TextStyle caption();       // secondary lines under a title
TextStyle button();        // text of filled and text buttons
TextStyle snackBar();      // the text of a snack bar

}  // namespace vexo::text_styles
