#pragma once

// TFM_RELOAD_ORDER ("Перезагрузка счета"): the technician names a paid order by its day and number, and the next
// upload sends it to the back office again.

#include <QDialog>

class QDateTimeEdit;
class QLineEdit;

namespace velmora {

class AppContext;

class TFM_RELOAD_ORDER : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_RELOAD_ORDER(AppContext &context, QWidget *parent = nullptr);

    // Shows the screen modally; it closes only with "Отмена", so the answer is always false.
    static bool Open(AppContext &context, QWidget *parent = nullptr);

    QDateTimeEdit *date_field() const { return m_date; }
    QLineEdit *number_field() const { return m_number; }

public slots:
    // "Перезагрузить счет": the orders of the number closed on the day are marked for upload again.
    void btn_reloadClick();
    // The picture beside the number: the number typed on the pad.
    void img_numberClick();

private:
    AppContext &m_context;
    QDateTimeEdit *m_date = nullptr;
    QLineEdit *m_number = nullptr;
};

} // namespace velmora
