#pragma once

// The number pad's scales key for a weighed item: the weight read from the counter scales the workplace uses, as
// the text for the pad. The driver's calls run on a worker thread so that scales which never answer cost the
// operator a few seconds and a message, never a frozen screen.

#include <QString>
#include <optional>

namespace velmora {

class DriverFactory;
class Prompts;
struct PointConfig;

struct ScalesReadingOptions
{
    QString massa_k_port;  // the local setting massa_k_com
    int timeout_ms = 3000; // how long a reading may take
};

// The text for the pad: the weight in kilograms with three decimals, "0" when no scales are used, an empty text
// where a failed reading empties the pad; nothing where a failure leaves the pad's text as it was. Failures are
// shown through prompts.
std::optional<QString> read_scales_weight(const PointConfig &point, DriverFactory &drivers, Prompts &prompts,
                                          const ScalesReadingOptions &options);

} // namespace velmora
