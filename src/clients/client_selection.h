#pragma once

// Taking a client for an order: the birthday greeting, his points in the name, his price type and one of the
// discounts that apply to him now, and the certificate a certificate discount needs. Every dialog goes through the
// prompts; cancelling any of them takes nobody.

#include "clients/client_directory.h"

#include <functional>
#include <optional>

namespace velmora {

class Clock;
class Prompts;

struct ChosenClient
{
    client_struct client;
    discount_struct discount;
};

class ClientSelection
{
public:
    ClientSelection(ClientDirectory &directory, Prompts &prompts, const Clock &clock);

    // The certificate check in mode "use" for a certificate kind: the verified certificate's record id, nothing when
    // it was not confirmed.
    std::function<std::optional<int>(int certificate_kind)> check_certificate;

    std::optional<ChosenClient> take(const ClientRow &row);
    // The clients with the card code: one is taken, several are chosen from; none or cancelled: nobody.
    std::optional<ChosenClient> by_card(const QString &code);
    std::optional<ChosenClient> by_id(int client_id);

private:
    std::optional<ChosenClient> failed(const QString &error);

    ClientDirectory &m_directory;
    Prompts &m_prompts;
    const Clock &m_clock;
};

} // namespace velmora
