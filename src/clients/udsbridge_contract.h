#pragma once

/* The loyalty library's two entries, as the workstation calls them. The library is a shared library in the program
 * folder ("udsbridge.dll" on Windows, "udsbridge.so" elsewhere); it shows its own dialogs.
 *
 * udsbridge_SetLoginData(window): logs in to the service, asking the person where it must; false: not logged in.
 * udsbridge_IntMain(results, window, total): the discount dialog for the order's total (a decimal text); it fills
 *   element 0 of the result list with the status ("OK", "Errors", anything else is no answer) and element 1 with
 *   the discount amount ("OK") or the error text ("Errors"). Texts are UTF-16, the length in code units. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct udsbridge_result_list
{
    void *list;
    void (*set)(void *list, int index, const uint16_t *text, int length);
};

typedef bool (*udsbridge_SetLoginData_fn)(void *window);
typedef void (*udsbridge_IntMain_fn)(struct udsbridge_result_list *results, void *window, const uint16_t *total);

#ifdef __cplusplus
}
#endif
