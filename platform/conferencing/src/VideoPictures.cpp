/*
 * Holds the latest picture of each side and signals which side changed; Clear empties both before
 * either signal, so slots see neither.
 */
#include "platform/conferencing/VideoPictures.h"

namespace conferencing {

VideoPictures& VideoPictures::Instance()
{
    static VideoPictures pictures;
    return pictures;
}

void VideoPictures::Show(bool remote, const QImage& picture)
{
    (remote ? remote_ : local_) = picture;
    emit Changed(remote);
}

void VideoPictures::Clear()
{
    local_ = QImage();
    remote_ = QImage();
    emit Changed(false);
    emit Changed(true);
}

}  // namespace conferencing
