/*
 * Provides the Qt screens over TDM_REPORTS. install_report_preview sets the module's show_preview
 * hook so that every report that is not printed opens show_report_view, a modal ReportPreview with
 * the ShiftChartWidget beside it when the view carries a chart. The TFM_REPORTS chooser runs each
 * report through report_allowed and shows any answer other than "ok" or empty. TFM_CASH_REPORT and
 * TFM_MATERIAL_REPORT refresh their work table before forming a report and skip the report when
 * the refresh fails. TFM_REMAINS re-queries its grid on each filter change and stores its two
 * check boxes as base options.
 */
#include "reports/ui/report_screens.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/tdm_sync.h"
#include "db/tdm_base.h"
#include "orders/tdm_work_base.h"
#include "print/ui/report_preview.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Shown only by report_allowed, after a refusal on a report that has a password key.
const QString password_help =
    u"HELP: Пароли для отчетов можно задать в настройках, для этого нужно:\r\n1) Зайти в личный кабинет;\r\n2) На "
    u"рабочем столе выбрать справочник \"Торговая точка\";\r\n3) Выбрать нужную торговую точку и на вкладке "
    u"\"Пароли\" заполнить нужные пароли."_s;

} // namespace

// -- chart

ShiftChartWidget::ShiftChartWidget(ShiftChart chart, QWidget *parent) : QWidget(parent), m_chart(std::move(chart))
{
    // The minimum width keeps room for the label column, bars and value text.
    setAccessibleName(u"Продажи смены"_s);
    setMinimumWidth(320);
}

// Paints two sections from top to bottom, payment types then hours; y carries the vertical
// position from one to the next.
void ShiftChartWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const int margin = 12;
    const int w = width() - 2 * margin;
    QFont title = font();
    title.setBold(true);
    int y = margin;

    // By payment type: one bar a type, returns in red to the left of nothing (their size as a sum).
    p.setFont(title);
    p.drawText(margin, y + 14, u"По типам оплаты"_s);
    y += 26;
    p.setFont(font());
    // Starting at 1 avoids dividing by zero when every sum is 0. Bars scale to the largest
    // absolute sum, so with 500 and -100 the return bar is a fifth of the other.
    double largest = 1;
    for (const auto &[name, sum] : m_chart.by_payment)
        largest = std::max(largest, std::abs(sum));
    // Two fifths of the width hold the type name; 70 px of the rest are kept for the value text.
    const int label_w = w * 2 / 5;
    for (const auto &[name, sum] : m_chart.by_payment) {
        p.setPen(Qt::black);
        p.drawText(QRect(margin, y, label_w - 6, 22), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, name);
        // For example, w 500 and label_w 200 leave 230 px, so a sum of 250 against a largest of
        // 500 draws 115 px.
        const int bar = int((w - label_w - 70) * std::abs(sum) / largest);
        // At least 1 px, so a zero sum still leaves a mark.
        p.fillRect(QRect(margin + label_w, y + 3, std::max(bar, 1), 16),
                   sum < 0 ? QColor(183, 10, 0) : QColor(62, 136, 60));
        p.drawText(QRect(margin + label_w + bar + 4, y, 70, 22), Qt::AlignVCenter, number_text_fixed(sum, 2));
        y += 26;
    }
    if (m_chart.by_payment.empty()) {
        p.drawText(margin, y + 14, u"Продаж нет"_s);
        y += 26;
    }

    // By hour: the hours from the first sale to the last, a column each.
    y += 16;
    p.setFont(title);
    p.drawText(margin, y + 14, u"По часам"_s);
    y += 26;
    p.setFont(font());
    if (m_chart.by_hour.empty()) {
        p.drawText(margin, y + 14, u"Продаж нет"_s);
        return;
    }
    // Treats by_hour as sorted by hour. Hours between first and last with no entry get an empty
    // column: 9 to 14 gives 6 columns.
    const int first = m_chart.by_hour.front().first;
    const int last = m_chart.by_hour.back().first;
    const int columns = last - first + 1;
    // top starts at 1 and bottom at 0, so the zero line always lies inside the area and top -
    // bottom is at least 1.
    double top = 1;
    double bottom = 0;
    for (const auto &[hour, sum] : m_chart.by_hour) {
        top = std::max(top, sum);
        bottom = std::min(bottom, sum);
    }
    // At least 80 px tall, however small the widget.
    const int area_h = std::max(80, height() - y - margin - 40);
    const int zero_y = y + int(area_h * top / (top - bottom));
    // Columns are at least 8 px wide, so many hours on a narrow widget run past the right edge.
    const int col_w = std::max(8, w / columns);
    p.setPen(Qt::gray);
    p.drawLine(margin, zero_y, margin + col_w * columns, zero_y);
    for (const auto &[hour, sum] : m_chart.by_hour) {
        const int x = margin + (hour - first) * col_w;
        // Heights scale to the full range top - bottom; positive sums rise from the zero line and
        // negative ones hang below it in red.
        const int h = int(area_h * std::abs(sum) / (top - bottom));
        const QRect bar = sum >= 0 ? QRect(x + 2, zero_y - h, col_w - 4, h) : QRect(x + 2, zero_y, col_w - 4, h);
        p.fillRect(bar, sum < 0 ? QColor(183, 10, 0) : QColor(46, 110, 170));
    }
    p.setPen(Qt::black);
    for (int hour = first; hour <= last; ++hour)
        p.drawText(QRect(margin + (hour - first) * col_w, y + area_h + 4, col_w, 18), Qt::AlignHCenter,
                   QString::number(hour));
}

