#pragma once

#include "glimra/interface/Export.h"

namespace glimra {

// One registered viewer connection of the sharing side. Every connection takes
// the next handle of the process: 1, 2, 3 ... in the order of registration,
// never reused.
class GLIMRA_API CaptureConnection {
public:
    static unsigned long m_HandleGenerator;

    CaptureConnection();
    CaptureConnection(const CaptureConnection& other) = default;
    CaptureConnection& operator=(const CaptureConnection& other) = default;
    virtual ~CaptureConnection() = default;

    unsigned long GetHandle() const { return handle_; }

private:
    unsigned long handle_;
};

}  // namespace glimra
