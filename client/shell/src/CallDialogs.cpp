#include "orvane/CallDialogs.h"

CallDialogMakers& RegisteredCallDialogs()
{
    static CallDialogMakers makers;
    return makers;
}