// -- preview

void show_report_view(AppContext &context, const ReportView &view, QWidget *parent)
{
    // Blocks in exec() until the preview closes; the chart is added only when the view carries
    // one.
    ReportPreview preview(view.pages, context.printers(), view.printer, parent);
    if (view.chart)
        preview.add_side_widget(new ShiftChartWidget(*view.chart));
    ui::name_controls_by_text(&preview);
    // The print bar must stay on a 768-line screen.
    if (const QScreen *screen = preview.screen()) {
        const QRect area = screen->availableGeometry();
        preview.resize(std::min(preview.width(), area.width()), std::min(preview.height(), area.height() - 40));
    }
    preview.exec();
}

// Keeps context by reference, so the context must outlive the reports module's hook.
void install_report_preview(AppContext &context, QWidget *parent)
{
    // The screen that installed it may be closed before the next report (the cashier screen is made when opened
    // and gone when left): the preview then opens on its own instead of on a freed parent.
    context.reports().show_preview = [&context, owner = QPointer<QWidget>(parent)](const ReportView &view) {
        // After the owner is destroyed the QPointer gives nullptr, and the preview opens without a
        // parent.
        show_report_view(context, view, owner.data());
    };
}

// check_right decides. On refusal the password help appears only when the report has a password
// key, a connection exists, and the employee has no row in t_employee_front_rights; otherwise no
// message is shown here.
bool report_allowed(AppContext &context, const QString &right, const QString &password_key, const QString &caption)
{
    if (check_right(context.base(), context.work_base(), right, password_key, caption))
        return true;
    db::Connection *c = context.base().dbConnect();
    const bool by_password =
        !password_key.isEmpty() && c &&
        c->query(u"SELECT empid FROM t_employee_front_rights WHERE empid=?"_s, {context.base().employee()}).empty();
    if (by_password)
        context.prompts().show_message(u"Неверный пароль"_s, password_help);
    return false;
}

// -- chooser

