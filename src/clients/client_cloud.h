#pragma once

// The client operations the back office decides: registering a new client (then copied into the local database),
// topping up a client's deposit, and checking a gift certificate. Each waits for the back office's answer and keeps
// nothing locally unless the answer is a clear yes.

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

namespace velmora {

class DiagnosticLog;
class Prompts;
class TDM_BASE;
class TDM_HTTP;

namespace client_paths {
inline const QString add_client = QStringLiteral("/front/php_local/add_client.php");
inline const QString add_deposit = QStringLiteral("/front/php_local/add_client_deposit.php");
inline const QString set_gift_points = QStringLiteral("/front/php_local/set_gift_points.php");
inline const QString check_certificate = QStringLiteral("/front/php_local/check_certificate.php");
} // namespace client_paths

inline constexpr int client_cloud_timeout_ms = 10000;

struct NewClient
{
    int parent_id = 0;
    QString fio;
    QString card;
    QString tel;
    QString adr;
    QString sup_inf;
    QDate dbir; // invalid: not given
};

// The form value add_client.php takes: one JSON object of seven strings in this order, written by a JSON writer.
QString add_client_body(const NewClient &client);
// A whole number written in the answer line, nothing otherwise ("12", not "12a", "1.5" or "").
std::optional<qint64> whole_number(const QString &line);

// Where the camera leaves the photo of a client: the folder clients_photo of the program folder, "<id>.jpg".
QString client_photo_file(const QString &program_dir, int client_id);

// The camera: takes a photo of the client and writes it to the file. Empty on success, else the error text.
class ClientCamera
{
public:
    virtual ~ClientCamera() = default;
    virtual QString getPhotoForm(int client_id, const QString &photo_file) = 0;
};

class ClientCloud
{
public:
    ClientCloud(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts);

    // -- adding a client: the checks of the add screen, then the back office, then the local copy. The new id,
    // nothing when it was not added (the operator has been told why). folder_fixed: the point fixes the folder.
    std::optional<int> add_client(const NewClient &client, bool folder_chosen);
    // The photo: asks the camera (nothing when there is none) and stores the file's path with the client. replace
    // deletes the client's own photo file first, and only that file.
    bool take_photo(int client_id, ClientCamera *camera, bool replace = false);

    // -- the deposit top-up. True when the back office confirmed it.
    bool add_deposit(int client_id, const QString &client_name, double sum, const QString &sum_text);

    // -- the certificate check
    struct CertificateAnswer
    {
        bool close = false;     // the dialog closes
        bool confirmed = false; // and the certificate is good
        int id = 0;             // its record id when confirmed
    };
    CertificateAnswer check_certificate(const QString &type, int certificate_kind, const QString &bar_code);

private:
    TDM_BASE &m_base;
    TDM_HTTP &m_http;
    Prompts &m_prompts;
};

} // namespace velmora
