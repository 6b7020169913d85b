/*
 * Gives every caller the same PageFormMakers, created at the first call.
 */
#include "orvane/shell/PageForms.h"

PageFormMakers& RegisteredPageForms()
{
    static PageFormMakers makers;
    return makers;
}
