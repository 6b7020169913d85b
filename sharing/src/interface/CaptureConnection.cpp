#include "glimra/interface/CaptureConnection.h"

#include <atomic>

namespace glimra {

unsigned long CaptureConnection::m_HandleGenerator = 1;

CaptureConnection::CaptureConnection()
{
    // Registrations may come from several engine threads; no two may share
    // a handle.
    std::atomic_ref<unsigned long> generator(m_HandleGenerator);
    handle_ = generator.fetch_add(1);
}

}  // namespace glimra
