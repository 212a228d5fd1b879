#pragma once

// The demo venue: a café in Russian with its menu, hall, kitchen, payment types, discounts, clients, billiard
// tariffs, staff for every working screen, and the workplace the workstation logs in with. Also the generator of a
// large venue for the download benchmark.

#include <QList>
#include <QString>
#include <vector>

namespace velmora::backoffice {

class BackOfficeStore;

struct DemoEmployee
{
    qint64 id = 0;
    QString name;
    QString code;          // personal sign-in code
    QList<int> interfaces; // interface values (2 cashier … 14 packing)
};

struct DemoPointPassword
{
    QString column; // password column of s_automated_point
    QString password;
};

// A client who pays from his deposit: his card code, the discount that allows it, the balance the demo starts with.
struct DemoDepositClient
{
    qint64 client_id = 0;
    QString name;
    QString card;
    qint64 discount_id = 0;
    double deposit = 0;
};

// A gift certificate record: the id the workstation sends at payment, its kind (s_certificates.id), and its state.
struct DemoCertificate
{
    qint64 id = 0;
    qint64 kind = 0;
    QString bar_code;
    bool sold = false;
    bool used = false;
};

struct DemoVenueInfo
{
    QString account_name;
    qint64 account_id = 0;
    qint64 point_id = 0;
    qint64 workplace_id = 0;
    QString workplace_login;
    QString workplace_password;
    std::vector<DemoEmployee> employees;
    std::vector<DemoPointPassword> point_passwords;
    std::vector<DemoDepositClient> deposit_clients;
    std::vector<DemoCertificate> certificates;
};

const DemoVenueInfo &demo_venue_info();

// Fills an empty store with the demo café; a store that already holds it is left as it is. Returns whether it
// wrote anything.
bool seed_demo_venue(BackOfficeStore &store);

// Adds generated goods (in folders, with menu positions and barcodes) and clients on top of the demo café.
void generate_large_venue(BackOfficeStore &store, int items, int clients);

// The lines printed at start: the workplace login, every employee's code, the deposit cards and certificates.
QString demo_sign_in_text();

} // namespace velmora::backoffice
