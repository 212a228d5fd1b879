// A loyalty library for the tests, steered by the environment: VELMORA_UDS_LOGIN "0" refuses the login,
// VELMORA_UDS_STATUS and VELMORA_UDS_VALUE are what it answers, and the total it was given is written to
// VELMORA_UDS_SEEN (a file) when that is set.

#include "clients/udsbridge_contract.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

void put(udsbridge_result_list *results, int index, const std::string &text)
{
    std::basic_string<uint16_t> wide(text.begin(), text.end()); // the tests' texts are ASCII
    results->set(results->list, index, wide.data(), int(wide.size()));
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool udsbridge_SetLoginData(void *)
{
    return env("VELMORA_UDS_LOGIN") != "0";
}

#ifndef VELMORA_UDS_NO_DISCOUNT
extern "C" __attribute__((visibility("default"))) void udsbridge_IntMain(udsbridge_result_list *results, void *,
                                                                         const uint16_t *total)
{
    const std::string seen = env("VELMORA_UDS_SEEN");
    if (!seen.empty()) {
        if (FILE *file = std::fopen(seen.c_str(), "w")) {
            for (const uint16_t *c = total; *c; ++c)
                std::fputc(char(*c), file);
            std::fclose(file);
        }
    }
    put(results, 0, env("VELMORA_UDS_STATUS"));
    put(results, 1, env("VELMORA_UDS_VALUE"));
}
#endif