TFM_REPORTS::TFM_REPORTS(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    // Only m_by_division is kept; the act reads it when clicked, so the grouping chosen at that
    // moment applies.
    setWindowTitle(u"Выберите отчет"_s);
    auto *layout = new QVBoxLayout(this);
    auto *groups = new QGroupBox(u"Группировки"_s, this);
    auto *group_layout = new QHBoxLayout(groups);
    auto *none = new QRadioButton(u"Без группировки"_s, groups);
    m_by_division = new QRadioButton(u"По подразделениям"_s, groups);
    none->setChecked(true);
    group_layout->addWidget(none);
    group_layout->addWidget(m_by_division);
    layout->addWidget(groups);

    TDM_REPORTS &reports = context.reports();
    // right, key and caption go to report_allowed. An empty key means the report has no password.
    struct Entry
    {
        QString text, right, key, caption;
        std::function<QString()> action; // "ok", empty, or the error text to show
    };
    const std::vector<Entry> entries = {
        {u"Акт реализации"_s, u"view_akt"_s, u"pwdReportAktReal"_s, u"\"Акт реализации\""_s,
         [this, &reports] { return reports.do_act(m_by_division->isChecked() ? 1 : 0); }},
        {u"Расширенный акт реализации"_s, u"view_akt"_s, u"pwdReportAktReal"_s, u"\"Акт реализации\""_s,
         [&reports] { return reports.report_by_kind(u"big_akt"_s); }},
        {u"Отчет по возвратам"_s, u"view_return_report"_s, {}, {}, [&reports] { return reports.return_report(); }},
        {u"Отчет по отказам"_s,
         u"view_refuse_report"_s,
         {},
         {},
         [&reports] { return reports.report_by_kind(u"refuse_report"_s); }},
        {u"Отчет по салону"_s,
         u"view_salon_report"_s,
         {},
         {},
         [&reports] { return reports.report_by_kind(u"salon"_s); }},
        // The two screens show their own errors.
        {u"Остатки на складе"_s, u"view_remainder_report"_s, u"pwdReportRemains"_s, u"\"Остатки на складе\""_s,
         [this] {
             TFM_REMAINS screen(m_context, this);
             screen.exec();
             return QString();
         }},
        {u"Материальная ведомость"_s, u"view_material_report"_s, u"pwdReportMaterial"_s,
         u"\"Материальная ведомость\""_s,
         [this] {
             TFM_MATERIAL_REPORT screen(m_context, this);
             screen.exec();
             return QString();
         }},
    };
    // Salon is hidden for point types 1, 2, 3 and 5, and refusals for 3 and 4. Hidden buttons stay
    // in m_buttons, so button() still finds them.
    const QString point_type = context.settings().get_setting(u"pointType"_s);
    for (const Entry &entry : entries) {
        QPushButton *button = ui::big_button(entry.text, this);
        const bool salon_hidden = point_type == u"1" || point_type == u"2" || point_type == u"5" || point_type == u"3";
        const bool refuse_hidden = point_type == u"3" || point_type == u"4";
        // Entries are matched by their text, so renaming one of these two entries loses its
        // hiding.
        if ((entry.text == u"Отчет по салону" && salon_hidden) || (entry.text == u"Отчет по отказам" && refuse_hidden))
            button->setVisible(false);
        // The entry is copied into the slot, so the local vector can go out of scope. The actions
        // keep this and the reports reference.
        connect(button, &QPushButton::clicked, this,
                [this, entry] { run(entry.right, entry.key, entry.caption, entry.action); });
        layout->addWidget(button);
        m_buttons << button;
    }
    auto *close = ui::big_button(u"Закрыть"_s, this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    m_buttons << close;
    resize(420, 620);
    ui::name_controls_by_text(this);
}

// Returns the first button whose text matches exactly, or nullptr.
QPushButton *TFM_REPORTS::button(const QString &text) const
{
    for (QPushButton *b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// A denied report leaves the chooser open. Otherwise it closes even after a failure; empty answers
// (the two sub-screens) and "ok" show nothing.
void TFM_REPORTS::run(const QString &right, const QString &password_key, const QString &caption,
                      const std::function<QString()> &report)
{
    if (!report_allowed(m_context, right, password_key, caption))
        return;
    const QString result = report();
    if (!result.isEmpty() && result != u"ok")
        m_context.prompts().show_message(result);
    accept(); // the chooser closes after a report
}

// -- cash report

TFM_CASH_REPORT::TFM_CASH_REPORT(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_date(new QLabel(this)),
      m_refresh(ui::big_button(u"Обновить данные"_s, this)), m_report(ui::big_button(u"Сформировать"_s, this))
{
    setWindowTitle(u"Отчет по деньгам"_s);
    m_date->setText(context.reports().cash_date_text());
    m_date->setAccessibleName(u"Дата актуальных данных по кассе"_s);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_date);
    layout->addWidget(m_refresh);
    layout->addWidget(m_report);
    layout->addWidget(close);
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    // The button stays disabled through refresh and report, so a second click cannot start another
    // run meanwhile. The report is formed only after a successful refresh, whose own errors
    // refresh() shows.
    connect(m_report, &QPushButton::clicked, this, [this] {
        m_report->setEnabled(false);
        if (refresh()) {
            const QString result = m_context.reports().do_cash_report();
            if (result != u"ok")
                m_context.prompts().show_message(result);
        }
        m_report->setEnabled(true);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 300);
    ui::name_controls_by_text(this);
}

// The label is updated before the result is checked, because a clear answer changes the label even
// when it answers ok.
bool TFM_CASH_REPORT::refresh()
{
    const QString result = m_context.reports().refresh_cash();
    m_date->setText(m_context.reports().cash_date_text());
    if (result != u"ok") {
        m_context.prompts().show_message(result);
        return false;
    }
    return true;
}

// -- material statement

TFM_MATERIAL_REPORT::TFM_MATERIAL_REPORT(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_date(new QLabel(this)),
      m_no_price(new QCheckBox(u"Без цен и сумм"_s, this)), m_report(ui::big_button(u"Сформировать"_s, this))
{
    setWindowTitle(u"Материальная ведомость"_s);
    m_date->setText(context.reports().material_date_text());
    m_date->setAccessibleName(u"Дата актуальных данных по остаткам"_s);
    auto *refresh = ui::big_button(u"Обновить данные"_s, this);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_date);
    layout->addWidget(m_no_price);
    layout->addWidget(refresh);
    layout->addWidget(m_report);
    layout->addWidget(close);
    // Shared by the refresh button and the report button; answers true only for "ok", after
    // showing any other result.
    const auto do_refresh = [this] {
        const QString result = m_context.reports().refresh_material();
        m_date->setText(m_context.reports().material_date_text());
        if (result != u"ok")
            m_context.prompts().show_message(result);
        return result == u"ok";
    };
    connect(refresh, &QPushButton::clicked, this, do_refresh);
    connect(m_report, &QPushButton::clicked, this, [this, do_refresh] {
        // The wait notice covers only the refresh; the report then opens its preview without it.
        m_context.prompts().show_wait_notice(u"Идет формирование отчета..."_s);
        const bool fresh = do_refresh();
        m_context.prompts().close_wait_notice();
        if (!fresh)
            return;
        const QString result =
            m_context.reports().do_material_report(m_no_price->isChecked() ? u"no_price"_s : u"type_in_out"_s);
        if (result != u"ok")
            m_context.prompts().show_message(result);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 340);
    ui::name_controls_by_text(this);
}

// -- stock remains

TFM_REMAINS::TFM_REMAINS(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_date(new QLabel(this)), m_name(new QLineEdit(this)),
      m_article(new QLineEdit(this)), m_barcode(new QLineEdit(this)),
      m_critical(new QCheckBox(u"Подсвечивать товары с критическим остатком"_s, this)),
      m_no_zero(new QCheckBox(u"Не показывать нулевые остатки"_s, this)), m_grid(new QTableWidget(this))
{
    setWindowTitle(u"Остатки на складе"_s);
    m_date->setText(context.reports().remains_date_text());
    m_date->setAccessibleName(u"Дата актуальных данных по остаткам"_s);
    m_name->setPlaceholderText(u"Наименование"_s);
    m_name->setAccessibleName(u"Наименование"_s);
    m_article->setPlaceholderText(u"Артикул"_s);
    m_article->setAccessibleName(u"Артикул"_s);
    m_barcode->setPlaceholderText(u"Штрихкод"_s);
    m_barcode->setAccessibleName(u"Штрихкод"_s);
    m_grid->setAccessibleName(u"Остатки"_s);
    m_grid->setColumnCount(5);
    m_grid->setHorizontalHeaderLabels({u"Наименование"_s, u"Ед. изм."_s, u"Остаток"_s, u"Не хватает"_s, u"Склад"_s});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Both check boxes start from base options stored as "1" or "0"; any other value reads as
    // unchecked.
    m_critical->setChecked(context.base().get_option(u"ColorCrMinCount"_s, u"0"_s) == u"1");
    m_no_zero->setChecked(context.base().get_option(u"NoShowZeroRemains"_s, u"0"_s) == u"1");

    auto *refresh = ui::big_button(u"Обновить данные"_s, this);
    auto *print = ui::big_button(u"Печать"_s, this);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    auto *filters = new QHBoxLayout;
    filters->addWidget(m_name, 2);
    filters->addWidget(m_article, 1);
    filters->addWidget(m_barcode, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(m_critical);
    checks->addWidget(m_no_zero);
    checks->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(print);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_date);
    layout->addLayout(filters);
    layout->addLayout(checks);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    // Each keystroke runs remains_rows again over the three filters.
    for (QLineEdit *edit : {m_name, m_article, m_barcode})
        connect(edit, &QLineEdit::textChanged, this, &TFM_REMAINS::fill_grid);
    connect(m_critical, &QCheckBox::toggled, this, [this](bool on) {
        m_context.base().set_option(u"ColorCrMinCount"_s, on ? u"1"_s : u"0"_s);
        fill_grid();
    });
    connect(m_no_zero, &QCheckBox::toggled, this, [this](bool on) {
        m_context.base().set_option(u"NoShowZeroRemains"_s, on ? u"1"_s : u"0"_s);
        fill_grid();
    });
    // Without a connection the button does nothing and shows nothing. After the sync the date
    // label and the grid are reread.
    connect(refresh, &QPushButton::clicked, this, [this] {
        db::Connection *c = m_context.base().dbConnect();
        if (!c)
            return;
        m_context.prompts().show_wait_notice(u"ЗАПРОС ДАННЫХ С СЕРВЕРА..."_s);
        m_context.sync().remains_update(*c, m_context.point_config().warehouseid);
        m_context.prompts().close_wait_notice();
        m_date->setText(m_context.reports().remains_date_text());
        fill_grid();
    });
    connect(print, &QPushButton::clicked, this, [this] {
        // do_remains_report uses its own statement with only the warehouse condition, so the typed
        // filters and "no zero" do not narrow the printout.
        const QString result = m_context.reports().do_remains_report();
        if (result != u"ok")
            m_context.prompts().show_message(result);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 640);
    fill_grid();
    ui::name_controls_by_text(this);
}

// Rebuilds every row from remains_rows. Rows alternate white and grey, and the Остаток cell turns
// red when highlighting is on and critical_min is non-empty and at least the count: a minimum of 5
// with count 5 is red, with count 6 it is not.
void TFM_REMAINS::fill_grid()
{
    const print::Dataset rows = m_context.reports().remains_rows(
        {m_name->text(), m_article->text(), m_barcode->text(), m_no_zero->isChecked()});
    // The row count is set first, and setItem replaces any cell left from the previous fill.
    m_grid->setRowCount(int(rows.rows.size()));
    for (int r = 0; r < int(rows.rows.size()); ++r) {
        const QString count = rows.value(r, u"count"_s);
        const QString minimum = rows.value(r, u"critical_min"_s);
        const QStringList cells = {rows.value(r, u"name"_s), rows.value(r, u"measure_name"_s), count,
                                   rows.value(r, u"diff"_s), rows.value(r, u"w_name"_s)};
        const QColor background = r % 2 ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::white);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setBackground(background);
            if (c == 2 && m_critical->isChecked() && !minimum.isEmpty() && minimum.toDouble() >= count.toDouble())
                item->setBackground(QColor(0xF0, 0x60, 0x60));
            m_grid->setItem(r, c, item);
        }
    }
}

} // namespace velmora
