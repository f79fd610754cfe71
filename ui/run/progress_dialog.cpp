/*
 * A non-modal dialog with a progress bar, a count of accepted moves and a cancel button; the
 * caller feeds it through setProgress() and learns of a cancel from cancelRequested(), emitted at
 * most once because reject() remembers it has run.
 */
#include "ui/run/progress_dialog.h"

#include "text/number_text.h"
#include "ui/desktop/application_title.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TProgressDialog::TProgressDialog(QWidget* window, char32_t decimalSeparator,
                                 char32_t thousandsSeparator)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      decimalSeparator_(decimalSeparator),
      thousandsSeparator_(thousandsSeparator) {
  setObjectName(QStringLiteral("ProgressDialog"));
  setWindowTitle(ApplicationTitle());
  // It blocks the window's input itself (see TBackgroundRun); as a Qt-modal dialog it would
  // also swallow the window system's request to close the window.
  setWindowModality(Qt::NonModal);

  auto* caption = new QLabel(QStringLiteral("Hesaplanıyor…"), this);
  caption->setObjectName(QStringLiteral("ProgressCaption"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setAccessibleName(QStringLiteral("İlerleme"));
  // Permille, so the bar moves in steps of a tenth of a percent.
  bar_->setRange(0, 1000);
  bar_->setMinimumWidth(320);
  accepted_ = new QLabel(this);
  accepted_->setObjectName(QStringLiteral("AcceptedLabel"));
  cancel_ = new QPushButton(QStringLiteral("İptal"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setAutoDefault(false);
  // As the default button, Enter in the dialog presses İptal.
  cancel_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &TProgressDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(bar_);
  layout->addWidget(accepted_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  // Shows 0 of 1 iterations, %0 and no accepted moves before the first report.
  setProgress(0, 1, 0);
  cancel_->setFocus();
}

void TProgressDialog::setProgress(std::int64_t iterationsDone, std::int64_t iterations,
                                  std::int64_t accepted) {
  // iterationsDone is capped at iterations; e.g. 450 of 1000 gives 450 and the text %45, and 1200
  // of 1000 gives 1000.
  const int permille =
      iterations > 0
          ? static_cast<int>(std::min<std::int64_t>(iterationsDone, iterations) * 1000 / iterations)
          : 1000;
  bar_->setValue(permille);
  bar_->setFormat(QLatin1Char('%') + QString::number(permille / 10));  // Turkish order: %45
  // The count is formatted as a double with a thousands separator and no decimals.
  accepted_->setText(
      QStringLiteral("Kabul edilen adım: ") +
      QString::fromStdString(text::FormatPattern(static_cast<double>(accepted), "#,##0",
                                                 decimalSeparator_, thousandsSeparator_)));
}

void TProgressDialog::reject() {
  // Escape, the close button and İptal all land here; only the first emits.
  if (cancelled_) return;
  cancelled_ = true;
  cancel_->setEnabled(false);
  emit cancelRequested();
}
