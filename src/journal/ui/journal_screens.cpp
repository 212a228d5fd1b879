/*
 * Builds three modal screens over the journal and register models: a booking editor, the day
 * journal and the receipt register. TFM_JOURNAL fills a DayPlanner from Journal and redraws it
 * whenever the day, step or scale changes. For the salon type the planner gets one column per
 * master, otherwise a single column, and then the day's bookings. A range request or a click on a
 * booking builds a JournalRecord and passes it through run_record_dialog, which by default opens
 * TFM_CREATE_JOURNAL_RECORD. That dialog edits the record in place and closes accepted only when
 * save or remove succeeds, which is the journal's cue to redraw. TFM_SALON_REGISTER lists
 * receipts, the selected receipt's lines and the earnings, and rereads all of them after a scanned
 * barcode is claimed.
 */
#include "journal/ui/journal_screens.h"

#include "base/clock.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "clients/ui/client_screens.h"
#include "db/tdm_base.h"
#include "journal/ui/day_planner.h"
#include "orders/ui/select_employee_screen.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora::journal {

namespace {

// Zero-padded 24-hour form, so 9:05 gives "09:05"; used for the record dialog's time captions.
QString time_text(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm"));
}

// The object name is set only when one is given, so an unnamed caption cannot be found by the
// label() lookups.
QLabel *caption(const QString &text, QWidget *parent, const QString &name = {}, int points = 12)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::sized(label->font(), points));
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Returns the first push button under root whose text equals the given text exactly, or nullptr.
// With two buttons of the same text, the one findChildren lists first wins.
QPushButton *find_button(const QWidget *root, const QString &text)
{
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The long double earnings are narrowed to double before they reach number_text.
QString money_text(long double value)
{
    return number_text(double(value));
}

} // namespace

// -- TFM_CREATE_JOURNAL_RECORD

