#include "orvane/PageForms.h"

PageFormMakers& RegisteredPageForms()
{
    static PageFormMakers makers;
    return makers;
}
