#pragma once

// TFM_JOURNAL (the booking journal, "bs" for the salon and "game" for the hall map), TFM_CREATE_JOURNAL_RECORD (a
// booking written or changed) and TFM_SALON_REGISTER (the working screen of the receipt registration interface).
// They show Journal, JournalRecord and SalonRegister.

#include "journal/journal_model.h"
#include "journal/salon_register.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class AppContext;

namespace journal {

class DayPlanner;

class TFM_CREATE_JOURNAL_RECORD : public QDialog
{
    Q_OBJECT
public:
    TFM_CREATE_JOURNAL_RECORD(AppContext &context, JournalRecord &record, QWidget *parent = nullptr);

    // The colour chooser; the system's own unless replaced (tests). Nothing when cancelled.
    std::function<std::optional<unsigned int>(unsigned int current)> choose_color;

    void btn_clientClick();
    void btn_employeeClick();
    void pnl_colorClick();
    void btn_saveClick();
    void btn_deleteClick();

    QPushButton *button(const QString &text) const;
    QLabel *label(const QString &name) const;
    QPlainTextEdit *note() const { return m_note; }
    QPushButton *color_panel() const { return m_color; }

private:
    void show_color();

    AppContext &m_context;
    JournalRecord &m_record;
    QPushButton *m_client = nullptr;
    QPushButton *m_employee = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_color = nullptr;
};

class TFM_JOURNAL : public QDialog
{
    Q_OBJECT
public:
    TFM_JOURNAL(AppContext &context, JournalType type, QWidget *parent = nullptr);
    ~TFM_JOURNAL() override;

    // The record dialog for a booking; true when it saved or deleted. The real dialog unless replaced (tests).
    std::function<bool(JournalRecord &record)> run_record_dialog;

    // Draws the day again: columns, then the bookings.
    void show_journal();
    // Right button on a selected range of a column.
    void create_record(int column, int start_minute, int end_minute);
    // A click on a booking.
    void edit_record(qint64 id, int column);

    Journal &journal() { return m_journal; }
    DayPlanner *planner() const { return m_planner; }
    QDateEdit *day_field() const { return m_day; }
    QComboBox *step_box() const { return m_step; }
    QComboBox *scale_box() const { return m_scale; }
    QDate day() const;

private:
    bool open_record(JournalRecord &record);

    AppContext &m_context;
    Journal m_journal;
    DayPlanner *m_planner = nullptr;
    QDateEdit *m_day = nullptr;
    QComboBox *m_step = nullptr;
    QComboBox *m_scale = nullptr;
};

class TFM_SALON_REGISTER : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_SALON_REGISTER(AppContext &context, QWidget *parent = nullptr);

    // The receipts, the selected receipt's lines and the earnings read again.
    void refresh();
    void show_lines();
    // Enter in the barcode field.
    void edt_barcodeReturn();

    SalonRegister &model() { return m_model; }
    QLineEdit *barcode_field() const { return m_barcode; }
    QTableWidget *receipts_grid() const { return m_receipts; }
    QTableWidget *lines_grid() const { return m_lines; }
    QLabel *label(const QString &name) const;

private:
    AppContext &m_context;
    SalonRegister m_model;
    std::vector<Receipt> m_rows;
    QLineEdit *m_barcode = nullptr;
    QTableWidget *m_receipts = nullptr;
    QTableWidget *m_lines = nullptr;
};

// The journal, modal and maximised; true when it ended with OK. type: "bs" or "game".
bool open_journal(AppContext &context, const QString &type, QWidget *parent);
void open_salon_register(AppContext &context, QWidget *parent);

} // namespace journal
} // namespace velmora