TFM_CREATE_JOURNAL_RECORD::TFM_CREATE_JOURNAL_RECORD(AppContext &context, JournalRecord &record, QWidget *parent)
    : QDialog(parent), m_context(context), m_record(record)
{
    setObjectName(QStringLiteral("TFM_CREATE_JOURNAL_RECORD"));
    // The record is held by reference and edited in place. Client, employee and colour change in
    // the caller's record as soon as they are picked, even if the dialog is then closed without
    // saving; only the note waits for Save.
    setWindowTitle(record.is_new() ? QStringLiteral("Новая запись") : QStringLiteral("Запись"));
    setFont(ui::sized(font(), 12));
    setMinimumWidth(560);
    auto *root = new QVBoxLayout(this);
    root->addWidget(caption(QStringLiteral("Запись на дату: ") + record.day().toString(QStringLiteral("dd.MM.yyyy")),
                            this, QStringLiteral("lbl_date"), 14));
    auto *times = new QHBoxLayout;
    times->addWidget(
        caption(QStringLiteral("Время с: ") + time_text(record.start()), this, QStringLiteral("lbl_start")));
    times->addWidget(caption(QStringLiteral("по: ") + time_text(record.end()), this, QStringLiteral("lbl_end")));
    times->addStretch();
    root->addLayout(times);

    auto *grid = new QGridLayout;
    auto *employee_caption = caption(QStringLiteral("Сотрудник:"), this, QStringLiteral("lbl_employee"));
    m_employee = ui::big_button(record.employee_name(), this, 12, 48);
    m_employee->setObjectName(QStringLiteral("btn_employee"));
    connect(m_employee, &QPushButton::clicked, this, &TFM_CREATE_JOURNAL_RECORD::btn_employeeClick);
    grid->addWidget(employee_caption, 0, 0);
    grid->addWidget(m_employee, 0, 1);
    // Outside the salon a booking has no master.
    employee_caption->setVisible(record.type() == JournalType::bs);
    m_employee->setVisible(record.type() == JournalType::bs);

    grid->addWidget(caption(QStringLiteral("Клиент:"), this, QStringLiteral("lbl_client")), 1, 0);
    // An empty client name shows the prompt text instead, so the button is never blank for a new
    // booking.
    m_client = ui::big_button(record.client_name().isEmpty() ? QStringLiteral("Выбрать клиента") : record.client_name(),
                              this, 12, 48);
    m_client->setObjectName(QStringLiteral("btn_client"));
    connect(m_client, &QPushButton::clicked, this, &TFM_CREATE_JOURNAL_RECORD::btn_clientClick);
    grid->addWidget(m_client, 1, 1);

    auto *note_caption = caption(QStringLiteral("Примечание:"), this, QStringLiteral("lbl_note"));
    grid->addWidget(note_caption, 2, 0, Qt::AlignTop);
    m_note = new QPlainTextEdit(record.note, this);
    m_note->setObjectName(QStringLiteral("memo_note"));
    m_note->setAccessibleName(QStringLiteral("Примечание:"));
    m_note->setMinimumHeight(120);
    note_caption->setBuddy(m_note);
    auto *note_box = new QVBoxLayout;
    note_box->addWidget(m_note);
    auto *clear = ui::big_button(QStringLiteral("Очистить"), this, 12, 48);
    // Clears only the edit. The record's note is overwritten from the edit on Save, so clearing
    // and then closing leaves the stored note unchanged.
    connect(clear, &QPushButton::clicked, m_note, &QPlainTextEdit::clear);
    note_box->addWidget(clear, 0, Qt::AlignRight);
    grid->addLayout(note_box, 2, 1);

    grid->addWidget(caption(QStringLiteral("Цвет записи:"), this, QStringLiteral("lbl_color")), 3, 0);
    m_color = ui::big_button(QStringLiteral("Выбрать цвет"), this, 12, 48);
    m_color->setObjectName(QStringLiteral("pnl_color"));
    connect(m_color, &QPushButton::clicked, this, &TFM_CREATE_JOURNAL_RECORD::pnl_colorClick);
    grid->addWidget(m_color, 3, 1);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    auto *save = ui::big_button(QStringLiteral("Сохранить"), this, 12, 56);
    save->setStyleSheet(QStringLiteral("background: rgb(76,160,80); color: white;"));
    connect(save, &QPushButton::clicked, this, &TFM_CREATE_JOURNAL_RECORD::btn_saveClick);
    auto *remove = ui::big_button(QStringLiteral("Удалить"), this, 12, 56);
    connect(remove, &QPushButton::clicked, this, &TFM_CREATE_JOURNAL_RECORD::btn_deleteClick);
    // A new record has nothing stored to delete, so the delete button appears only for an existing
    // one.
    remove->setVisible(!record.is_new());
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this, 12, 56);
    // Close rejects, so run_record_dialog returns false and, for a new booking, the journal
    // removes its temporary mark.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(save);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(close);
    root->addLayout(buttons);

    // Default chooser. Cancelling the colour dialog yields an invalid colour and so nothing. A
    // chosen colour loses its alpha byte, so an opaque 0xFFFF0000 is stored as 0xFF0000. Assigning
    // this member before a click swaps the chooser without touching the rest of the dialog.
    choose_color = [this](unsigned int current) -> std::optional<unsigned int> {
        const QColor chosen = QColorDialog::getColor(QColor(QRgb(current)), this, QStringLiteral("Цвет записи"));
        if (!chosen.isValid())
            return std::nullopt;
        return static_cast<unsigned int>(chosen.rgb() & 0xFFFFFF);
    };
    // Paints the panel with the record's current colour before the dialog is first shown.
    show_color();
    ui::name_controls_by_text(this);
}

QPushButton *TFM_CREATE_JOURNAL_RECORD::button(const QString &text) const
{
    return find_button(this, text);
}

QLabel *TFM_CREATE_JOURNAL_RECORD::label(const QString &name) const
{
    return findChild<QLabel *>(name);
}

