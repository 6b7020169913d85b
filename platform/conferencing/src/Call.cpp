/*
 * Forwards the client's answer to the endpoint while that still exists; the state does not change
 * on Accept or Reject, but when the manager reports it through SetState.
 */
#include "platform/conferencing/Call.h"

#include "platform/conferencing/Endpoint.h"

namespace conferencing {

Call::Call(std::weak_ptr<Endpoint> endpoint, int id, const QString& address)
    : endpoint_(std::move(endpoint)), id_(id), address_(address)
{
}

void Call::Accept()
{
    if (auto endpoint = endpoint_.lock()) {
        endpoint->Accept(id_);
    }
}

void Call::Reject()
{
    if (auto endpoint = endpoint_.lock()) {
        endpoint->Reject(id_);
    }
}

void Call::SetState(int state)
{
    state_ = state;
    emit StateChanged(state);
}

}  // namespace conferencing
