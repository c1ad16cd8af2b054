#pragma once

#include <QColor>
#include <QFont>

// The text faces of the screens and their named styles. The faces are the
// fonts shipped in asstes/fonts (loaded at start-up, never fetched). Screens
// take a named style; only the widget kit builds a font from a size and a
// weight, so that one size means one thing everywhere.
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
TextStyle sectionTitle();  // card and dialog headings
TextStyle body();          // running text
TextStyle caption();       // secondary lines under a title
TextStyle button();        // text of filled and text buttons
TextStyle snackBar();      // the text of a snack bar

// ---- Named fonts, in Satoshi, largest first ------------------------------------
// Some sizes sit a pixel apart (28 and 26, 21, 20 and 19, 18 and 17) where
// screens were drawn that way; they stay apart so that no screen moves.
QFont recorderTime();      // 40 bold: the recorder's running time
QFont avatarInitials();    // 30 bold: the initials in a photo's place
QFont settingsTitle();     // 28 bold: the settings page's heading
QFont heroTitle();         // 26 bold: a page's banner heading and its figures
QFont headline();          // 22 bold: an entry form's heading, a banner's figure
QFont sheetDialogTitle();  // 21 bold: the heading of the spreadsheet's copy dialog
QFont dialogTitle();       // 20 bold: dialog and panel headings
QFont questionTitle();     // 19 bold: the heading of a spreadsheet's question
QFont cardTitle();         // 18 bold: a card's or a preview's heading
QFont panelTitle();        // 17 bold: a header's file name, a settings card's title
QFont heading();           // 16 bold: section headings inside a card
QFont subheading();        // 16 semi-bold: bar titles and status words
QFont largeField();        // 16 medium: the patients' search field
QFont strongLabel();       // 15 bold: tiles, the chosen sidebar entry, figures
QFont largeLabel();        // 15 semi-bold: large buttons and names
QFont searchText();        // 15 medium: search fields, sidebar entries
QFont searchTextLight();   // 15 regular: the files' search field
QFont emphasis();          // 14 bold: counts, headers of tables, strong buttons
QFont buttonLabel();       // 14 semi-bold: buttons, field labels, names on cards
QFont fieldText();         // 14 medium: field text, menu entries, list rows
QFont smallEmphasis();     // 13 bold
QFont smallButtonLabel();  // 13 semi-bold: chips and small buttons
QFont smallLabel();        // 13 medium: row labels and secondary lines
QFont badgeLabel();        // 12 bold: pills and item counts
QFont columnHeading();     // 12 bold, spaced 0.8: a table's column names
QFont overline();          // 12 bold, spaced 1.5: a banner's kicker
QFont detailStrong();      // 12 semi-bold: extensions, page numbers, cells
QFont detailMedium();      // 12 medium: messages under a field, card details
QFont detail();            // 12 regular: dates and hints on cards
QFont tag();               // 11 bold: a capitalised word above a heading
QFont kicker();            // 11 bold, spaced 1.2: a capitalised line above a heading
QFont sectionCaption();    // 11 bold, spaced 0.8: a capitalised card caption
QFont microStrong();       // 11 semi-bold: tags on folder cards
QFont micro();             // 11 medium: byte counts under a progress bar
QFont tinyStrong();        // 10 semi-bold: a record card's tag
QFont tiny();              // 10 medium: a record card's foot line
QFont fileBadge();         // 9 bold: the count on a file card's badge

// ---- Named fonts in Montserrat, for the shared fields and the category pages ----
QFont fieldValue();         // 15 medium: the text of text fields, date boxes and drop-downs
QFont categoryName();       // 16 regular: a category in the list
QFont categoryLine();       // 15 regular: a line of a category's page
QFont filledButton();       // 16 semi-bold: a filled button's label
QFont filledButtonSmall();  // 15 semi-bold: the label of a smaller filled button
QFont pillButton();         // 16 medium: the label of a pill-shaped action button

// The shell's theme font: Satoshi at the toolkit's default size.
QFont applicationFont();

// `font` in the system's monospaced face at its own size and weight: for
// addresses and paths, which line up character by character.
QFont monospaced(const QFont& font);
// The system's monospaced face at its own weight: an address typed into a
// field (14) and a folder path shown in a box (13).
QFont addressField();
QFont pathText();
// `font`'s size, weight and spacing in the application's default face: the
// offline pages and the tasks panels set their text that way.
QFont plain(const QFont& font);
// `font` slanted, for a placeholder that stands in for text.
QFont italic(const QFont& font, bool on = true);
// `font` underlined, for a link.
QFont underlined(const QFont& font);

// ---- The account screens, in Montserrat ----------------------------------------
// Those with a `compact` flag shrink in the compact mode of the sign-in panes.
namespace account {
QFont brandName(bool compact = false);         // 28 bold (22): the branding panel's name
QFont brandBadge(bool compact = false);        // 12 semi-bold (11)
QFont brandHeadline(bool compact = false);     // 40 bold (30)
QFont brandDescription(bool compact = false);  // 16 regular (14)
QFont featureTitle(bool compact = false);      // 16 semi-bold (14)
QFont featureText(bool compact = false);       // 14 regular (12)
QFont title(bool compact = false);             // 32 bold (26): the sign-in heading
QFont subtitle(bool compact = false);          // 15 regular (14): the line under a heading
QFont fieldLabel(bool compact = false);        // 14 semi-bold (13)
QFont fieldInput(bool compact = false);        // 15 medium (14)
QFont button(bool compact = false);            // 16 semi-bold (15): the primary button
QFont formTitle();                             // 30 bold: sign-up and reset headings
QFont sentTitle();                             // 28 bold: "Check your email"
QFont loginBrand();                            // 24 bold: the name above the sign-in form
QFont headerBrand();                           // 22 bold: the name in a form's header
QFont dialogTitle();                           // 22 bold
QFont strong();                                // 14 semi-bold: an address, a note's title
QFont tickLabel();                             // 14 medium
QFont prompt();                                // 14 regular: "Already have an account?"
QFont link();                                  // 14 semi-bold
QFont smallLink();                             // 13 semi-bold
QFont error();                                 // 13 medium: the error banner's text
QFont note();                                  // 13 regular
QFont fieldError();                            // 12 medium
QFont hint();                                  // 12 regular: the password rule
}  // namespace account

}  // namespace vexo::text_styles
