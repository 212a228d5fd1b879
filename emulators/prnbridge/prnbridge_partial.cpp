// A print driver library with the connection test only: the workstation must report the missing receipt entry,
// never call it.

#include "fiscal/prnbridge_contract.h"

extern "C" __attribute__((visibility("default"))) void ExtSettingPrintOperation(prnbridge_result_list *result, void *,
                                                                                int)
{
    static const char16_t status[] = u"Error";
    static const char16_t text[] = u"Нет связи с принтером";
    result->set(result->list, 0, reinterpret_cast<const uint16_t *>(status), 5);
    result->set(result->list, 1, reinterpret_cast<const uint16_t *>(text), 21);
}
