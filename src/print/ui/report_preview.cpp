/*
 * Dialog that renders each page of a prepared report to an image and stacks the pages in a scroll
 * area, with a printer chooser and print and close buttons below. The constructor builds
 * everything. add_side_widget can place extra panels beside the pages afterwards. print_now hands
 * the report to the shared PrinterSystem and closes the dialog as accepted only when that call
 * returns no error.
 */
#include "print/ui/report_preview.h"

#include "print/printer_output.h"
#include "print/render.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

ReportPreview::ReportPreview(print::PreparedReport report, print::PrinterSystem &printers, const QString &printer,
                             QWidget *parent)
    : QDialog(parent), m_report(std::move(report)), m_printers(printers), m_printer(new QComboBox(this)),
      m_print(new QPushButton(QStringLiteral("Печать"), this)), m_status(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Просмотр: ") + m_report.name);
    auto *pages = new QWidget;
    auto *column = new QVBoxLayout(pages);
    column->setSpacing(12);
    for (const auto &page : m_report.pages) {
        auto *paper = new QLabel;
        paper->setPixmap(QPixmap::fromImage(print::page_image(page)));
        paper->setFrameShape(QFrame::Box);
        paper->setObjectName(QStringLiteral("page"));
        column->addWidget(paper, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(pages);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);

    QStringList names = m_printers.printers();
    // A given printer the system does not list is put first so it can still be selected; an empty
    // name adds nothing, and the system default is selected instead.
    if (!printer.isEmpty() && !names.contains(printer))
        names.prepend(printer);
    m_printer->addItems(names);
    m_printer->setCurrentText(printer.isEmpty() ? m_printers.default_printer() : printer);
    m_printer->setAccessibleName(QStringLiteral("Принтер"));
    m_print->setAccessibleName(m_print->text());
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setAccessibleName(close->text());
    for (QPushButton *button : {m_print, close})
        button->setMinimumHeight(56);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Принтер:"), this));
    bar->addWidget(m_printer, 1);
    bar->addWidget(m_print);
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    m_body = new QHBoxLayout;
    m_body->addWidget(scroll, 1);
    layout->addLayout(m_body, 1);
    layout->addWidget(m_status);
    layout->addLayout(bar);
    resize(720, 900);

    connect(m_print, &QPushButton::clicked, this, &ReportPreview::print_now);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Takes ownership of the panel and puts it to the right of the scroll area in m_body. It then
// widens the window by the panel's preferred width so the pages keep their room.
void ReportPreview::add_side_widget(QWidget *widget)
{
    widget->setParent(this);
    m_body->addWidget(widget);
    resize(width() + widget->sizeHint().width(), height());
}

int ReportPreview::page_count() const
{
    return int(m_report.pages.size());
}

void ReportPreview::print_now()
{
    // An empty string from the printer system means success: the status names the printer and the
    // dialog is accepted. Otherwise the error text stays shown and the dialog stays open for
    // another try.
    const QString error = m_printers.print(m_report, m_printer->currentText());
    m_status->setText(error.isEmpty() ? QStringLiteral("Отправлено на печать: ") + m_printer->currentText() : error);
    if (error.isEmpty())
        accept();
}

} // namespace velmora
