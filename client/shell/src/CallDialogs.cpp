/*
 * Keeps one table of call dialog makers, created on first use.
 */
#include "orvane/shell/CallDialogs.h"

CallDialogMakers& RegisteredCallDialogs()
{
    static CallDialogMakers makers;
    return makers;
}
