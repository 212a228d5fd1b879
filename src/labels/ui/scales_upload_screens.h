/*
 * Declares the three dialogs and the three functions that open them. Each dialog holds a reference
 * to the AppContext and owns a labels::ScalesUpload built in its constructor. Public accessors
 * return the widgets and the upload object, so outside code can fill fields and call the actions
 * directly.
 */
#pragma once

// The label scales' screens: TFM_UPLOAD_SHTRIH_PRINT (load the goods into the Shtrih-Print units of the address
// list, clear them, the PLU list as a workbook), TFM_SLIM_IP ("IP - адреса весов", the address list) and
// TFM_UPLOAD_MASSA_K (the CSV file and the maker's program). The work is labels::ScalesUpload.

#include "labels/scales_upload.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace velmora {

class AppContext;

class TFM_UPLOAD_SHTRIH_PRINT : public QDialog
{
    Q_OBJECT
public:
    // factory: the label scales' driver (the program's datagram driver when not given).
    explicit TFM_UPLOAD_SHTRIH_PRINT(AppContext &context, labels::LabelScalesFactory factory = {},
                                     QWidget *parent = nullptr);

    void get_data();
    // Passes each progress line to the log box through the same callback that load and clear use.
    bool connect_to_slim(const QString &host, int remote_port, int local_port, int TimeOut);
    void load();
    void clear();
    void export_plu_codes();

    // The returned upload belongs to the dialog and lives exactly as long as it does.
    labels::ScalesUpload &upload() { return m_upload; }
    QTableWidget *goods_grid() const { return m_goods_grid; }
    QPlainTextEdit *log_box() const { return m_log; }
    QLineEdit *password() const { return m_password; }
    QLineEdit *remote_port() const { return m_remote_port; }
    QLineEdit *local_port() const { return m_local_port; }
    QLineEdit *timeout() const { return m_timeout; }
    QComboBox *plu_choice() const { return m_plu_choice; }
    QCheckBox *only_weighed() const { return m_only_weighed; }

private:
    void add_to_log(const QString &line);
    labels::UploadFields fields() const;

    // Only a reference is held, so the context must outlive the dialog.
    AppContext &m_context;
    labels::ScalesUpload m_upload;
    // Holds the goods from the last successful get_data. export_plu_codes works from this copy.
    std::vector<labels::ScalesGoods> m_goods;
    QTableWidget *m_goods_grid = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_remote_port = nullptr;
    QLineEdit *m_local_port = nullptr;
    QLineEdit *m_timeout = nullptr;
    QComboBox *m_plu_choice = nullptr;
    QCheckBox *m_only_weighed = nullptr;
    QPlainTextEdit *m_log = nullptr;
};

class TFM_SLIM_IP : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_SLIM_IP(AppContext &context, QWidget *parent = nullptr);

    void reload();
    QTableWidget *grid() const { return m_grid; }

private:
    void add_row();
    void delete_row();
    // The column is not used, because the whole row is written on any change.
    void cell_changed(int row, int column);

    AppContext &m_context;
    // This upload is separate from the upload dialog's and is always built with the default
    // factory.
    labels::ScalesUpload m_upload;
    QTableWidget *m_grid = nullptr;
};

class TFM_UPLOAD_MASSA_K : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_UPLOAD_MASSA_K(AppContext &context, QWidget *parent = nullptr);

    void open_goods();
    void make_csv();
    void load();
    void run_program();

    labels::ScalesUpload &upload() { return m_upload; }
    QTableWidget *goods_grid() const { return m_goods_grid; }
    QPlainTextEdit *text_box() const { return m_text; }
    QComboBox *plu_choice() const { return m_plu_choice; }

private:
    AppContext &m_context;
    labels::ScalesUpload m_upload;
    // Holds the goods from the last successful open_goods. make_csv builds its lines from this
    // copy.
    std::vector<labels::ScalesGoods> m_goods;
    QTableWidget *m_goods_grid = nullptr;
    QComboBox *m_plu_choice = nullptr;
    QPlainTextEdit *m_text = nullptr;
};

// Each of these blocks until its dialog closes.
void open_shtrih_print_upload(AppContext &context, QWidget *parent);
void open_massa_k_upload(AppContext &context, QWidget *parent);
void open_scales_addresses(AppContext &context, QWidget *parent);

} // namespace velmora
