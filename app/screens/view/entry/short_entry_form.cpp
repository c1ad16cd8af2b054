/*
 * Provides the shared frame and save flow of the short record forms. A subclass constructor calls
 * build() with its own inputs and may then fill them. save() checks the name and the subclass's
 * inputs, takes the subclass's draft, awaits the add or edit road, and then shows the outcome.
 * busy_ stops a second save and a close mid-save, and the veil covers the form meanwhile. The
 * kind, texts and edit mode are copied before the await, so a failure can still be logged after
 * the form is gone.
 */
#include "view/entry/short_entry_form.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroTimer>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/button_looks.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/veil.h"
#include "utils/log.h"
#include "utils/record_rules.h"
#include "view/entry/entry_dialog.h"
#include "view/entry/entry_header_bar.h"
#include "view/entry/labelled_input.h"
#include "view/entry/message_label.h"

namespace vexo {

ShortEntryForm::ShortEntryForm(UseCaseType kind, std::optional<ListPatientsResponseDatum> record,
                               Texts texts, QSize box, QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      record_(std::move(record)),
      texts_(std::move(texts)),
      box_(box) {
  // The width is fixed to the box. The height never exceeds the box and can shrink to 320, or to
  // the box height if that is smaller; a 490 by 400 box may be 320 to 400 high.
  setFixedWidth(box.width());
  setMaximumHeight(box.height());
  setMinimumHeight(qMin(box.height(), 320));
  resize(box);
  setAttribute(Qt::WA_StyledBackground, false);
}

ShortEntryForm::~ShortEntryForm() = default;

// Every part pointer is null until this runs, and subclasses call it from their constructor.
void ShortEntryForm::build(const std::function<void(QVBoxLayout*)>& addInputs) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  header_ = new EntryHeaderBar(isEditMode() ? texts_.editTitle : texts_.addTitle, this);
  connect(header_, &EntryHeaderBar::closeRequested, this, &ShortEntryForm::closeByIcon);
  outer->addWidget(header_);

  // The inputs scroll when they are taller than the box.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("entryScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body is built without a parent; setWidget() below hands it to the scroll area.
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("entryBody"));
  body->setAutoFillBackground(true);
  QPalette pal = body->palette();
  pal.setColor(QPalette::Window, palette::white);
  body->setPalette(pal);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);

  nameInput_ =
      new LabelledInput({.label = texts_.nameLabel,
                         .hint = texts_.nameHint,
                         .onChanged = [this](const QString& text) { onNameChanged(text); }},
                        body);
  nameInput_->setObjectName(QStringLiteral("nameInput"));
  column->addWidget(nameInput_);
  addInputs(column);

  general_ = new MessageLabel(true, body);
  general_->setObjectName(QStringLiteral("generalMessage"));
  column->addWidget(general_);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  auto* footer = new QWidget(this);
  footer->setAutoFillBackground(true);
  footer->setPalette(pal);
  auto* footerRow = new QVBoxLayout(footer);
  footerRow->setContentsMargins(20, 8, 20, 20);
  // width() is the fixed box width here, so the button is 40 narrower, to fit the footer's
  // 20-pixel margins: 450 for a 490 box.
  submit_ = new KitButton(
      button_looks::filled(palette::black, palette::white, width() - 40, 45, 8,
                           text_styles::filledButtonSmall()),
      isEditMode() ? texts_.editButton : texts_.addButton, {}, [this] { save(); }, footer);
  submit_->setObjectName(QStringLiteral("submitButton"));
  submit_->setFixedHeight(45);
  footerRow->addWidget(submit_);
  outer->addWidget(footer);

  // It is made last among the children, and setBusy shows and hides it.
  veil_ = new Veil(Veil::dim(), QString(), this);
}

const std::optional<QString>& ShortEntryForm::generalMessage() const { return general_->message(); }

void ShortEntryForm::setGeneralMessage(const std::optional<QString>& message) {
  general_->setMessage(message);
}

std::optional<QString> ShortEntryForm::nameCheck() const {
  const QString name = nameInput_->text();
  // An empty name gets the form's own text; otherwise record_rules decides, and nullopt means the
  // name passes.
  if (name.isEmpty()) return texts_.emptyName;
  return record_rules::nameRefusal(name);
}

// Typing clears the general message, because it may describe a save the user is now correcting.
void ShortEntryForm::onNameChanged(const QString&) {
  nameInput_->setMessage(nameCheck());
  setGeneralMessage(std::nullopt);
}

void ShortEntryForm::setBusy(bool busy) {
  busy_ = busy;
  submit_->setEnabled(!busy);
  // Clearing the text drops a progress line left by an earlier edit.
  veil_->setText(QString());
  veil_->setVisible(busy);
}

void ShortEntryForm::closeByIcon() {
  if (!busy_) entry_dialog::close(this);
}

QCoro::Task<void> ShortEntryForm::save() {
  // A second click while a save runs returns at once.
  if (busy_) co_return;
  setBusy(true);
  nameInput_->setMessage(std::nullopt);
  clearOwnMessages();
  setGeneralMessage(std::nullopt);

  const std::optional<QString> refusal = nameCheck();
  nameInput_->setMessage(refusal);
  // The subclass checks even when the name has failed, so every message shows at once.
  const bool ownInputsPass = checkOwnInputs(refusal.has_value());
  if (refusal || !ownInputsPass) {
    setBusy(false);
    co_return;
  }

  // The form may be destroyed during the await; self turns null then, and the copies below stay
  // usable.
  QPointer<ShortEntryForm> self(this);
  const UseCaseType kind = kind_;
  const Texts texts = texts_;
  const bool editing = isEditMode();
  record_save::Draft draftNow = draft();
  QPointer<Veil> layer = veil_;
  record_save::Outcome outcome;
  if (editing) {
    // The progress lambda holds a QPointer to the veil, so a report after the form is gone does
    // nothing. A typical line is "Moving files... 2 of 5".
    record_save::Progress progress = [layer](int done, int total) {
      if (layer) layer->setText(QStringLiteral("Moving files... %1 of %2").arg(done).arg(total));
    };
    outcome =
        co_await record_save::editRecord(kind, *record_, std::move(draftNow), std::move(progress));
  } else {
    outcome = co_await record_save::addRecord(kind, std::move(draftNow));
  }
  // A failure is logged even when the form has since closed.
  if (outcome.kind == record_save::Outcome::Kind::failed)
    log(lcUi(), texts.printPrefix + outcome.message);
  // A form closed meanwhile shows nothing and closes nothing.
  if (!self) co_return;

  switch (outcome.kind) {
    case record_save::Outcome::Kind::confirmed: {
      // The toast first, then the dialog goes; the form stays busy meanwhile.
      messages::toast(entry_dialog::navigatorOf(this), editing ? texts.editToast : texts.addToast);
      // A local single-shot timer is awaited; its delay is 400 ms unless closeDelayMs() has been
      // changed.
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(entry_dialog::closeDelayMs());
      co_await timer;
      // self is checked again because the form may go during the wait.
      if (self) entry_dialog::close(self);
      co_return;
    }
    case record_save::Outcome::Kind::nameRefused:
      // The road's own refusal text goes under the name input, just like a local name check.
      nameInput_->setMessage(outcome.message);
      break;
    case record_save::Outcome::Kind::refused:
      setGeneralMessage(editing ? texts.editFailure : texts.addFailure);
      break;
    case record_save::Outcome::Kind::failed:
      setGeneralMessage(QStringLiteral("An error occurred"));
      break;
  }
  // Every outcome except a confirmed one ends here, letting the user correct the form and save
  // again.
  setBusy(false);
}

}  // namespace vexo
