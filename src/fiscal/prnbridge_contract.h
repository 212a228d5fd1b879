#pragma once

/* The print driver library's two entries, as the workstation calls them. The library is a shared library in the
 * program folder ("prnbridge.dll" on Windows, "prnbridge.so" elsewhere), loaded for one operation and unloaded
 * after it.
 *
 * ExtprnbridgeOperation(result, window, flags, lines, settings): prints and registers one receipt. lines are the
 *   receipt's printed lines in order; settings the five values of the receipt (0 sale / 1 return, the payment class
 *   0 cash / 1 card / -1 other, the total, the sum handed over, the point's line). It fills result element 0 with
 *   the status ("Error" is a failure, anything else success) and element 1 with the error text or the fiscal
 *   document's number.
 * ExtSettingPrintOperation(result, window, flags): the library's own connection test; element 0 the status as
 *   above, element 1 the text to show.
 *
 * Texts are UTF-16 with their length in code units; flags is 0. The result list is the caller's, filled through its
 * setter (an index outside the list is ignored). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct prnbridge_strings
{
    int count;
    const uint16_t *const *texts;
    const int *lengths;
};

struct prnbridge_result_list
{
    void *list;
    void (*set)(void *list, int index, const uint16_t *text, int length);
};

typedef void (*prnbridge_Operation_fn)(struct prnbridge_result_list *result, void *window, int flags,
                                       const struct prnbridge_strings *lines, const struct prnbridge_strings *settings);
typedef void (*prnbridge_SettingPrint_fn)(struct prnbridge_result_list *result, void *window, int flags);

#ifdef __cplusplus
}
#endif