void TFM_CREATE_JOURNAL_RECORD::show_color()
{
    // Masks to 24 bits and writes six zero-padded hex digits, so colour 0x00C0DC becomes "#00c0dc"
    // rather than a shorter, misread value.
    m_color->setStyleSheet(
        QStringLiteral("background-color: #%1;").arg(m_record.color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

void TFM_CREATE_JOURNAL_RECORD::btn_clientClick()
{
    // A client id of 0 counts as no choice, like a cancelled selector, and leaves the record and
    // the button as they were.
    const auto chosen = select_client_for_order(m_context, QString(), this);
    if (!chosen || chosen->client.client_id == 0)
        return;
    m_record.set_client(chosen->client.client_id, chosen->client.client_name);
    m_client->setText(chosen->client.client_name);
    m_client->setAccessibleName(m_client->text());
}

void TFM_CREATE_JOURNAL_RECORD::btn_employeeClick()
{
    // The selector is narrowed by an SQL fragment whose two placeholders take the ids in the list;
    // a cancel changes nothing. The accessible name is reset after the text so assistive
    // technology announces the new employee.
    const auto chosen = select_employee(m_context, this, QStringLiteral("and (tei.rollid=? OR tei.rollid=?)"), {7, 6});
    if (!chosen)
        return;
    m_record.set_employee(chosen->id);
    m_employee->setText(chosen->name);
    m_employee->setAccessibleName(m_employee->text());
}

void TFM_CREATE_JOURNAL_RECORD::pnl_colorClick()
{
    // Cancelling keeps the old colour; the panel is repainted only after the chooser returned a
    // value.
    if (const auto chosen = choose_color(m_record.color)) {
        m_record.color = *chosen;
        show_color();
    }
}

void TFM_CREATE_JOURNAL_RECORD::btn_saveClick()
{
    // The note is copied from the edit just before saving. A failed save leaves the dialog open
    // with the edit intact, so the person can retry or close.
    m_record.note = m_note->toPlainText();
    if (m_record.save())
        accept();
}

void TFM_CREATE_JOURNAL_RECORD::btn_deleteClick()
{
    // Closes accepted only when removal succeeds; the journal treats accepted as a reason to
    // redraw the day.
    if (m_record.remove())
        accept();
}

// -- TFM_JOURNAL

TFM_JOURNAL::TFM_JOURNAL(AppContext &context, JournalType type, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_journal(context.base(), context.point_config(), context.clock(), context.prompts(), type)
{
    setObjectName(QStringLiteral("TFM_JOURNAL"));
    setWindowTitle(QStringLiteral("Журнал"));
    setFont(ui::sized(font(), 12));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;

    auto *day_caption = caption(QStringLiteral("Дата:"), this);
    // Opens on the current date taken from the context's clock.
    m_day = new QDateEdit(context.clock().now().date(), this);
    m_day->setObjectName(QStringLiteral("journal_date"));
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_day->setMinimumHeight(48);
    m_day->setMinimumWidth(170);
    day_caption->setBuddy(m_day);
    m_day->setAccessibleName(QStringLiteral("Дата:"));
    // The same name is also put on the date edit's inner text field, when findChild finds one.
    if (auto *field = m_day->findChild<QLineEdit *>())
        field->setAccessibleName(QStringLiteral("Дата:"));
    // Touch screens step the day with buttons; the field's calendar picks any day.
    auto *previous = ui::big_button(QStringLiteral("−1 день"), this, 12, 48);
    auto *next = ui::big_button(QStringLiteral("+1 день"), this, 12, 48);
    // Each button moves the date by one day. The dateChanged connection made further down then
    // redraws the journal, so these lambdas need no redraw of their own.
    connect(previous, &QPushButton::clicked, this, [this] { m_day->setDate(m_day->date().addDays(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { m_day->setDate(m_day->date().addDays(1)); });

    auto *step_caption = caption(QStringLiteral("Интервал:"), this);
    m_step = new QComboBox(this);
    m_step->setObjectName(QStringLiteral("cb_step"));
    m_step->setMinimumHeight(48);
    for (int step : grid_steps)
        m_step->addItem(QString::number(step), step);
    // The default is chosen by item data rather than by position, so the order of grid_steps does
    // not matter.
    m_step->setCurrentIndex(m_step->findData(default_step));
    step_caption->setBuddy(m_step);

    auto *scale_caption = caption(QStringLiteral("Масштаб:"), this);
    m_scale = new QComboBox(this);
    m_scale->setObjectName(QStringLiteral("cb_scale"));
    m_scale->setMinimumHeight(48);
    for (int height : row_heights)
        m_scale->addItem(QString::number(height), height);
    m_scale->setCurrentIndex(m_scale->findData(default_row_height));
    scale_caption->setBuddy(m_scale);

    auto *close = ui::big_button(QStringLiteral("Закрыть"), this, 12, 56);
    close->setStyleSheet(QStringLiteral("background: rgb(192,80,77); color: white;"));
    // Close accepts, so open_journal reports true when the journal is left with this button and
    // false when it is closed by Escape or the window frame.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    bar->addWidget(day_caption);
    bar->addWidget(previous);
    bar->addWidget(m_day);
    bar->addWidget(next);
    bar->addSpacing(16);
    bar->addWidget(step_caption);
    bar->addWidget(m_step);
    bar->addSpacing(16);
    bar->addWidget(scale_caption);
    bar->addWidget(m_scale);
    bar->addStretch();
    bar->addWidget(close);
    root->addLayout(bar);

    m_planner = new DayPlanner(this);
    root->addWidget(m_planner, 1);
    // The planner's range is unpacked into create_record; a click on a booking reaches edit_record
    // with its id and column.
    connect(m_planner, &DayPlanner::create_requested, this,
            [this](const DayPlanner::Range &r) { create_record(r.column, r.start_minute, r.end_minute); });
    connect(m_planner, &DayPlanner::item_clicked, this, &TFM_JOURNAL::edit_record);
    // These connections are made only after both boxes have their initial selection and the
    // planner exists, so setup cannot trigger show_journal early against a null planner. The
    // explicit call at the end draws the first day.
    connect(m_day, &QDateEdit::dateChanged, this, &TFM_JOURNAL::show_journal);
    connect(m_step, &QComboBox::currentIndexChanged, this, &TFM_JOURNAL::show_journal);
    connect(m_scale, &QComboBox::currentIndexChanged, this, &TFM_JOURNAL::show_journal);

    // Default record dialog. A replacement assigned before any click is used by both create_record
    // and edit_record.
    run_record_dialog = [this](JournalRecord &record) { return open_record(record); };
    ui::name_controls_by_text(this);
    show_journal();
}

TFM_JOURNAL::~TFM_JOURNAL() = default;

QDate TFM_JOURNAL::day() const
{
    return m_day->date();
}

void TFM_JOURNAL::show_journal()
{
    const WorkingDay hours = m_journal.hours();
    // set_day clears the grid first, so columns and bookings are laid down fresh on every redraw.
    // Step and scale come from the boxes' item data.
    m_planner->set_day(hours.start, hours.end, m_step->currentData().toInt(), m_scale->currentData().toInt());
    std::vector<DayPlanner::Column> columns;
    if (m_journal.type() == JournalType::bs) {
        QString error;
        const auto masters = m_journal.masters(&error);
        // A failed master read is reported but does not stop the redraw. The grid is left with no
        // columns, and every booking is then dropped below for having no column.
        if (!masters)
            m_context.prompts().show_message(error, {}, false, sound_error);
        for (const Master &m : masters.value_or(std::vector<Master>{}))
            columns.push_back({m.id, m.name});
    } else {
        // Non-salon journals use one column with id -1, which create_record and edit_record pass
        // on as the employee.
        columns.push_back({-1, QStringLiteral("Записи")});
    }
    m_planner->set_columns(columns);

    QString error;
    // A failed booking read is reported, and the grid keeps its new columns without being given
    // bookings.
    const auto bookings = m_journal.bookings(day(), &error);
    if (!bookings) {
        m_context.prompts().show_message(error, {}, false, sound_error);
        return;
    }
    std::vector<DayPlanner::Item> items;
    for (const Booking &b : *bookings) {
        int column = -1;
        // For game journals every column matches, so the booking lands in the single column 0. For
        // the salon it lands in the column whose master id equals the booking's employee, the last
        // such column if ids repeat.
        for (int i = 0; i < int(columns.size()); ++i)
            if (m_journal.type() == JournalType::game || columns[size_t(i)].id == b.employee_id)
                column = i;
        // A salon booking whose employee is not among the listed masters is not shown.
        if (column < 0)
            continue;
        DayPlanner::Item item;
        item.id = b.id;
        item.column = column;
        item.start_minute = b.time_start;
        item.end_minute = b.time_end;
        // Colour text that color_from_text cannot read falls back to 0xC0DCC0, the same default an
        // Item carries.
        item.rgb = color_from_text(b.color).value_or(0xC0DCC0);
        item.line1 = b.client_name;
        // The note caption is added even when the note is empty.
        item.line2 = QStringLiteral("Примечание: ") + b.note;
        items.push_back(std::move(item));
    }
    m_planner->set_items(items);
}

void TFM_JOURNAL::create_record(int column, int start_minute, int end_minute)
{
    // A column index the planner does not have is ignored.
    if (column < 0 || column >= int(m_planner->columns().size()))
        return;
    const qint64 employee = m_journal.type() == JournalType::bs ? m_planner->columns()[size_t(column)].id : -1;
    // In the salon a booking needs a master. A column id of 0 or below ends the request before
    // anything is marked.
    if (m_journal.type() == JournalType::bs && employee <= 0)
        return;
    // The range is marked before the availability check and the dialog so the person sees where
    // the booking goes. Every path below that does not save clears the mark again.
    m_planner->mark_temporary({column, start_minute, end_minute});
    const QTime start = QTime(0, 0).addSecs(qint64(start_minute) * 60);
    // QTime wraps at midnight, so an end of 1440 minutes would become 00:00; ends at or past the
    // day's end are pinned to 23:59:59 instead. Example: the range 1380..1440 gives 23:00 to
    // 23:59:59.
    const QTime end = end_minute >= 24 * 60 ? QTime(23, 59, 59) : QTime(0, 0).addSecs(qint64(end_minute) * 60);
    // may_create judges the day and the times. A refusal clears the mark without opening the
    // dialog.
    if (!m_journal.may_create(day(), start, end)) {
        m_planner->clear_temporary();
        return;
    }
    // A record id of 0 marks a new booking; this constructor takes the end time before the start
    // time.
    JournalRecord record(m_context.base(), m_context.prompts(), m_journal.type(), 0, employee, day(), end, start);
    // After a save the journal is redrawn from the database; after a close only the temporary mark
    // is removed.
    if (run_record_dialog(record))
        show_journal();
    else
        m_planner->clear_temporary();
}

void TFM_JOURNAL::edit_record(qint64 id, int column)
{
    // A column index the planner does not have is ignored.
    if (column < 0 || column >= int(m_planner->columns().size()))
        return;
    const DayPlanner::Item *found = nullptr;
    // The booking is looked up among the planner's items by id to recover its times. The last
    // match wins, and an unknown id ends the edit here.
    for (const DayPlanner::Item &item : m_planner->items())
        if (item.id == id)
            found = &item;
    if (!found)
        return;
    const QTime start = QTime(0, 0).addSecs(qint64(found->start_minute) * 60);
    const QTime end = QTime(0, 0).addSecs(qint64(found->end_minute) * 60);
    // The employee passed is the clicked column's id, which is -1 in the single column.
    JournalRecord record(m_context.base(), m_context.prompts(), m_journal.type(), id,
                         m_planner->columns()[size_t(column)].id, day(), end, start);
    // The stored record is read before the dialog opens; if it cannot be loaded, nothing opens.
    if (!record.load())
        return;
    // Redraws only when the dialog saved or deleted the booking.
    if (run_record_dialog(record))
        show_journal();
}

bool TFM_JOURNAL::open_record(JournalRecord &record)
{
    // A modal dialog on the stack that lives only for this exec. Accepted means the save or the
    // delete succeeded.
    TFM_CREATE_JOURNAL_RECORD dialog(m_context, record, this);
    return dialog.exec() == QDialog::Accepted;
}

bool open_journal(AppContext &context, const QString &type, QWidget *parent)
{
    // Unknown type text returns false before any screen is built.
    const std::optional<JournalType> kind = journal_type_from_text(type);
    if (!kind)
        return false;
    TFM_JOURNAL screen(context, *kind, parent);
    // The window mode is applied before exec, so it is in effect when the dialog first shows.
    apply_window_mode(&screen, context.settings());
    return screen.exec() == QDialog::Accepted;
}

// -- TFM_SALON_REGISTER

TFM_SALON_REGISTER::TFM_SALON_REGISTER(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_model(context.base(), context.prompts())
{
    setObjectName(QStringLiteral("TFM_SALON_REGISTER"));
    setWindowTitle(QStringLiteral("Регистрация чеков"));
    setFont(ui::sized(font(), 12));
    auto *root = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    // The employee name is read once, here; later refreshes do not touch this caption.
    header->addWidget(
        caption(QStringLiteral("Сотрудник:") + m_model.employee_name(), this, QStringLiteral("lbl_employee"), 16));
    header->addStretch();
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this, 12, 56);
    close->setStyleSheet(QStringLiteral("background: rgb(192,80,77); color: white;"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    root->addLayout(header);

    auto *scan = new QHBoxLayout;
    auto *barcode_caption = caption(QStringLiteral("Ввод штрихкодов чеков:"), this);
    m_barcode = new QLineEdit(this);
    m_barcode->setObjectName(QStringLiteral("edt_barcode"));
    m_barcode->setMinimumHeight(48);
    m_barcode->setFont(ui::sized(font(), 16));
    barcode_caption->setBuddy(m_barcode);
    connect(m_barcode, &QLineEdit::returnPressed, this, &TFM_SALON_REGISTER::edt_barcodeReturn);
    scan->addWidget(barcode_caption);
    scan->addWidget(m_barcode, 1);
    scan->addSpacing(24);
    // The percent captions are filled once at construction, and refresh never updates them.
    scan->addWidget(caption(m_model.goods_percent_text(), this, QStringLiteral("lbl_goods_percent")));
    scan->addSpacing(12);
    scan->addWidget(caption(m_model.services_percent_text(), this, QStringLiteral("lbl_services_percent")));
    root->addLayout(scan);

    // Both grids are read-only and select one whole row at a time, so the current row identifies
    // the receipt whose lines are shown.
    const auto make_grid = [this](const QString &name, const QStringList &columns) {
        auto *grid = new QTableWidget(0, int(columns.size()), this);
        grid->setObjectName(name);
        grid->setHorizontalHeaderLabels(columns);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->verticalHeader()->setVisible(false);
        grid->verticalHeader()->setDefaultSectionSize(40);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        grid->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: rgb(228,228,228); "
                                           "background: white; selection-background-color: rgb(28,152,204); "
                                           "selection-color: white; }"));
        grid->setAlternatingRowColors(true);
        return grid;
    };
    auto *grids = new QVBoxLayout;
    m_receipts = make_grid(QStringLiteral("grid_receipts"),
                           {QStringLiteral("Номер"), QStringLiteral("Сумма"), QStringLiteral("Дата создания"),
                            QStringLiteral("Дата регистрации")});
    m_receipts->setAccessibleName(QStringLiteral("Чеки"));
    m_lines = make_grid(QStringLiteral("grid_lines"),
                        {QStringLiteral("Наименование"), QStringLiteral("Сумма"), QStringLiteral("Входит в состав"),
                         QStringLiteral("%"), QStringLiteral("Тип")});
    m_lines->setAccessibleName(QStringLiteral("Состав чека"));
    // Selecting another receipt reloads the lines grid.
    connect(m_receipts, &QTableWidget::itemSelectionChanged, this, &TFM_SALON_REGISTER::show_lines);
    grids->addWidget(m_receipts, 3);
    grids->addWidget(m_lines, 2);
    root->addLayout(grids, 1);

    auto *totals = new QHBoxLayout;
    // The totals labels start empty and are found by these object names in refresh, so a name
    // changed here must change there too.
    for (const char *name : {"lbl_consumption", "lbl_services", "lbl_goods", "lbl_earned", "lbl_total"}) {
        totals->addWidget(caption(QString(), this, QString::fromLatin1(name), 14));
        totals->addSpacing(16);
    }
    totals->addStretch();
    root->addLayout(totals);

    ui::name_controls_by_text(this);
    // Loads the data first, then gives focus to the barcode field so a scan can start at once.
    refresh();
    m_barcode->setFocus();
}

QLabel *TFM_SALON_REGISTER::label(const QString &name) const
{
    return findChild<QLabel *>(name);
}

void TFM_SALON_REGISTER::refresh()
{
    QString error;
    const auto receipts = m_model.receipts(&error);
    // On a failed read the message is shown, and the grids and totals keep what they showed
    // before.
    if (!receipts) {
        m_context.prompts().show_message(error, {}, false, sound_error);
        return;
    }
    // m_rows holds the receipts in grid row order; show_lines indexes it by the grid's current
    // row.
    m_rows = *receipts;
    // Selection signals are blocked while the rows are replaced and the first row is made current,
    // so show_lines does not run on each intermediate change; it runs once, explicitly, below.
    const QSignalBlocker block(m_receipts);
    m_receipts->setRowCount(int(m_rows.size()));
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const Receipt &r = m_rows[size_t(row)];
        const QStringList cells = {r.num, number_text(r.summa), r.creationdt, r.dtclose};
        for (int column = 0; column < cells.size(); ++column)
            m_receipts->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // With no receipts nothing is selected, and show_lines then leaves the lines grid empty.
    if (!m_rows.empty())
        m_receipts->setCurrentCell(0, 0);
    show_lines();

    // Earnings are computed over the receipts just read; on failure the totals keep their old
    // text.
    const auto earned = m_model.earnings(m_rows, &error);
    if (!earned) {
        m_context.prompts().show_message(error, {}, false, sound_error);
        return;
    }
    label(QStringLiteral("lbl_consumption"))->setText(QStringLiteral("Затраты: ") + money_text(earned->consumption));
    label(QStringLiteral("lbl_services"))->setText(QStringLiteral("Услуги: ") + money_text(earned->services));
    label(QStringLiteral("lbl_goods"))->setText(QStringLiteral("Товары: ") + money_text(earned->goods));
    label(QStringLiteral("lbl_earned"))->setText(QStringLiteral("Заработано: ") + money_text(earned->earned()));
    label(QStringLiteral("lbl_total"))->setText(QStringLiteral("Общий итог: ") + money_text(earned->total));
}

void TFM_SALON_REGISTER::show_lines()
{
    // The lines grid is emptied first so no earlier receipt's lines stay on screen when nothing is
    // selected or the read fails.
    m_lines->setRowCount(0);
    const int row = m_receipts->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    QString error;
    // Lines are read by the receipt's order id on every selection change.
    const auto lines = m_model.lines(m_rows[size_t(row)].order_id, &error);
    if (!lines) {
        m_context.prompts().show_message(error, {}, false, sound_error);
        return;
    }
    m_lines->setRowCount(int(lines->size()));
    for (int i = 0; i < int(lines->size()); ++i) {
        const ReceiptLine &l = (*lines)[size_t(i)];
        const QStringList cells = {l.item_name, number_text(l.salesum), l.parent_name, l.percent, l.type};
        for (int column = 0; column < cells.size(); ++column)
            m_lines->setItem(i, column, new QTableWidgetItem(cells[column]));
    }
}

void TFM_SALON_REGISTER::edt_barcodeReturn()
{
    // The field is emptied before the claim so it is ready for the next scan, whatever the
    // outcome.
    const QString code = m_barcode->text();
    m_barcode->clear();
    // Only a claimed receipt triggers a full reload; any other result leaves the screen as it is.
    if (m_model.claim(code) == Claim::claimed)
        refresh();
    // Focus is put back on the field after the claim and any reload, ready for the next scan.
    m_barcode->setFocus();
}

void open_salon_register(AppContext &context, QWidget *parent)
{
    TFM_SALON_REGISTER screen(context, parent);
    apply_window_mode(&screen, context.settings());
    // The exec result is not used, so this function reports nothing to its caller.
    screen.exec();
}

} // namespace velmora::journal
